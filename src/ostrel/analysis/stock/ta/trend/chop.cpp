// chop: the choppiness index.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Raw string literal, so the text keeps the newline after the opening delimiter and every indented
// line exactly as written. The example's column name CHOP_14_14_100.0 ends in the 100.0 of the
// scalar default, so a changed default changes the name shown there too.
const char *const chop_doc = R"(
    Choppiness Index.

    값이 0에 가까울수록 가격이 추세적임을 의미합니다.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트.
    :param int atr_length: 디폴트 14.
    :param int drift: 디폴트 1.
    :param float scalar: 디폴트 100.0.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.chop(df)
    >>> df2["CHOP_14_14_100.0"]
    0            NaN
    1            NaN
    2            NaN
    3            NaN
    4            NaN
             ...
    241    62.391343
    242    62.355962
    243    62.259687
    244    62.074557
    245    64.206778
    Name: CHOP_14_14_100.0, Length: 246, dtype: float64
    )";

// `drift` is handed on although the routine does not use it; `scalar` goes before it.
const rt::Indicator chop{
    .name = "chop",
    .doc = chop_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW", "CLOSE"})},
               {"atr_length", "int", rt::d_int(14)},
               {"drift", "int", rt::d_int(1)},
               {"scalar", "float", rt::d_float(100.0)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"atr_length", "scalar", "drift"},
};

}  // namespace

// Hands the descriptor to rt::define_indicator on module m. chop and chop_doc have static storage
// in the unnamed namespace, so they outlive this call whatever the runtime keeps of them.
OSTREL_MODULE(_gx08, m) { rt::define_indicator(m, chop); }
