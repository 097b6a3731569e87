// massi: the mass index of the high-low range.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Docstring for massi. Its example shows that the defaults fast=9 and slow=25 name the output
// MASSI_9_25, with NaN over the first rows while both windows fill.
const char *const massi_doc = R"(
    Mass Index (MASSI)

    비방향성 변동성 지표

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["HIGH", "LOW"].
    :param int fast: 단기구간 인수. 디폴트 9.
    :param int slow: 장기구간 인수. 디폴트 25.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.massi(df)
    >>> df2.MASSI_9_25
    0            NaN
    1            NaN
    2            NaN
    3            NaN
    4            NaN
             ...
    241    24.578068
    242    24.601736
    243    24.667336
    244    24.748480
    245    24.782224
    Name: MASSI_9_25, Length: 246, dtype: float64
    )";

// Registers massi over HIGH and LOW by default, with fast and slow as its only keywords.
const rt::Indicator massi{
    .name = "massi",
    .doc = massi_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW"})},
               {"fast", "int", rt::d_int(9)},
               {"slow", "int", rt::d_int(25)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"fast", "slow"},
};

}  // namespace

// Binds the massi entry into the module _gx24.
OSTREL_MODULE(_gx24, m) { rt::define_indicator(m, massi); }
