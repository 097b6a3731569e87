// ttm_trend: the TTM trend, +1 above and -1 below the average price of the previous bars.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// The example's TTM_TRND_6 is int64 and holds -1 on every row shown, and its name carries the
// length default of 6.
const char *const ttm_trend_doc = R"(
    TTM 추세

    가격이 이전 5개 일봉의 평균 가격보다 높거나 낮은지 확인합니다.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["HIGH", "LOW", "CLOSE"].
    :param int length: 구간 길이. 디폴트 6.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.ttm_trend(df)
    >>> df2.TTM_TRND_6
    0     -1
    1     -1
    2     -1
    3     -1
    4     -1
          ..
    241   -1
    242   -1
    243   -1
    244   -1
    245   -1
    Name: TTM_TRND_6, Length: 246, dtype: int64
    )";

// Only length is forwarded as a keyword. The three price column names travel in columns under the
// column_list pattern rather than as keywords.
const rt::Indicator ttm_trend{
    .name = "ttm_trend",
    .doc = ttm_trend_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW", "CLOSE"})},
               {"length", "int", rt::d_int(6)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"length"},
};

}  // namespace

// Registers ttm_trend on m through rt::define_indicator.
OSTREL_MODULE(_gx35, m) { rt::define_indicator(m, ttm_trend); }
