// aroon: Aroon down, Aroon up and the Aroon oscillator.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// The sample bears out AROONOSC = AROONU − AROOND: row 242 gives 60 − 40 = 20, and row 241 gives 0
// − 50 = −50. The opening rows shown are NaN. By default there are two input columns, high before
// low, and the _10 in each result name is the length.
const char *const aroon_doc = R"(
    Aroon 오실레이터 (Aroon Oscillator)

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["HIGH", "LOW"].
    :param int length: length 인수. 디폴트 10.
    :param int scalar: scalar 인수. 디폴트 100.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.aroon(df)
    >>> print(df2[["AROOND_10", "AROONU_10", "AROONOSC_10"]])
         AROOND_10  AROONU_10  AROONOSC_10
    0          NaN        NaN          NaN
    1          NaN        NaN          NaN
    2          NaN        NaN          NaN
    3          NaN        NaN          NaN
    4          NaN        NaN          NaN
    ..         ...        ...          ...
    241       50.0        0.0        -50.0
    242       40.0       60.0         20.0
    243       30.0       50.0         20.0
    244       20.0       40.0         20.0
    245       10.0       30.0         20.0
    <BLANKLINE>
    [246 rows x 3 columns]
    )";

// Here `scalar` is an int, unlike the float `scalar` of other indicators: 100.0 is refused.
const rt::Indicator aroon{
    .name = "aroon",
    .doc = aroon_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW"})},
               {"length", "int", rt::d_int(10)},
               {"scalar", "int", rt::d_int(100)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"length", "scalar"},
};

}  // namespace

// Registered under the module name _gx23.
OSTREL_MODULE(_gx23, m) { rt::define_indicator(m, aroon); }
