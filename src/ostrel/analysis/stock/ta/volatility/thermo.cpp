// thermo: Elder's thermometer of the high and low columns.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Docstring for thermo, with its flag rule checked against its own example. At row 30 the value
// 500 is below 1416.2 * 2.0 = 2832.4, so THERMOl is 1, but it is not above 1416.2 * 0.5 = 708.1,
// so THERMOs is 0. At row 31 the value 3000 clears 783.5, so THERMOs turns 1. The suffix
// _20_2.0_0.5 joins length, long and short.
const char *const thermo_doc = R"(
    엘더 온도 지표 (Elders Thermometer). 변동성 측정 지표

    - EMA = Exponential Moving Average
    - thermoL = (low.shift(drift) - low).abs()
    - thermoH = (high - high.shift(drift)).abs()
    - thermo = np.where(thermoH > thermoL, thermoH, thermoL)
    - thermo_ma = ema(thermo, length)
    - thermo_long = thermo < (thermo_ma * long)
    - thermo_short = thermo > (thermo_ma * short)
    - thermo_long = thermo_long.astype(int)
    - thermo_short = thermo_short.astype(int)

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["HIGH", "LOW"].
    :param int length: 구간 인수. 디폴트 20.
    :param int drift: 차분구간. 디폴트 1.
    :param float long: 장기인수. 디폴트 2.0.
    :param float short: 단기인수. 디폴트 0.5.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.thermo(df)
    >>> print(df2[["THERMO_20_2.0_0.5", "THERMOma_20_2.0_0.5", "THERMOl_20_2.0_0.5", "THERMOs_20_2.0_0.5"]].iloc[30:40].to_string())
        THERMO_20_2.0_0.5  THERMOma_20_2.0_0.5  THERMOl_20_2.0_0.5  THERMOs_20_2.0_0.5
    30              500.0          1416.199130                   1                   0
    31             3000.0          1567.037308                   1                   1
    32             1900.0          1598.748041                   1                   1
    33             1600.0          1598.867275                   1                   1
    34             3000.0          1732.308487                   1                   1
    35              900.0          1653.041012                   1                   1
    36             3400.0          1819.418058                   1                   1
    37             1700.0          1808.044910                   1                   1
    38              400.0          1673.945395                   1                   0
    39             2100.0          1714.522024                   1                   1
    )";

// Registers thermo over HIGH and LOW, with all four numeric options forwarded as keywords. The
// docstring uses long and short as multipliers of the moving average, not as window lengths, which
// is why they are floats.
const rt::Indicator thermo{
    .name = "thermo",
    .doc = thermo_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW"})},
               {"length", "int", rt::d_int(20)},
               {"drift", "int", rt::d_int(1)},
               {"long", "float", rt::d_float(2.0)},
               {"short", "float", rt::d_float(0.5)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"length", "drift", "long", "short"},
};

}  // namespace

// Binds the thermo entry into the module _gx01.
OSTREL_MODULE(_gx01, m) { rt::define_indicator(m, thermo); }
