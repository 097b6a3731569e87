// cross_value: the rows where a column crosses a value, upward and downward, as two boolean columns.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Raw literal kept verbatim. The example passes the value 1 positionally after the column name,
// which matches the order of the two required params, column then value.
const char *const cross_value_doc = R"(
    시그널이 설정값을 교차하는 지점을 찾아내는 함수

    :param pd.DataFrame df: 시그널 데이터 컬럼을 포함하는 pandas 데이터프레임
    :param str column: 시그널 컬럼의 이름 문자열.
    :param float value: 설정값
    :param str out_column_up: 첫번째 시그널값이 두번째 시그널값보다 커지는 시점을 나타내는
      출력 컬럼의 이름 문자열. 디폴트는 "CROSS_UP"
    :param str out_column_down: 첫번째 시그널값이 두번째 시그널값보다 작아지는 시점을 나타내는
      출력 컬럼의 이름 문자열. 디폴트는 "CROSS_DOWN"
    :param bool inplace: inplace=True 이면 계산 결과를 입력 데이터프레임에 추가.
      inplace=False 이면 복사한 데이터프레임에 추가. 디폴트는 False.
    :return pd.DataFrame: 교차지점 데이터 컬럼이 포함된 pandas 데이터프레임
      교차지점인 행의 값은 True, 교차지점이 아닌 행의 값은 False


    ##### 예제 코드
    >>> import pandas as pd
    >>> import ostrel as osl
    >>> df = pd.DataFrame({"A": [0, 1, 2, 3, 2, 1, 0, 0]})
    >>> df = osl.cross_value(df, "A", 1)
    )";

// The package's own test, no pandas_ta.
const rt::Indicator cross_value{
    .name = "cross_value",
    .doc = cross_value_doc,
    .params = {{"column", "str", rt::required()},
               {"value", "float", rt::required()},
               {"out_column_up", "str", rt::d_str("CROSS_UP")},
               {"out_column_down", "str", rt::d_str("CROSS_DOWN")}},
    .pattern = rt::Pattern::crossing,
    .inputs = {"column", "value"},
    .output = {.param = "out_column_up", .down = "out_column_down"},
};

}  // namespace

// Registers cross_value on m. Unlike the indicators above, it uses the crossing pattern and names
// its inputs through .inputs. It also takes two output names, .param for the upward column and
// .down for the downward one, so each of CROSS_UP and CROSS_DOWN can be replaced through its own
// parameter.
OSTREL_MODULE(_gx36, m) { rt::define_indicator(m, cross_value); }
