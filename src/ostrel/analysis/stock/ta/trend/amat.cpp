// amat: the Archer moving averages trends, long and short run.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// The sample results hold only 0 and 1, one flag column for the long run (LR) and one for the
// short run (SR). The suffix 8_21_2 is fast, slow and lookback in order.
const char *const amat_doc = R"(
    AMAT (Archer Moving Averages Trends)

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param str column: 입력 컬럼의 이름 문자열. 디폴트 "CLOSE".
    :param int fast: fast 인수. 디폴트 8.
    :param int slow: slow 인수. 디폴트 21.
    :param int lookback: lookback 인수. 디폴트 2.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.amat(df)
    >>> print(df2[["AMATe_LR_8_21_2", "AMATe_SR_8_21_2"]])
         AMATe_LR_8_21_2  AMATe_SR_8_21_2
    0                  0                0
    1                  0                0
    2                  0                0
    3                  0                0
    4                  0                0
    ..               ...              ...
    241                0                1
    242                0                1
    243                0                1
    244                0                1
    245                0                1
    <BLANKLINE>
    [246 rows x 2 columns]
    )";

// A single input column, close by default, followed by three int settings. keywords repeats fast,
// slow and lookback in the same order as params, so all three reach the routine by name.
const rt::Indicator amat{
    .name = "amat",
    .doc = amat_doc,
    .params = {{"column", "str", rt::d_str("CLOSE")},
               {"fast", "int", rt::d_int(8)},
               {"slow", "int", rt::d_int(21)},
               {"lookback", "int", rt::d_int(2)}},
    .pattern = rt::Pattern::single_column,
    .keywords = {"fast", "slow", "lookback"},
};

}  // namespace

// Registered as _gx38, not under amat.
OSTREL_MODULE(_gx38, m) { rt::define_indicator(m, amat); }
