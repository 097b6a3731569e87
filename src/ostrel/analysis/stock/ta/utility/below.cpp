// below: where one column stands at or below another, as one boolean column.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

const char *const below_doc = R"(
    A 시계열 값이 B 시계열 값 이하이면 True, 초과면 False를 반환하는 함수

    :param pd.DataFrame df: pandas 데이터프레임
    :param str column_a: 입력 컬럼 A의 이름 문자열.
    :param str column_b: 입력 컬럼 B의 이름 문자열.
    :param str out_column: 출력 컬럼의 이름 문자열. 디폴트 "BELOW".
    :param bool inplace: inplace=True 이면 계산 결과를 입력 데이터프레임에 추가.
      inplace=False 이면 복사한 데이터프레임에 추가. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드

    >>> import pandas as pd
    >>> import ostrel as osl
    >>> df = pd.DataFrame({"A": [0, 1, 2, 3, 2, 1, 0], "B": [1, 1, 1, 1, 1, 1, 1]})
    >>> df = osl.below(df, "A", "B")

    )";

// The routine's own name for its result is not used: the result goes under `out_column`.
const rt::Indicator below{
    .name = "below",
    .doc = below_doc,
    .params = {{"column_a", "str", rt::required()},
               {"column_b", "str", rt::required()},
               {"out_column", "str", rt::d_str("BELOW")}},
    .pattern = rt::Pattern::named_column,
    .keywords = {{"asint", rt::d_bool(false)}},
    .inputs = {"column_a", "column_b"},
    .output = {"out_column"},
};

}  // namespace

OSTREL_MODULE(_gx68, m) { rt::define_indicator(m, below); }
