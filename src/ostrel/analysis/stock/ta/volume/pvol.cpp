// pvol: the product of price and volume.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Docstring for pvol, which takes only the column list and no numeric options.
const char *const pvol_doc = R"(
    가격-거래량 곱 지표 (Price-Volume)

    가격과 거래량의 곱을 계산하는 지표

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.pvol(df)
    >>> df2.PVOL
    )";

// Registers pvol with CLOSE and VOLUME as its only parameter. No keywords member is given, so that
// field keeps the Indicator type's default.
const rt::Indicator pvol{
    .name = "pvol",
    .doc = pvol_doc,
    .params = {{"columns", "list[str]", rt::d_list({"CLOSE", "VOLUME"})}},
    .pattern = rt::Pattern::column_list,
};

}  // namespace

// Binds the pvol entry into the module _gx47.
OSTREL_MODULE(_gx47, m) { rt::define_indicator(m, pvol); }
