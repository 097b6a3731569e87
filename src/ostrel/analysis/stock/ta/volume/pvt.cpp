// pvt: the price-volume trend.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Docstring for pvt, which, like pvol, takes only the column list.
const char *const pvt_doc = R"(
    가격-거래량 추세 (Price-Volume Trend) 지표

    가격-거래량 추세 지표는 거래량에 따른 변화율과 누적값을 활용하여 자금 흐름을 계산하는 지표입니다.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> from ostrel.data import daily_stock
    >>> from ostrel.analysis.stock.ta import *
    >>> df = daily_stock("005930")
    )";

// Registers pvt over CLOSE and VOLUME. The keywords member is left out, so it keeps the Indicator
// type's default.
const rt::Indicator pvt{
    .name = "pvt",
    .doc = pvt_doc,
    .params = {{"columns", "list[str]", rt::d_list({"CLOSE", "VOLUME"})}},
    .pattern = rt::Pattern::column_list,
};

}  // namespace

// Binds the pvt entry into the module _gx48.
OSTREL_MODULE(_gx48, m) { rt::define_indicator(m, pvt); }
