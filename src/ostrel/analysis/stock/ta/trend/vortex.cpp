// vortex: the vortex indicator, one line for the rising and one for the falling trend.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// The example's names VTXP_14 and VTXM_14 carry length only, not drift. The two lines are separate
// columns and can be equal, as on row 243 where both read 0.990909.
const char *const vortex_doc = R"(
    Vortex 추세 지표

    상승 추세와 하락 추세, 두 가지의 추세에 대한 오실레이터 지표

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트.
    :param int length: 구간 인수. 디폴트 14.
    :param int drift: 차분구간 인수. 디폴트 1.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.vortex(df)
    >>> print(df2[["VTXP_14", "VTXM_14"]])
          VTXP_14   VTXM_14
    0         NaN       NaN
    1         NaN       NaN
    2         NaN       NaN
    3         NaN       NaN
    4         NaN       NaN
    ..        ...       ...
    241  0.920000  1.074286
    242  0.914201  1.068047
    243  0.990909  0.990909
    244  0.927673  1.084906
    245  0.874194  1.132258
    <BLANKLINE>
    [246 rows x 2 columns]
    )";

// length and drift are forwarded in the params' own order. The three price columns go through
// columns, not through keywords.
const rt::Indicator vortex{
    .name = "vortex",
    .doc = vortex_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW", "CLOSE"})},
               {"length", "int", rt::d_int(14)},
               {"drift", "int", rt::d_int(1)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"length", "drift"},
};

}  // namespace

// Registers vortex on m. The descriptor and its doc text have static storage, so they outlive this
// call.
OSTREL_MODULE(_gx21, m) { rt::define_indicator(m, vortex); }
