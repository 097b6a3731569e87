// percent_return: the percentage return of one column over `length` rows, or cumulated.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// An unchanged close gives 0.000000, as in rows 236 and 242. The _1 in PCTRET_1 is the length.
const char *const percent_return_doc = R"(
    퍼센트 수익률 (Percent Return)

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param str column: 입력 컬럼의 이름 문자열. 디폴트 "CLOSE".
    :param int length: 구간 데이터수. 디폴트 1.
    :param bool cumulative: True이면 누적 수익률. 디폴트 False.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.percent_return(df)
    >>> df2.PCTRET_1[-10:]
    236    0.000000
    237    0.026099
    238    0.030790
    239   -0.001299
    240   -0.036411
    241    0.006748
    242    0.000000
    243    0.001340
    244   -0.013387
    245   -0.012212
    Name: PCTRET_1, dtype: float64
    )";

// length and cumulative are both forwarded as keywords. cumulative is a bool that defaults to
// false, so by default each row's return is measured over length rows rather than cumulated.
const rt::Indicator percent_return{
    .name = "percent_return",
    .doc = percent_return_doc,
    .params = {{"column", "str", rt::d_str("CLOSE")},
               {"length", "int", rt::d_int(1)},
               {"cumulative", "bool", rt::d_bool(false)}},
    .pattern = rt::Pattern::single_column,
    .keywords = {"length", "cumulative"},
};

}  // namespace

// Registered as _gx45.
OSTREL_MODULE(_gx45, m) { rt::define_indicator(m, percent_return); }
