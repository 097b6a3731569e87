// efi: Elder's force index.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Docstring for efi. With length=13 the output is EFI_13; drift, the differencing period, does not
// appear in the column name.
const char *const efi_doc = R"(
    엘더 포스 지수 (Elder's Force Index)

    엘더 포스 지수는 가격과 거래량, 잠재적 반전 및 가격 조정을 사용하여 가격을 움직이는 힘을 측정하고자 하는 지표입니다.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트.
    :param int length: 구간 인수. 디폴트 13.
    :param int drift: 차분기간 인수. 디폴트 1.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.efi(df)
    >>> df2.EFI_13
    0               NaN
    1               NaN
    2               NaN
    3               NaN
    4               NaN
               ...
    241   -6.107105e+08
    242   -5.234661e+08
    243   -1.300376e+08
    244   -1.092925e+09
    245   -1.958232e+09
    Name: EFI_13, Length: 246, dtype: float64
    )";

// The default for columns, CLOSE then VOLUME, is given only here and not in the docstring. Length
// and drift are forwarded as keywords.
const rt::Indicator efi{
    .name = "efi",
    .doc = efi_doc,
    .params = {{"columns", "list[str]", rt::d_list({"CLOSE", "VOLUME"})},
               {"length", "int", rt::d_int(13)},
               {"drift", "int", rt::d_int(1)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"length", "drift"},
};

}  // namespace

// Binds the efi entry into the module _gx25.
OSTREL_MODULE(_gx25, m) { rt::define_indicator(m, efi); }
