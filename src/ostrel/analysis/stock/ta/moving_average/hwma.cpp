// hwma: the Holt-Winter moving average of the listed columns.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Each listed column becomes one positional input, so the length of columns, not a keyword,
// decides how many inputs the routine receives.
const char *const hwma_doc = R"(
    Holt-Winter Moving Average (HWMA)

    Holt-Winters 삼중 지수평활로 구한 이동평균입니다. columns 의 컬럼은 차례로 pandas_ta hwma 의
    위치 인자가 되므로, 보통 ["CLOSE"] 처럼 한 컬럼을 지정합니다.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["CLOSE", "CLOSE"].
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    )";

// The default names CLOSE twice, while the docstring suggests a single column. With no keywords
// field, columns is the only setting.
const rt::Indicator hwma{
    .name = "hwma",
    .doc = hwma_doc,
    .params = {{"columns", "list[str]", rt::d_list({"CLOSE", "CLOSE"})}},
    .pattern = rt::Pattern::column_list,
};

}  // namespace

// Module name _gx49.
OSTREL_MODULE(_gx49, m) { rt::define_indicator(m, hwma); }
