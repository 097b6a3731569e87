// cksp: the Chande Kroll stop, long and short.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// The example's names CKSPl_10_1.0_9 and CKSPs_10_1.0_9 echo the defaults p=10, x=1.0 and q=9 in
// that order. In it both columns start as NaN, and later rows can repeat one value for several
// rows, as 76134.253096 does from row 242 to 244.
const char *const cksp_doc = R"(
    Chande Kroll Stop

    추세추종 지표입니다.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["HIGH", "LOW", "CLOSE"].
    :param int p: 1차 stop 구간. 디폴트 10.
    :param float x: ATR scalar. 디폴트 1.0.
    :param int q: 2차 stop 구간. 디폴트 9.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.cksp(df)
    >>> print(df2[["CKSPl_10_1.0_9", "CKSPs_10_1.0_9"]])
         CKSPl_10_1.0_9  CKSPs_10_1.0_9
    0               NaN             NaN
    1               NaN             NaN
    2               NaN             NaN
    3               NaN             NaN
    4               NaN             NaN
    ..              ...             ...
    241    77603.639363    73965.746904
    242    76134.253096    73965.746904
    243    76134.253096    73965.746904
    244    76134.253096    73965.746904
    245    75936.770507    73897.845945
    <BLANKLINE>
    [246 rows x 2 columns]
    )";

// Designated initializers must follow the member order of rt::Indicator, and members left out,
// such as .inputs and .output, take their defaults. The keywords keep the params' own order p, x,
// q.
const rt::Indicator cksp{
    .name = "cksp",
    .doc = cksp_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW", "CLOSE"})},
               {"p", "int", rt::d_int(10)},
               {"x", "float", rt::d_float(1.0)},
               {"q", "int", rt::d_int(9)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"p", "x", "q"},
};

}  // namespace

// Registers cksp on m through rt::define_indicator; cksp and cksp_doc have internal linkage, so no
// other translation unit sees them.
OSTREL_MODULE(_gx09, m) { rt::define_indicator(m, cksp); }
