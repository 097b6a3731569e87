// dpo: the detrended price oscillator.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// The example overrides length with 5, and the column is named DPO_5 after it. There row 0 and
// rows 243 to 245 are NaN while the rows between hold values, so both ends of the result can be
// empty.
const char *const dpo_doc = R"(
    추세제거 가격 오실레이터 (Detrend Price Oscillator)

    가격에서 추세를 제거하고 주기를 더 쉽게 식별할 수 있도록 설계된 지표입니다.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param str column: 입력 컬럼의 이름 문자열. 디폴트 "CLOSE".
    :param int length: length 인수. 디폴트 20.
    :param bool centered: centered 인수. 디폴트 True.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.dpo(df, length=5)
    >>> df2.DPO_5
    0         NaN
    1     -1080.0
    2       580.0
    3       880.0
    4       400.0
            ...
    241     260.0
    242     520.0
    243       NaN
    244       NaN
    245       NaN
    Name: DPO_5, Length: 246, dtype: float64
    )";

// `centered` reaches the routine as given, whatever it is.
const rt::Indicator dpo{
    .name = "dpo",
    .doc = dpo_doc,
    .params = {{"column", "str", rt::d_str("CLOSE")},
               {"length", "int", rt::d_int(20)},
               {"centered", "bool", rt::d_bool(true)}},
    .pattern = rt::Pattern::single_column,
    .keywords = {"length", "centered"},
};

}  // namespace

// Registers dpo on m. The single_column pattern goes with a str parameter "column", as in vhf and
// bbands, while the descriptors that take a list of columns use column_list.
OSTREL_MODULE(_gx44, m) { rt::define_indicator(m, dpo); }
