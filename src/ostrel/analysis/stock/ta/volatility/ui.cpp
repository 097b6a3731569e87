// ui: the ulcer index, volatility of the drawdowns from the recent high.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Docstring for ui. With the default scalar 100, a close of 72000 under a 14-row high of 80000
// gives DOWNSIDE = 100 * (72000 - 80000) / 80000 = -10. The value is squared before it is summed,
// so the sign of the drawdown drops out.
const char *const ui_doc = R"(
    Ulcer Index. 하향 변동성 지표로 큰 하락폭을 강조.

    - HC = Highest Close
    - SMA = Simple Moving Average
    - HCN = HC(close, length)
    - DOWNSIDE = scalar * (close - HCN) / HCN
    - pandas_ta 의 everget 옵션을 쓰면: UI = SQRT(SMA(DOWNSIDE^2, length) / length)
    - 그 외에는 (이 함수는 everget 을 넘기지 않음): UI = SQRT(SUM(DOWNSIDE^2, length) / length)

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param str column: 입력 컬럼의 이름 문자열. 디폴트 "CLOSE".
    :param int length: 구간 인수. 디폴트 14.
    :param float scalar: 스케일링 인수. 디폴트 100.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.ui(df)
    >>> df2.UI_14
    0           NaN
    1           NaN
    2           NaN
    3           NaN
    4           NaN
             ...
    241    7.702593
    242    7.306512
    243    6.724759
    244    6.565400
    245    6.379828
    Name: UI_14, Length: 246, dtype: float64
    )";

// Unlike the column-list entries, ui takes one column name, CLOSE by default, and is registered
// with the single_column pattern. Length and scalar are its keywords.
const rt::Indicator ui{
    .name = "ui",
    .doc = ui_doc,
    .params = {{"column", "str", rt::d_str("CLOSE")},
               {"length", "int", rt::d_int(14)},
               {"scalar", "float", rt::d_float(100.0)}},
    .pattern = rt::Pattern::single_column,
    .keywords = {"length", "scalar"},
};

}  // namespace

// Binds the ui entry into the module _gx43.
OSTREL_MODULE(_gx43, m) { rt::define_indicator(m, ui); }
