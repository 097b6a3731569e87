// macd: moving average convergence divergence of one column.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// The sample output bears out the formulas: in row 50 the MACD 882.697555 minus the signal
// 741.053059 gives the histogram 141.644495 (to rounding), and in row 53 a MACD below its signal
// gives a negative histogram, -37.476530. The suffix 12_26_9 of each result column is fast, slow
// and signal in that order.
const char *const macd_doc = R"(
    MACD (Moving Average Convergence Divergence)

    MACD는 장기 이동평균선과 단기 이동평균선의 수렴 및 발산을 통해 추세를 계산하는 기술적 지표입니다. 계산은 다음과 같습니다.

    - EMA = 지수이동평균 (Exponential Moving Average)
    - MACD = EMA(close, fast) - EMA(close, slow)
    - 시그널 Signal = EMA(MACD, signal)
    - 히스토그램 Histogram = MACD - Signal

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param str column: 주가 컬럼의 이름 문자열. 디폴트 "CLOSE".
    :param int fast: 단기 이동평균의 평균계산 일수. 디폴트 12.
    :param int slow: 장기 이동평균의 평균계산 일수. 디폴트 26.
    :param int signal: 시그널 평균계산 일수. 디폴트 9.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임

      - MACD: MACD 값
      - MACDh: 히스토그램
      - MACDs: 시그널


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.macd(df)
    >>> print(df2[["MACD_12_26_9", "MACDh_12_26_9", "MACDs_12_26_9"]].iloc[50:60])
        MACD_12_26_9  MACDh_12_26_9  MACDs_12_26_9
    50    882.697555     141.644495     741.053059
    51    871.591185     104.430501     767.160684
    52    860.934159      75.018779     785.915379
    53    739.069717     -37.476530     776.546247
    54    691.009887     -68.429088     759.438975
    55    749.185122      -8.203083     757.388204
    56    594.773295    -130.091927     724.865223
    57    427.131286    -238.187150     665.318435
    58    346.760693    -254.846193     601.606887
    59    231.977344    -295.703634     527.680978
    )";

// One input column with a default, then the three periods. keywords names the same three in the
// same order, which is the order of the result-name suffix. inplace is documented above but is not
// among params.
const rt::Indicator macd{
    .name = "macd",
    .doc = macd_doc,
    .params = {{"column", "str", rt::d_str("CLOSE")},
               {"fast", "int", rt::d_int(12)},
               {"slow", "int", rt::d_int(26)},
               {"signal", "int", rt::d_int(9)}},
    .pattern = rt::Pattern::single_column,
    .keywords = {"fast", "slow", "signal"},
};

}  // namespace

// Registered under the module name _gx39, not under macd.
OSTREL_MODULE(_gx39, m) { rt::define_indicator(m, macd); }
