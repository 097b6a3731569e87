// psar: the parabolic stop and reverse, long and short.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// In the example only one of PSARl and PSARs holds a value on each row. PSARr is 1 on the rows
// where the side flips, 237 and 241, and on those rows PSARaf falls back to 0.02. Between flips
// PSARaf rises in steps of 0.02 but can hold for several rows, as 0.12 does from 227 to 233, and
// the largest value shown, 0.16, stays under the 0.2 limit.
const char *const psar_doc = R"(
    Parabolic SAR (Stop and Reverse)

    추세 방향과 가격의 잠재적 반전을 결정하는 데 사용됩니다.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["HIGH", "LOW", "CLOSE"].
    :param float af0: 초기 가속 인수. 디폴트 0.02.
    :param float af: 가속 인수. 디폴트 0.02.
    :param float max_af: 최대 가속 인수. 디폴트 0.2.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임

      - PSARl: PSAR Long
      - PSARs: PSAR Short
      - PSARaf: PSAR af
      - PSARr: PSAR Reversal


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.psar(df)
    >>> print(df2[["PSARl_0.02_0.2", "PSARs_0.02_0.2", "PSARaf_0.02_0.2", "PSARr_0.02_0.2"]].tail(20))
         PSARl_0.02_0.2  PSARs_0.02_0.2  PSARaf_0.02_0.2  PSARr_0.02_0.2
    226             NaN    85281.134720             0.10               0
    227             NaN    84273.021248             0.12               0
    228             NaN    83040.258698             0.12               0
    229             NaN    81955.427654             0.12               0
    230             NaN    81000.776336             0.12               0
    231             NaN    80160.683176             0.12               0
    232             NaN    79421.401195             0.12               0
    233             NaN    78770.833051             0.12               0
    234             NaN    78198.333085             0.14               0
    235             NaN    77358.566453             0.14               0
    236             NaN    76636.367150             0.16               0
    237        71700.00             NaN             0.02               1
    238        71700.00             NaN             0.04               0
    239        71948.00             NaN             0.04               0
    240        72186.08             NaN             0.04               0
    241             NaN    77900.000000             0.02               1
    242             NaN    77784.000000             0.02               0
    243             NaN    77670.320000             0.02               0
    244             NaN    77558.913600             0.02               0
    245             NaN    77449.735328             0.02               0
    )";

// The zero defaults are passed as they are: the routine reads a zero as "use my own default"
// (0.02, 0.02 and 0.2), which is what the documented defaults describe.
const rt::Indicator psar{
    .name = "psar",
    .doc = psar_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW", "CLOSE"})},
               {"af0", "float", rt::d_float(0.0)},
               {"af", "float", rt::d_float(0.0)},
               {"max_af", "float", rt::d_float(0.0)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"af0", "af", "max_af"},
};

}  // namespace

// Registers psar on m through rt::define_indicator. Since all three factors default to 0.0 here, a
// caller who passes 0.0 explicitly sends the routine exactly what a caller who passes nothing
// sends.
OSTREL_MODULE(_gx05, m) { rt::define_indicator(m, psar); }
