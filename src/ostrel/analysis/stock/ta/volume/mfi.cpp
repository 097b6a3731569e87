// mfi: the money flow index.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Docstring for mfi. The default length=14 names the output MFI_14, and the first rows are NaN
// while the window fills.
const char *const mfi_doc = R"(
    자금 흐름 지수 (Money Flow Index)

    자금 흐름 지수는 가격과 거래량을 모두 활용하여 매수 및 매도 압력을 측정하는 데 사용되는 오실레이터 지표입니다.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트.
    :param int length: 기간 인수. 디폴트 14.
    :param int drift: 차분구간 인수. 디폴트 1.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드

    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.mfi(df)
    >>> df2.MFI_14
    0            NaN
    1            NaN
    2            NaN
    3            NaN
    4            NaN
             ...
    241    34.196562
    242    34.785287
    243    46.492708
    244    42.511405
    245    45.247484
    Name: MFI_14, Length: 246, dtype: float64
    )";

// Registers mfi over HIGH, LOW, CLOSE and VOLUME, with length and drift as keywords.
const rt::Indicator mfi{
    .name = "mfi",
    .doc = mfi_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW", "CLOSE", "VOLUME"})},
               {"length", "int", rt::d_int(14)},
               {"drift", "int", rt::d_int(1)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"length", "drift"},
};

}  // namespace

// Binds the mfi entry into the module _gx11.
OSTREL_MODULE(_gx11, m) { rt::define_indicator(m, mfi); }
