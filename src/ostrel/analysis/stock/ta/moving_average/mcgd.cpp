// mcgd: the McGinley dynamic of the listed columns.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// No length parameter is declared, so the window stays at the routine's default, as the docstring
// says, and the caller cannot set it.
const char *const mcgd_doc = R"(
    McGinley Dynamic

    가격 변화의 속도에 맞춰 평활 정도를 스스로 조절하는 이동평균입니다.
    구간은 pandas_ta 의 기본값을 따릅니다.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["CLOSE"].
    :param int offset: 결과를 뒤로 미루는 기간 수. 디폴트 0.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    )";

// offset is the only keyword forwarded; columns defaults to close alone.
const rt::Indicator mcgd{
    .name = "mcgd",
    .doc = mcgd_doc,
    .params = {{"columns", "list[str]", rt::d_list({"CLOSE"})},
               {"offset", "int", rt::d_int(0)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"offset"},
};

}  // namespace

// Module name _gx32.
OSTREL_MODULE(_gx32, m) { rt::define_indicator(m, mcgd); }
