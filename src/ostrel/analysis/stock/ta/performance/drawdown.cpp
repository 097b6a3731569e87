// drawdown: how far one column has fallen below its highest value so far.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// DD is the highest close so far minus the close. In row 1, 74800 − 70100 = 4700, DD_PCT is 4700 /
// 74800 = 0.062834 and DD_LOG is ln(74800 / 70100) = 0.064895. A new high, as in row 122, resets
// all three to zero.
const char *const drawdown_doc = R"(
    고점대비 하락 (Draw Down)

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param str column: 입력 컬럼의 이름 문자열. 디폴트 "CLOSE".
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20230101", "20230630")
    >>> df2 = osl.drawdown(df)
    >>> print(df2[["CLOSE", "DD", "DD_PCT", "DD_LOG"]])
         CLOSE    DD    DD_PCT    DD_LOG
    0    74800     0  0.000000  0.000000
    1    70100  4700  0.062834  0.064895
    2    70200  4600  0.061497  0.063470
    3    70100  4700  0.062834  0.064895
    4    71000  3800  0.050802  0.052138
    ..     ...   ...       ...       ...
    118  88100     0  0.000000  0.000000
    119  88300     0  0.000000  0.000000
    120  90800     0  0.000000  0.000000
    121  89800  1000  0.011013  0.011074
    122  92300     0  0.000000  0.000000

    [123 rows x 4 columns]
    )";

// The only indicator among these with its own module_doc. Apart from the input column it takes no
// setting, so no keywords are listed.
const rt::Indicator drawdown{
    .name = "drawdown",
    .doc = drawdown_doc,
    .params = {{"column", "str", rt::d_str("CLOSE")}},
    .pattern = rt::Pattern::single_column,
    .module_doc = "Draw Down 지표\n\n",
};

}  // namespace

OSTREL_MODULE(_gx69, m) { rt::define_indicator(m, drawdown); }
