// hwc: the Holt-Winters channel of one column.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// The example shows the channel opening out from nothing: HWU and HWL equal HWM on rows 0 to 2, so
// Multiplier × StDt is zero there. On row 4 both bands sit 321.843315 from HWM 78577.165482, at
// 78899.008797 above and 78255.322167 below. The names HWM, HWU and HWL carry none of the
// coefficients.
const char *const hwc_doc = R"(
    홀트-윈터 채널 (Holt-Winter Channel)

    홀트-윈터 이동평균에 근거한 변동성 지표.

    - HWMA[i] = F[i] + V[i] + 0.5 * A[i]
    - F[i] = (1-na) * (F[i-1] + V[i-1] + 0.5 * A[i-1]) + na * Price[i]
    - V[i] = (1-nb) * (V[i-1] + A[i-1]) + nb * (F[i] - F[i-1])
    - A[i] = (1-nc) * A[i-1] + nc * (V[i] - V[i-1])
    - Top = HWMA + Multiplier * StDt
    - Bottom = HWMA - Multiplier * StDt
    - StDt[i] = Sqrt(Var[i-1])
    - Var[i] = (1-nd) * Var[i-1] + nd * (Price[i-1] - HWMA[i-1]) * (Price[i-1] - HWMA[i-1])

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param str column: 입력 컬럼의 이름 문자열. 디폴트 "CLOSE".
    :param float na: 홀트-윈터 이동평균 계수. 디폴트 0.2.
    :param float nb: 홀트-윈터 이동평균 계수. 디폴트 0.1.
    :param float nc: 홀트-윈터 이동평균 계수. 디폴트 0.1.
    :param float nd: 홀트-윈터 이동평균 계수. 디폴트 0.1.
    :param float scaler: 홀트-윈터 이동평균의 multiplier 계수. 디폴트 1.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.hwc(df)
    >>> print(df2[["HWM", "HWU", "HWL"]])
                  HWM           HWU           HWL
    0    77800.000000  77800.000000  77800.000000
    1    77733.700000  77733.700000  77733.700000
    2    78006.683800  78006.683800  78006.683800
    3    78380.364461  78454.266890  78306.462032
    4    78577.165482  78899.008797  78255.322167
    ..            ...           ...           ...
    241  70744.185938  74831.429892  66656.941984
    242  70995.457412  75031.944224  66958.970600
    243  71318.730601  75337.515668  67299.945534
    244  71458.714228  75438.016026  67479.412430
    245  71454.582265  75378.184792  67530.979737

    [246 rows x 3 columns]
    )";

// None leaves a coefficient to the routine's own default; `scaler` is the routine's `scalar`.
const rt::Indicator hwc{
    .name = "hwc",
    .doc = hwc_doc,
    .params = {{"column", "str", rt::d_str("CLOSE")},
               {"na", "Optional[float]", rt::d_none()},
               {"nb", "Optional[float]", rt::d_none()},
               {"nc", "Optional[float]", rt::d_none()},
               {"nd", "Optional[float]", rt::d_none()},
               {"scaler", "Optional[float]", rt::d_none()}},
    .pattern = rt::Pattern::single_column,
    .keywords = {"na", "nb", "nc", "nd", {"scalar", "scaler"}},
    .typing = {"Optional"},
};

}  // namespace

// Registers hwc on m. The five coefficients are typed Optional[float], so .typing lists Optional,
// just as qstick lists Literal for its Literal type. The paired keyword entry means hwc(df,
// scaler=2.0) reaches the routine as scalar=2.0.
OSTREL_MODULE(_gx04, m) { rt::define_indicator(m, hwc); }
