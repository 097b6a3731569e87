// increasing: whether a column has risen over a span of rows, row by row.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// The example's INC_1 holds only 0 and 1 with dtype int64, since asint defaults to true. Its name
// shows the length of 1 but neither strict nor asint.
const char *const increasing_doc = R"(
    증가 확인

    일정 기간에 걸쳐 값이 증가하는 경우 True를 반환하고, 그렇지 않으면 False를 반환합니다.
    kwarg 'strict'가 True인 경우, 기간 동안 지속적으로 증가하는 경우 True를 반환합니다.
    kwarg 'asint'를 사용하는 경우 True이면 1을, False이면 0을 반환합니다.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param str column: 입력 컬럼의 이름 문자열. 디폴트 "CLOSE".
    :param int length: 구간 길이. 디폴트 1.
    :param bool strict: 단조적 변화. 디폴트 False.
    :param bool asint: 정수 반환. 디폴트 True.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.increasing(df)
    >>> df2.INC_1
    0      0
    1      0
    2      1
    3      1
    4      0
          ..
    241    1
    242    0
    243    1
    244    0
    245    0
    Name: INC_1, Length: 246, dtype: int64
    )";

// `strict` and `asint` reach the routine as given, whatever they are.
const rt::Indicator increasing{
    .name = "increasing",
    .doc = increasing_doc,
    .params = {{"column", "str", rt::d_str("CLOSE")},
               {"length", "int", rt::d_int(1)},
               {"strict", "bool", rt::d_bool(false)},
               {"asint", "bool", rt::d_bool(true)}},
    .pattern = rt::Pattern::single_column,
    .keywords = {"length", "strict", "asint"},
};

}  // namespace

// Registers increasing on m. The descriptor sits at namespace scope and increasing_doc points at a
// string literal, so both stay valid for the life of the program.
OSTREL_MODULE(_gx40, m) { rt::define_indicator(m, increasing); }
