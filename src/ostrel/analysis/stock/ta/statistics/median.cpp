// median: the rolling median of one column, stored under the name the routine gives its result.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Like sma's docstring and unlike the other docstrings here, this one says that inplace=True adds
// the result to the input frame itself.
const char *const median_doc = R"(
    이동 중앙값 (Rolling Median)

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param str column: 입력 컬럼의 이름 문자열. 디폴트 "CLOSE".
    :param int length: 구간 데이터수. 디폴트 30.
    :param bool inplace: inplace=True 이면 계산 결과를 입력 데이터프레임에 추가.
      inplace=False 이면 복사한 데이터프레임에 추가. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.median(df)
    )";

// Uses named_column with column as its input but, unlike sma, has no output entry, so no
// out_column parameter is declared. length defaults to 30 and is forwarded by name.
const rt::Indicator median{
    .name = "median",
    .doc = median_doc,
    .params = {{"column", "str", rt::d_str("CLOSE")},
               {"length", "int", rt::d_int(30)}},
    .pattern = rt::Pattern::named_column,
    .keywords = {"length"},
    .inputs = {"column"},
};

}  // namespace

// Module name _gx57.
OSTREL_MODULE(_gx57, m) { rt::define_indicator(m, median); }
