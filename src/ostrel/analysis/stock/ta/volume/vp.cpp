// vp: the volume profile of `width` price ranges.
#include "runtime.hpp"

namespace rt = ostrel::rt;

namespace {

// Docstring for vp. In its example the profile fills only the leading rows, one per price range,
// and later rows are NaN, so result rows do not line up with input dates. The volume split adds
// up: row 0 has 146835087 + 132583710 = 279418797 total.
const char *const vp_doc = R"(
    거래량 분포 (Volume Profile)

    가격이 상승한 날과 하락한 날의 거래량 총합을 구하는 지표입니다.

    :param pd.DataFrame df: 가격 데이터를 포함한 pandas 데이터프레임
    :param list[str] columns: 입력 컬럼들의 이름 문자열 리스트.
    :param int width: 가격 구간의 단위. 디폴트 10.
    :param bool inplace: inplace=True 이면 입력 데이터프레임을 복사하지 않고 계산에 사용.
      결과는 언제나 새 데이터프레임으로 반환. 디폴트는 False.
    :return pd.DataFrame: 계산된 데이터 컬럼이 포함된 pandas 데이터프레임


    ##### 예제 코드
    >>> import ostrel as osl
    >>> df = osl.daily_stock("005930", "20220101", "20221231")
    >>> df2 = osl.vp(df)
    >>> vp_columns = ["mean_CLOSE", "high_CLOSE", "pos_VOLUME", "neg_VOLUME", "total_VOLUME"]
    >>> print(df2[vp_columns].head())
       mean_CLOSE  high_CLOSE   pos_VOLUME   neg_VOLUME  total_VOLUME
    0     81312.0     85500.0  146835087.0  132583710.0   279418797.0
    1     81204.0     85000.0  175802071.0  187763386.0   363565457.0
    2     82060.0     85100.0  162840805.0  123327072.0   286167877.0
    3     92156.0     96700.0  138686199.0  183658028.0   322344227.0
    4     95760.0    100500.0  155844397.0  167783565.0   323627962.0
    >>> print(df2[vp_columns].tail())
         mean_CLOSE  high_CLOSE  pos_VOLUME  neg_VOLUME  total_VOLUME
    241         NaN         NaN         NaN         NaN           NaN
    242         NaN         NaN         NaN         NaN           NaN
    243         NaN         NaN         NaN         NaN           NaN
    244         NaN         NaN         NaN         NaN           NaN
    245         NaN         NaN         NaN         NaN           NaN
    )";

// Registers vp over CLOSE and VOLUME, with width, the size of the price range, as its only
// keyword.
const rt::Indicator vp{
    .name = "vp",
    .doc = vp_doc,
    .params = {{"columns", "list[str]", rt::d_list({"CLOSE", "VOLUME"})},
               {"width", "int", rt::d_int(10)}},
    .pattern = rt::Pattern::column_list,
    .keywords = {"width"},
};

}  // namespace

// Binds the vp entry into the module _gx27.
OSTREL_MODULE(_gx27, m) { rt::define_indicator(m, vp); }
