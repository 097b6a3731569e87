// qstick: the Q stick, the average of close minus open.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

const char *const qstick_doc = R"(
    Q Stick 지표

    추세를 정량화하는 지표입니다.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["OPEN", "CLOSE"].
    :param int length: 구간 인수. 디폴트 10.
    :param Literal["sma", "dema", "ema", "hma", "rma"] ma: 평균계산방법. 디폴트 "sma".
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.qstick(df)
    >>> df2.QS_10
    0        NaN
    1        NaN
    2        NaN
    3        NaN
    4        NaN
           ...
    241   -110.0
    242     10.0
    243      0.0
    244    130.0
    245     50.0
    Name: QS_10, Length: 246, dtype: float64
    )";

// `ma` is not checked against the five names: whatever is given reaches the routine, which
// takes it through its keyword catch-all.
const rt::Indicator qstick{
    .name = "qstick",
    .doc = qstick_doc,
    .params = {{"columns", "list[str]", rt::d_list({"OPEN", "CLOSE"})},
               {"length", "int", rt::d_int(10)},
               {"ma", "Literal['sma', 'dema', 'ema', 'hma', 'rma']", rt::d_str("sma")}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"length", "ma"},
    .typing = {"Literal"},
};

}  // namespace

OSTREL_MODULE(_gx13, m) { rt::define_indicator(m, qstick); }
