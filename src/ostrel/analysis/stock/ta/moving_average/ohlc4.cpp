// ohlc4: the mean of open, high, low and close.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// For example, open 100, high 110, low 90 and close 104 give (100 + 110 + 90 + 104) / 4 = 101.
const char *const ohlc4_doc = R"(
    OHLC4

    시가, 고가, 저가, 종가의 평균입니다: (시가 + 고가 + 저가 + 종가) / 4
    columns 로 ["OPEN", "HIGH", "LOW", "CLOSE"] 를 지정합니다.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 [].
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    )";

// The column list defaults to empty, so the four price columns must be passed explicitly. No
// keywords are declared.
const rt::Indicator ohlc4{
    .name = "ohlc4",
    .doc = ohlc4_doc,
    .params = {{"columns", "list[str]", rt::d_list({})}},
    .pattern = rt::Pattern::column_list,
};

}  // namespace

OSTREL_MODULE(_gx53, m) { rt::define_indicator(m, ohlc4); }
