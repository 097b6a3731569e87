// vhf: the vertical horizontal filter.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Raw literal kept verbatim. Its text ends with the call that reads VHF_28, a name that carries
// the length default of 28.
const char *const vhf_doc = R"(
    Vertical Horizontal 필터

    가격이 추세 구간에 있는지 횡보 구간에 있는지를 확인하는 추세 확인 지표입니다.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param str column: 입력 컬럼의 이름 문자열. 디폴트 "CLOSE".
    :param int length: 구간 인수. 디폴트 28.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.vhf(df)
    >>> df2.VHF_28
    )";

// column defaults to CLOSE and length to 28, and length is the only keyword forwarded.
const rt::Indicator vhf{
    .name = "vhf",
    .doc = vhf_doc,
    .params = {{"column", "str", rt::d_str("CLOSE")},
               {"length", "int", rt::d_int(28)}},
    .pattern = rt::Pattern::single_column,
    .keywords = {"length"},
};

}  // namespace

// Registers vhf on m through rt::define_indicator.
OSTREL_MODULE(_gx56, m) { rt::define_indicator(m, vhf); }
