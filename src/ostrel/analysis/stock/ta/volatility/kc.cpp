// kc: the Keltner channel around the close.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Docstring shown to Python callers. Its example fixes the output naming: with the defaults
// length=20 and scalar=2.0 the three columns come out as KCLe_20_2.0, KCBe_20_2.0 and KCUe_20_2.0,
// and the opening rows are NaN while the window fills.
const char *const kc_doc = R"(
    켈트너 채널 (Keltner Channels). 볼린저 밴드와 유사한 변동성 지표.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["HIGH", "LOW", "CLOSE"].
    :param int length: 구간 인수. 디폴트 20.
    :param float scalar: 스케일링 인수. 디폴트 2.0.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.kc(df)
    >>> print(df2[["KCLe_20_2.0", "KCBe_20_2.0", "KCUe_20_2.0"]])
          KCLe_20_2.0   KCBe_20_2.0   KCUe_20_2.0
    0             NaN           NaN           NaN
    1             NaN           NaN           NaN
    2             NaN           NaN           NaN
    3             NaN           NaN           NaN
    4             NaN           NaN           NaN
    ..            ...           ...           ...
    241  71296.396811  76410.556955  81524.717098
    242  71458.644734  76238.122959  81017.601184
    243  71424.488092  76091.635058  80758.782024
    244  71298.346369  75863.860291  80429.374212
    245  71155.646715  75572.064072  79988.481430

    [246 rows x 3 columns]
    )";

// Registers kc over a list of three input columns, HIGH, LOW and CLOSE by default. Only length and
// scalar are listed as keywords; the columns parameter is not among them.
const rt::Indicator kc{
    .name = "kc",
    .doc = kc_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW", "CLOSE"})},
               {"length", "int", rt::d_int(20)},
               {"scalar", "float", rt::d_float(2.0)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"length", "scalar"},
};

}  // namespace

// Binds the kc entry into the module _gx16.
OSTREL_MODULE(_gx16, m) { rt::define_indicator(m, kc); }
