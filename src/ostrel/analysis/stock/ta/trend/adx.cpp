// adx: the average directional movement index and its two directional lines.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

const char *const adx_doc = R"(
    ADX (Average Directional Movement)

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["HIGH", "LOW", "CLOSE"].
    :param int length: 구간. 디폴트 14.
    :param int lensig: 신호길이. 디폴트 14.
    :param float scalar: 확대계수. 디폴트 100.0.
    :param int drift: 차분구간. 디폴트 1.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.adx(df)
    >>> print(df2[["ADX_14", "DMP_14", "DMN_14"]])
    )";

// `length` and `lensig` reach the routine too: it reads both, and without them a length other
// than 14 would silently give the default result.
const rt::Indicator adx{
    .name = "adx",
    .doc = adx_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW", "CLOSE"})},
               {"length", "int", rt::d_int(14)},
               {"lensig", "int", rt::d_int(14)},
               {"scalar", "float", rt::d_float(100.0)},
               {"drift", "int", rt::d_int(1)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"length", "lensig", "scalar", "drift"},
};

}  // namespace

OSTREL_MODULE(_gx03, m) { rt::define_indicator(m, adx); }
