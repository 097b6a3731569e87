// atr: the average true range.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// The example's ATRr_14 is NaN on its first rows. Its name carries only length; drift does not
// appear in it.
const char *const atr_doc = R"(
    ATR (Average True Range)

    주가의 변동성을 측정하는데 사용되는 기술적 지표.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["HIGH", "LOW", "CLOSE"].
    :param int length: 구간. 디폴트 14.
    :param int drift: 차분구간. 디폴트 1.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20230101", "20230630")
    >>> df2 = osl.atr(df)
    >>> df2.ATRr_14
    0              NaN
    1              NaN
    2              NaN
    3              NaN
    4              NaN
              ...
    118    2570.882220
    119    2522.954972
    120    2585.609651
    121    2565.206359
    122    2739.140790
    Name: ATRr_14, Length: 123, dtype: float64
    )";

// columns defaults to HIGH, LOW and CLOSE under column_list. length 14 and drift 1 go through as
// keywords in that order.
const rt::Indicator atr{
    .name = "atr",
    .doc = atr_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW", "CLOSE"})},
               {"length", "int", rt::d_int(14)},
               {"drift", "int", rt::d_int(1)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"length", "drift"},
};

}  // namespace

// Registers atr on m through rt::define_indicator. atr and atr_doc have internal linkage, so no
// other translation unit sees them.
OSTREL_MODULE(_gx20, m) { rt::define_indicator(m, atr); }
