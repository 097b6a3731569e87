// true_range: the widest of the day's range and the gaps from the previous close.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Docstring for true_range. High 71000, low 69800 and a previous close of 71500 give the absolute
// values 1200, 500 and 1700, so the true range is 1700, the gap below the previous close. With
// drift=1 the column is TRUERANGE_1, and row 0 is NaN for lack of a previous close.
const char *const true_range_doc = R"(
    True Range. 가장 단순한 변동성 지표.

    - ABS = Absolute Value
    - prev_close = close.shift(drift)
    - TRUE_RANGE = MAX(ABS([high - low, high - prev_close, low - prev_close]))

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["HIGH", "LOW", "CLOSE"].
    :param int drift: 차분구간. 디폴트 1.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.true_range(df)
    >>> df2.TRUERANGE_1
    0         NaN
    1      1900.0
    2      2000.0
    3      2800.0
    4      1600.0
            ...
    241    2800.0
    242     800.0
    243    1800.0
    244    1800.0
    245    1500.0
    Name: TRUERANGE_1, Length: 246, dtype: float64
    )";

// Registers true_range over HIGH, LOW and CLOSE, with drift as its only keyword.
const rt::Indicator true_range{
    .name = "true_range",
    .doc = true_range_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW", "CLOSE"})},
               {"drift", "int", rt::d_int(1)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"drift"},
};

}  // namespace

// Binds the true_range entry into the module _gx37.
OSTREL_MODULE(_gx37, m) { rt::define_indicator(m, true_range); }
