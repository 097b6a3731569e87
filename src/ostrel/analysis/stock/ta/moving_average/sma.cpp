// sma: the simple moving average of one column, stored as a named column of the frame.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

const char *const sma_doc = R"(
    Simple Moving Average (SMA)

    최근 length 일 값의 단순 평균입니다.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param int length: 이동평균 계산 일수. 디폴트 10.
    :param str column: 입력 컬럼의 이름 문자열. 디폴트 "CLOSE".
    :param Optional[str] out_column: 출력 컬럼의 이름 문자열. None 이면 "SMA_" 뒤에 length 를 붙인 이름. 디폴트 None.
    :param bool inplace: inplace=True 이면 계산 결과를 입력 데이터프레임에 추가.
      inplace=False 이면 복사한 데이터프레임에 추가. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임
    )";

// Unlike the other indicators, `length` comes before the input column, and the module sets no
// __all__ (a star import of it also yields Optional, pd and ta).
const rt::Indicator sma{
    .name = "sma",
    .doc = sma_doc,
    .params = {{"length", "int", rt::d_int(10)},
               {"column", "str", rt::d_str("CLOSE")},
               {"out_column", "Optional[str]", rt::d_none()}},
    .pattern = rt::Pattern::named_column,
    .keywords = {"length"},
    .inputs = {"column"},
    .output = {"out_column", "SMA_", "length"},
    .typing = {"Optional"},
    .all = false,
};

}  // namespace

OSTREL_MODULE(_gx50, m) { rt::define_indicator(m, sma); }
