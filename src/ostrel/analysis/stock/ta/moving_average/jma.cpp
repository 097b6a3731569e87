// jma: the Jurik moving average of the listed columns.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Documents length and offset with the same defaults the declaration below gives, so changing a
// default means changing it in both places.
const char *const jma_doc = R"(
    Jurik Moving Average (JMA)

    지연이 적고 부드러운 적응형 이동평균입니다. 정수형 컬럼은 pandas_ta 가 계산하지 못하므로
    실수형으로 바꾼 컬럼을 사용합니다.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["CLOSE"].
    :param int length: 이동평균 계산 일수. 디폴트 7.
    :param int offset: 결과를 뒤로 미루는 기간 수. 디폴트 0.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    )";

// Defaults of length 7 and offset 0; both are passed on by name through keywords, and columns
// defaults to close alone.
const rt::Indicator jma{
    .name = "jma",
    .doc = jma_doc,
    .params = {{"columns", "list[str]", rt::d_list({"CLOSE"})},
               {"length", "int", rt::d_int(7)},
               {"offset", "int", rt::d_int(0)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"length", "offset"},
};

}  // namespace

// Registered under _gx17.
OSTREL_MODULE(_gx17, m) { rt::define_indicator(m, jma); }
