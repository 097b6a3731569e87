// stoch: the stochastic oscillator, its k and d lines.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// The sample bears out STOCHd = SMA(STOCHk, d) with d = 3: row 33 averages rows 31 to 33,
// (36.538864 + 49.652560 + 42.658963) / 3 = 42.950129. The suffix 14_3_3 is k, d and smooth_k.
const char *const stoch_doc = R"(
    스토케스틱 오실레이터 (Stochastic Oscillator)

    스토케스틱 오실레이터는 1950년대에 개발된 지표로, 두 레벨 사이를 움직이는 두 개의 움직이는 곡선으로 과매도 및 과매수 구간을 찾아내기 위한 기술적 지표입니다.

    - close = 종가
    - HH = 과거 k 일간의 최고가
    - LL = 과거 k 일간의 최저가
    - STOCH = 100 * (close - LL) / (HH - LL)
    - SMA = 단순이동평균 (Simple Moving Average)
    - STOCHk = SMA(STOCH, smooth_k)
    - STOCHd = SMA(STOCHk, d)

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["HIGH", "LOW", "CLOSE"].
    :param int k: 최고가, 최저가를 계산하기 위한 기간. 디폴트 14.
    :param int d: 스토케스틱 d를 계산하기 위한 이동평균 기간. 디폴트 3.
    :param int smooth_k: 스토케스틱 k를 계산하기 위한 이동평균 기간. 디폴트 3.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.stoch(df)
    >>> print(df2[["STOCHk_14_3_3", "STOCHd_14_3_3"]].iloc[30:40])
        STOCHk_14_3_3  STOCHd_14_3_3
    30      24.068175      22.368076
    31      36.538864      27.005645
    32      49.652560      36.753200
    33      42.658963      42.950129
    34      20.107931      37.473151
    35      15.309951      26.025615
    36      31.861335      22.426406
    37      48.106061      31.759116
    38      64.015152      47.994182
    39      72.826087      61.649100
    )";

// Three input columns, by default high, low and close in that order. k is the window for the
// highest and lowest values, while d and smooth_k are the two averaging periods, and all three are
// passed on as keywords.
const rt::Indicator stoch{
    .name = "stoch",
    .doc = stoch_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW", "CLOSE"})},
               {"k", "int", rt::d_int(14)},
               {"d", "int", rt::d_int(3)},
               {"smooth_k", "int", rt::d_int(3)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"k", "d", "smooth_k"},
};

}  // namespace

// Registered as _gx10, a module name unrelated to stoch.
OSTREL_MODULE(_gx10, m) { rt::define_indicator(m, stoch); }
