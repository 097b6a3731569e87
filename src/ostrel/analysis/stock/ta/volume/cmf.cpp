// cmf: Chaikin money flow over a period.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Docstring for cmf. The default length=20 names the output CMF_20, and the example's last rows
// hold small signed values such as -0.114258.
const char *const cmf_doc = R"(
    Chaikin 자금흐름 (Money Flow) 지표

    특정 기간 동안의 자금흐름 양을 측정하기 위한 지표입니다.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트. 디폴트 ["HIGH", "LOW", "CLOSE", "VOLUME", "OPEN"].
    :param int length: 기간 인수. 디폴트 20.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.cmf(df)
    >>> df2.CMF_20
    0           NaN
    1           NaN
    2           NaN
    3           NaN
    4           NaN
             ...
    241   -0.114258
    242   -0.059516
    243   -0.098678
    244   -0.075811
    245   -0.093834
    Name: CMF_20, Length: 246, dtype: float64
    )";

// Registers cmf with the same five default columns as adosc, HIGH, LOW, CLOSE, VOLUME and OPEN;
// length is its only keyword.
const rt::Indicator cmf{
    .name = "cmf",
    .doc = cmf_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW", "CLOSE", "VOLUME", "OPEN"})},
               {"length", "int", rt::d_int(20)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"length"},
};

}  // namespace

// Binds the cmf entry into the module _gx33.
OSTREL_MODULE(_gx33, m) { rt::define_indicator(m, cmf); }
