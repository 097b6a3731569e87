// pdist: the price distance travelled within and between days.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Docstring for pdist. Tracing its formula with high 70000, low 68000, open 69000, close 69500 and
// a previous close of 68500 gives 2*2000 - 500 + 500 = 4000. Row 0 has no previous close, hence
// the NaN in the example.
const char *const pdist_doc = R"(
    Price Distance (PDIST) 지표

    주가 움직임을 측정하는 변동성 지표

    - PDIST = 2(high - low) - ABS(close - open) + ABS(open - close[drift])

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["OPEN", "HIGH", "LOW", "CLOSE"].
    :param int drift: 차분구간. 디폴트 1.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.pdist(df)
    >>> df2.PDIST
    0         NaN
    1      3700.0
    2      2900.0
    3      5000.0
    4      2600.0
            ...
    241    5100.0
    242    1600.0
    243    3700.0
    244    2600.0
    245    2100.0
    Name: PDIST, Length: 246, dtype: float64
    )";

// Registers pdist over four columns in the order OPEN, HIGH, LOW, CLOSE, with drift as its only
// keyword.
const rt::Indicator pdist{
    .name = "pdist",
    .doc = pdist_doc,
    .params = {{"columns", "list[str]", rt::d_list({"OPEN", "HIGH", "LOW", "CLOSE"})},
               {"drift", "int", rt::d_int(1)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"drift"},
};

}  // namespace

// Binds the pdist entry into the module _gx34.
OSTREL_MODULE(_gx34, m) { rt::define_indicator(m, pdist); }
