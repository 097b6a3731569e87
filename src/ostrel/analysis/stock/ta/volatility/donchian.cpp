// donchian: the Donchian channel of the high and low columns.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// On row 241 of the example, DCM_20_20 is 76950.0, the mean of DCL 71700.0 and DCU 82200.0. Row
// 242 gives (71700.0 + 80000.0) / 2 = 75850.0. The names carry the two lengths, which can differ
// because each is forwarded as its own keyword.
const char *const donchian_doc = R"(
    Donchian 채널 (DC)

    주가의 변동성을 측정하는데 사용되는 기술적 지표.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["HIGH", "LOW"].
    :param int lower_length: 디폴트 20.
    :param int upper_length: 디폴트 20.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.donchian(df)
    >>> print(df2[["DCL_20_20", "DCM_20_20", "DCU_20_20"]])
         DCL_20_20  DCM_20_20  DCU_20_20
    0          NaN        NaN        NaN
    1          NaN        NaN        NaN
    2          NaN        NaN        NaN
    3          NaN        NaN        NaN
    4          NaN        NaN        NaN
    ..         ...        ...        ...
    241    71700.0    76950.0    82200.0
    242    71700.0    75850.0    80000.0
    243    71700.0    75850.0    80000.0
    244    71700.0    75050.0    78400.0
    245    71700.0    75050.0    78400.0

    [246 rows x 3 columns]
    )";

// `offset` goes to the routine too, which shifts the channel by it: an accepted offset that
// changed nothing would be silently ignored.
const rt::Indicator donchian{
    .name = "donchian",
    .doc = donchian_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW"})},
               {"lower_length", "int", rt::d_int(20)},
               {"upper_length", "int", rt::d_int(20)},
               {"offset", "int", rt::d_int(0)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"lower_length", "upper_length", "offset"},
};

}  // namespace

// Registers donchian on m. offset defaults to 0 in params, so an omitted offset and an explicit 0
// reach the routine in the same way.
OSTREL_MODULE(_gx12, m) { rt::define_indicator(m, donchian); }
