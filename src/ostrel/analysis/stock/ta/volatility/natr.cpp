// natr: the average true range as a percentage of the close.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Docstring for natr. By its formula, an ATR of 2400 against a close of 80000 gives (100 / 80000)
// * 2400 = 3.0, so the result is the range in percent of the close. The default length=20 names
// the column NATR_20.
const char *const natr_doc = R"(
    NATR (Normalized Average True Range)

    주가의 변동성을 측정하는데 사용되는 기술적 지표인 ATR을 정규화한 지표.

    - NATR = (100 / close) * ATR(high, low, close)

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["HIGH", "LOW", "CLOSE"].
    :param int length: 구간. 디폴트 20.
    :param int drift: 차분구간. 디폴트 1.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.natr(df)
    >>> df2.NATR_20
    0           NaN
    1           NaN
    2           NaN
    3           NaN
    4           NaN
             ...
    241    3.427721
    242    3.203404
    243    3.123927
    244    3.097364
    245    3.033254
    Name: NATR_20, Length: 246, dtype: float64
    )";

// Registers natr over HIGH, LOW and CLOSE. Length and drift are forwarded as keywords, and the
// docstring calls drift the differencing period.
const rt::Indicator natr{
    .name = "natr",
    .doc = natr_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW", "CLOSE"})},
               {"length", "int", rt::d_int(20)},
               {"drift", "int", rt::d_int(1)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"length", "drift"},
};

}  // namespace

// Binds the natr entry into the module _gx22.
OSTREL_MODULE(_gx22, m) { rt::define_indicator(m, natr); }
