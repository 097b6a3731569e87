// bbands: Bollinger Bands around a moving average of one column.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// The return-section formulas can be checked on row 20 of the example. BBM 83020.0 lies midway
// between BBL 80795.050562 and BBU 85244.949438. Also, 100 × (85244.949438 − 80795.050562) /
// 83020.0 = 100 × 4449.898876 / 83020.0 ≈ 5.360032, the BBB shown. The names, such as BBL_5_2.0,
// carry length 5 and std 2.0.
const char *const bbands_doc = R"(
    볼린저밴드(Bollinger Bands)

    볼린저 밴드는 1980년대에 존 볼린저(John Bollinger)가 만든 지표입니다.
    볼린저 밴드는 세 개의 선으로 구성된 밴드로 구성됩니다.
    중앙선은 단순이동평균(SMA)선입니다.
    상한 및 하한 밴드는 중앙선에서 표준편차의 2배의 거리에 있는 위치로 설정됩니다.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param str column: 입력 컬럼의 이름 문자열. 디폴트 "CLOSE".
    :param int length: 이동평균선을 계산할 평균일수. 디폴트 5.
    :param float std: 상하한밴드를 계산할 표준편차의 배수. 디폴트 2.0.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임

      - BBL: 하단(LOWER)밴드
      - BBM: 중앙(MID)선
      - BBU: 상단(UPPER)밴드
      - BBB: Bandwidth = 100 * (UPPER - LOWER) / MID
      - BBP: PERCENT = (close - LOWER) / (UPPER - LOWER)


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.bbands(df)
    >>> print(df2[["BBL_5_2.0", "BBM_5_2.0", "BBU_5_2.0", "BBB_5_2.0", "BBP_5_2.0"]].iloc[20:30])
           BBL_5_2.0  BBM_5_2.0     BBU_5_2.0  BBB_5_2.0  BBP_5_2.0
    20  80795.050562    83020.0  85244.949438   5.360032   0.135947
    21  79569.488492    82600.0  85630.511508   7.337800   0.153524
    22  79176.876905    81740.0  84303.123095   6.271405   0.238600
    23  79633.830915    81420.0  83206.169085   4.387544   0.690352
    24  79733.765185    81020.0  82306.234815   3.175104   0.375606
    25  77877.521229    80380.0  82882.478771   6.226620   0.064432
    26  77249.731196    80040.0  82830.268804   6.972186   0.277799
    27  77210.451300    79980.0  82749.548700   6.925603   0.521664
    28  77702.579034    79640.0  81577.420966   4.865447   0.696137
    29  76402.000801    78900.0  81397.999199   6.332064   0.119696
    )";

// std is typed "float" with default 2.0. bbands is the only descriptor here that sets .module_doc,
// a text separate from bbands_doc that ends in two newlines.
const rt::Indicator bbands{
    .name = "bbands",
    .doc = bbands_doc,
    .params = {{"column", "str", rt::d_str("CLOSE")},
               {"length", "int", rt::d_int(5)},
               {"std", "float", rt::d_float(2.0)}},
    .pattern = rt::Pattern::single_column,
    .keywords = {"length", "std"},
    .module_doc = "볼린저 밴드 지표\n\n",
};

}  // namespace

// Registers bbands on m through rt::define_indicator.
OSTREL_MODULE(_gx42, m) { rt::define_indicator(m, bbands); }
