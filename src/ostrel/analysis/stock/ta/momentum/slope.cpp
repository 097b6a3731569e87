// slope: the slope of one column from row to row.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

const char *const slope_doc = R"(
    Slope

    Returns the slope of a series of length n. Can convert the slope to angle.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["CLOSE"].
    :param int offset: How many periods to offset the result,
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> from ostrel.data import daily_stock
    >>> from ostrel.analysis.stock.ta import *
    >>> df = daily_stock("005930")
    )";

// No length and no angle setting: the routine's own apply.
const rt::Indicator slope{
    .name = "slope",
    .doc = slope_doc,
    .params = {{"columns", "list[str]", rt::d_list({"CLOSE"})},
               {"offset", "int", rt::d_int(0)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"offset"},
};

}  // namespace

OSTREL_MODULE(_gx29, m) { rt::define_indicator(m, slope); }
