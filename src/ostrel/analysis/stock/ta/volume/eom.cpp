// eom: ease of movement, the price change carried per unit of volume.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Docstring for eom. It names no default for columns; that default, HIGH, LOW, CLOSE and VOLUME,
// is set in the registration below.
const char *const eom_doc = R"(
    Ease of Movement 지표

    가격과 거래량 사이의 관계를 측정하는 기술적 지표입니다.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트.
    :param int length: 구간 인수. 디폴트 14.
    :param int divisor: divisor 인수. 디폴트 100000000.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드

    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.eom(df)
    >>> df2.EOM_14_100000000
    0               NaN
    1               NaN
    2               NaN
    3               NaN
    4               NaN
               ...
    241   -2.673478e+06
    242   -3.638823e+06
    243   -2.078265e+06
    244   -7.267842e+06
    245   -9.017043e+06
    Name: EOM_14_100000000, Length: 246, dtype: float64
    )";

// Divisor is registered as an int with the default 100000000, and in the example that default
// appears whole in the column name EOM_14_100000000. Length and divisor are the keywords.
const rt::Indicator eom{
    .name = "eom",
    .doc = eom_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW", "CLOSE", "VOLUME"})},
               {"length", "int", rt::d_int(14)},
               {"divisor", "int", rt::d_int(100000000)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"length", "divisor"},
};

}  // namespace

// Binds the eom entry into the module _gx18.
OSTREL_MODULE(_gx18, m) { rt::define_indicator(m, eom); }
