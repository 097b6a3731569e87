// kvo: the Klinger volume oscillator and its signal line.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Docstring for kvo. In its example, KVOs, the signal over length_sig=13 rows, is NaN at rows 62
// to 65 and first appears at row 66, while KVO already has values at those rows.
const char *const kvo_doc = R"(
    클링거 거래량 오실레이터 (Klinger Volume Oscillator)

    클링거 거래량 오실레이터는 시장의 가격 반전을 예측하기 위해 거래량과 가격을 비교하도록 고안된 지표입니다.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트.
    :param int fast: fast 인수. 디폴트 34.
    :param int long: long 인수. 디폴트 55.
    :param int length_sig: signal 인수. 디폴트 13.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드

    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.kvo(df)
    >>> print(df2[["KVO_34_55_13", "KVOs_34_55_13"]].iloc[62:72])
         KVO_34_55_13  KVOs_34_55_13
    62 -876772.942084            NaN
    63 -420388.773571            NaN
    64 -220527.009600            NaN
    65   93814.291133            NaN
    66  -45358.245224 -480860.901803
    67 -338781.903799 -460563.902088
    68 -502169.954802 -466507.623904
    69 -739025.352285 -505438.727959
    70 -387356.819074 -488569.883833
    71 -488430.427514 -488549.961501
    )";

// Registers kvo. Unlike the other entries, two of its keywords are pairs: slow with long, and
// signal with length_sig. The first name of each pair is not among the params, while fast is
// listed alone.
const rt::Indicator kvo{
    .name = "kvo",
    .doc = kvo_doc,
    .params = {{"columns", "list[str]", rt::d_list({"HIGH", "LOW", "CLOSE", "VOLUME"})},
               {"fast", "int", rt::d_int(34)},
               {"long", "int", rt::d_int(55)},
               {"length_sig", "int", rt::d_int(13)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"fast", {"slow", "long"}, {"signal", "length_sig"}},
};

}  // namespace

// Binds the kvo entry into the module _gx02.
OSTREL_MODULE(_gx02, m) { rt::define_indicator(m, kvo); }
