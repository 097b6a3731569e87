// pvi: the positive volume index.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

const char *const pvi_doc = R"(
    양수 거래량 지수 (Positive Volume Index)

    양수 거래량 지수는 거래량의 증가를 기반으로 가격 변동에 대한 신호를 제공하는 기술적 지표입니다

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트.
    :param int length: length 인수. 디폴트 13.
    :param int initial: initial 인수. 디폴트 1000.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.pvi(df)
    >>> df2.PVI_13
    0      1000.000000
    1      1000.000000
    2      1000.000000
    3      1000.000000
    4      1000.000000
              ...
    241    1033.173236
    242    1033.173236
    243    1029.065406
    244    1029.065406
    245    1025.745352
    Name: PVI_13, Length: 246, dtype: float64
    )";

// Registers pvi over CLOSE and VOLUME, with length and initial as keywords. Initial is an int here
// even though the example prints it as a float.
const rt::Indicator pvi{
    .name = "pvi",
    .doc = pvi_doc,
    .params = {{"columns", "list[str]", rt::d_list({"CLOSE", "VOLUME"})},
               {"length", "int", rt::d_int(13)},
               {"initial", "int", rt::d_int(1000)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"length", "initial"},
};

}  // namespace

// Binds the pvi entry into the module _gx14.
OSTREL_MODULE(_gx14, m) { rt::define_indicator(m, pvi); }
