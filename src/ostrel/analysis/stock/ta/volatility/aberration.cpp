// aberration: the aberration bands, a Keltner-like channel with its average true range.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// In the example ABER_ZG_5_15 first has a value on row 4, the fifth row, matching length 5, while
// the other three columns are still NaN there. On row 118, ABER_SG minus ABER_ZG and ABER_ZG minus
// ABER_XG both come to about 2571.3132, the ABER_ATR value, so the bands sit one ATR on either
// side of ZG.
const char *const aberration_doc = R"(
    Keltner Channels과 유사한 변동성 지표

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["HIGH", "LOW", "CLOSE"].
    :param int length: length 인수. 디폴트 5.
    :param int atr_length: atr_length 인수. 디폴트 15.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20230101", "20230630")
    >>> df2 = osl.aberration(df)
    >>> print(df2[["ABER_ZG_5_15", "ABER_SG_5_15", "ABER_XG_5_15", "ABER_ATR_5_15"]])
         ABER_ZG_5_15  ABER_SG_5_15  ABER_XG_5_15  ABER_ATR_5_15
    0             NaN           NaN           NaN            NaN
    1             NaN           NaN           NaN            NaN
    2             NaN           NaN           NaN            NaN
    3             NaN           NaN           NaN            NaN
    4    71306.666667           NaN           NaN            NaN
    ..            ...           ...           ...            ...
    118  87426.666667  89997.979870  84855.353463    2571.313204
    119  87653.333333  90179.880152  85126.786514    2526.546819
    120  88060.000000  90644.791811  85475.208189    2584.791811
    121  88440.000000  91005.801193  85874.198807    2565.801193
    122  89160.000000  91888.116993  86431.883007    2728.116993

    [123 rows x 4 columns]
    )";

// length and atr_length are forwarded as keywords. The example's suffix _5_15 shows them in that
// same order.
const rt::Indicator aberration{
    .name = "aberration",
    .doc = aberration_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW", "CLOSE"})},
               {"length", "int", rt::d_int(5)},
               {"atr_length", "int", rt::d_int(15)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"length", "atr_length"},
};

}  // namespace

// Registers aberration on m through rt::define_indicator.
OSTREL_MODULE(_gx19, m) { rt::define_indicator(m, aberration); }
