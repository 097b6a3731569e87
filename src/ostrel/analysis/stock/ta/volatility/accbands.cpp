// accbands: the acceleration bands around the close.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// The example's names ACCBL_10, ACCBM_10 and ACCBU_10 carry length only, not c or drift. The bands
// need not sit evenly around the middle: on row 118 the upper band is 6223.676908 above ACCBM and
// the lower one 6526.323092 below it.
const char *const accbands_doc = R"(
    ACCBANDS (Acceleration Bands)

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["HIGH", "LOW", "CLOSE"].
    :param int length: 구간. 디폴트 10.
    :param int c: 승수. 디폴트 4.
    :param int drift: 차분구간. 디폴트 1.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20230101", "20230630")
    >>> df2 = osl.accbands(df)
    >>> print(df2[["ACCBL_10", "ACCBM_10", "ACCBU_10"]])
             ACCBL_10  ACCBM_10      ACCBU_10
    0             NaN       NaN           NaN
    1             NaN       NaN           NaN
    2             NaN       NaN           NaN
    3             NaN       NaN           NaN
    4             NaN       NaN           NaN
    ..            ...       ...           ...
    118  79903.676908   86430.0  92653.676908
    119  80113.135752   86610.0  92813.135752
    120  80601.622426   87210.0  93251.622426
    121  81620.332204   87940.0  93320.332204
    122  81688.127786   88630.0  94438.127786

    [123 rows x 3 columns]
    )";

// `drift` is handed on although the routine does not use it: a caller's value reaches it as given.
const rt::Indicator accbands{
    .name = "accbands",
    .doc = accbands_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW", "CLOSE"})},
               {"length", "int", rt::d_int(10)},
               {"c", "int", rt::d_int(4)},
               {"drift", "int", rt::d_int(1)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"length", "c", "drift"},
};

}  // namespace

// Registers accbands on m. c is typed "int" with default 4 and, like length and drift, goes
// through as a keyword. The descriptor and its doc have static storage, so they stay valid after
// this call.
OSTREL_MODULE(_gx06, m) { rt::define_indicator(m, accbands); }
