// psl: the psychological line, the share of rising rows over a window.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// The docstring gives no defaults for scalar, drift and offset; the declaration below sets them to
// 100.0, 1 and 0, and the example only loads the data.
const char *const psl_doc = R"(
    Psychological Line (PSL)

    The Psychological Line is an oscillator-type indicator that compares the number of the rising periods to the total number of periods.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["CLOSE"].
    :param float scalar: How much to magnify,
    :param int drift: The difference period,
    :param int offset: How many periods to offset the result,
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> from ostrel.data import daily_stock
    >>> from ostrel.analysis.stock.ta import *
    >>> df = daily_stock("005930")
    )";

// Takes a list of columns rather than one. scalar is a float, so its default is written 100.0, and
// every setting after columns is also named in keywords.
const rt::Indicator psl{
    .name = "psl",
    .doc = psl_doc,
    .params = {{"columns", "list[str]", rt::d_list({"CLOSE"})},
               {"scalar", "float", rt::d_float(100.0)},
               {"drift", "int", rt::d_int(1)},
               {"offset", "int", rt::d_int(0)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"scalar", "drift", "offset"},
};

}  // namespace

// Module name _gx07.
OSTREL_MODULE(_gx07, m) { rt::define_indicator(m, psl); }
