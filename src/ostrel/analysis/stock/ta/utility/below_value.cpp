// below_value: where a column stands at or below a value, as one boolean column.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

const char *const below_value_doc = R"(
    시계열 값이 기준 설정값 이하이면 True, 초과면 False를 반환하는 함수

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param str column: 입력 컬럼 이름 문자열.
    :param float value: 기준 설정값.
    :param str out_column: 출력 컬럼의 이름 문자열. 디폴트 "BELOW".
    :param bool inplace: inplace=True 이면 계산 결과를 입력 데이터프레임에 추가.
      inplace=False 이면 복사한 데이터프레임에 추가. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드

    >>> import pandas as pd
    >>> import ostrel as osl
    >>> df = pd.DataFrame({"A": [0, 1, 2, 3, 2, 1, 0]})
    >>> df = osl.below_value(df, "A", 1)

    )";

// The routine's own name for its result is not used: the result goes under `out_column`.
const rt::Indicator below_value{
    .name = "below_value",
    .doc = below_value_doc,
    .params = {{"column", "str", rt::required()},
               {"value", "float", rt::required()},
               {"out_column", "str", rt::d_str("BELOW")}},
    .pattern = rt::Pattern::named_column,
    .keywords = {{"asint", rt::d_bool(false)}},
    .inputs = {"column", "value"},
    .output = {"out_column"},
};

}  // namespace

OSTREL_MODULE(_gx65, m) { rt::define_indicator(m, below_value); }
