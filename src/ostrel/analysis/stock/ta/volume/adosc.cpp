// adosc: the accumulation/distribution (Chaikin) oscillator.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Docstring for adosc. With fast=12 and slow=26 the output column is ADOSC_12_26, and the opening
// rows are NaN while the slower window fills.
const char *const adosc_doc = R"(
    매집/분산 오실레이터 (Accumulation/Distribution Oscillator) 또는 Chaikin 오실레이터

    매집/분산 지표를 사용한 오실레이터 지표

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["HIGH", "LOW", "CLOSE", "VOLUME", "OPEN"].
    :param int fast: 단기 구간 인수. 디폴트 12.
    :param int slow: 장기 구간 인수. 디폴트 26.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.adosc(df)
    >>> df2.ADOSC_12_26
    0               NaN
    1               NaN
    2               NaN
    3               NaN
    4               NaN
               ...
    241   -1.593857e+07
    242   -1.410605e+07
    243   -1.359694e+07
    244   -1.334758e+07
    245   -1.338036e+07
    Name: ADOSC_12_26, Length: 246, dtype: float64
    )";

// Registers adosc with five default columns: HIGH, LOW, CLOSE, VOLUME and OPEN, in that order.
// Fast and slow are forwarded as keywords.
const rt::Indicator adosc{
    .name = "adosc",
    .doc = adosc_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW", "CLOSE", "VOLUME", "OPEN"})},
               {"fast", "int", rt::d_int(12)},
               {"slow", "int", rt::d_int(26)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"fast", "slow"},
};

}  // namespace

// Binds the adosc entry into the module _gx15.
OSTREL_MODULE(_gx15, m) { rt::define_indicator(m, adosc); }
