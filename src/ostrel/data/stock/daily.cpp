// Daily history of stocks and sector indices: one worker body serves every endpoint, reading
// the endpoint's column table from its declaration; the public functions choose the endpoint
// path by market.
#include "runtime.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace nb = nanobind;
namespace rt = ostrel::rt;
using rt::Call;
using rt::Check;

namespace {

// ---- column tables -----------------------------------------------------------------------------

// What a column becomes; turned into the type object at each call, entry by entry (`datetime`
// and `np` are module globals, looked up then).
enum class Type : uint8_t { date, text, int64, float64 };

// One entry of a column table. Each table below lists its entries in the order the frame's columns
// come out, and column_table turns them into (code, name, type object) tuples for call_api.
struct Column {
    const char *code;  // the service's field code
    const char *name;  // output column, in output order
    // Mapped to a type object by column_type on every call, so nothing here has to exist when the
    // module loads.
    Type type;
};

// Table of daily_stock. Every table in this file starts with DATE and SYMBOL; DATE must be present
// because fetch_daily always sends sort_key "DATE". The daily_stock docstring lists these columns
// again, so it has to be edited along with this table.
constexpr Column stock_columns[] = {
    {"F12506", "DATE", Type::date},
    {"F16013", "SYMBOL", Type::text},
    {"F15009", "OPEN", Type::int64},
    {"F15010", "HIGH", Type::int64},
    {"F15011", "LOW", Type::int64},
    {"F15001", "CLOSE", Type::int64},
    {"F15015", "VOLUME", Type::int64},
    {"F15023", "AMOUNT", Type::int64},
    {"F15472", "CHG", Type::int64},
    {"F15004", "CHG_PCT", Type::float64},
    {"F15006", "CHG_TYPE", Type::int64},
    {"F16073", "EX_EVENT", Type::text},
    {"F30704", "OPEN_NOTADJ", Type::int64},
    {"F30705", "HIGH_NOTADJ", Type::int64},
    {"F30706", "LOW_NOTADJ", Type::int64},
    {"F30700", "CLOSE_NOTADJ", Type::int64},
    {"F30701", "CHG_NOTADJ", Type::int64},
    {"F30702", "CHG_PCT_NOTADJ", Type::float64},
    // Text although CHG_TYPE is a number: the service's codes are passed through as sent.
    {"F30703", "CHG_TYPE_NOTADJ", Type::text},
    {"F15028", "MARKETCAP", Type::int64},
    {"F16143", "SHARES", Type::int64},
};

// Table of daily_block_stock: a close and an after-hours price, then volumes split by session.
// Every value column is int64.
constexpr Column block_columns[] = {
    {"F12506", "DATE", Type::date},
    {"F16013", "SYMBOL", Type::text},
    {"F15001", "CLOSE", Type::int64},
    {"F30712", "POSTHOUR_PRICE", Type::int64},
    {"F15015", "VOLUME", Type::int64},
    {"F33371", "PREHOUR_SUM", Type::int64},
    {"F33372", "REGULAR_SUM", Type::int64},
    {"F33373", "POSTHOUR_SUM", Type::int64},
    {"F30600", "PREHOUR_CLOSING", Type::int64},
    {"F15292", "REGULAR", Type::int64},
    {"F15041", "POSTHOUR_CLOSING", Type::int64},
    {"F30718", "POSTHOUR_SINGLE", Type::int64},
    {"F30601", "PREHOUR_BLOCK", Type::int64},
    {"F30696", "REGULAR_BLOCK", Type::int64},
    {"F15085", "POSTHOUR_BLOCK", Type::int64},
};

// SHORT_RATIO is the only float column here; SHORT_AVG_PRICE stays a whole number like the other
// money values.
constexpr Column short_columns[] = {
    {"F12506", "DATE", Type::date},
    {"F16013", "SYMBOL", Type::text},
    {"F15015", "VOLUME", Type::int64},
    {"F15023", "AMOUNT", Type::int64},
    {"F33094", "SHORT_VOLUME", Type::int64},
    {"F33095", "SHORT_AMOUNT", Type::int64},
    {"F19296", "SHORT_VOLUME_ACC", Type::int64},
    {"F19297", "SHORT_AMOUNT_ACC", Type::int64},
    {"F19298", "SHORT_RATIO", Type::float64},
    {"F33291", "SHORT_AVG_PRICE", Type::int64},
};

// Every value column here is int64, so building this table never asks np for float64.
constexpr Column lend_columns[] = {
    {"F12506", "DATE", Type::date},
    {"F16013", "SYMBOL", Type::text},
    {"F34929", "LEND_VOLUME_NEW", Type::int64},
    {"F34930", "LEND_VOLUME_REPAY", Type::int64},
    {"F14214", "LEND_VOLUME_CHG", Type::int64},
    {"F31813", "LEND_VOLUME_PREV", Type::int64},
    {"F14212", "LEND_VOLUME_ACC", Type::int64},
    // A whole number, unlike the ratios of the short-sale and margin frames.
    {"F14216", "LEND_RATIO", Type::int64},
    {"F14213", "LEND_AMOUNT_ACC", Type::int64},
    {"F14215", "LEND_AMOUNT_CHG", Type::int64},
};

// Margin loans to buyers, then the same ten columns for stock loans to short sellers. The
// unsuffixed volumes and amounts are day-on-day changes; _NEW, _REPAY and _RATIO report the
// previous trading day.
constexpr Column margin_columns[] = {
    {"F12506", "DATE", Type::date},
    {"F16013", "SYMBOL", Type::text},
    {"F34529", "MARGIN_VOLUME_NEW", Type::int64},
    {"F34530", "MARGIN_AMOUNT_NEW", Type::int64},
    {"F34531", "MARGIN_VOLUME_REPAY", Type::int64},
    {"F34532", "MARGIN_AMOUNT_REPAY", Type::int64},
    {"F14218", "MARGIN_VOLUME", Type::int64},
    {"F14219", "MARGIN_AMOUNT", Type::int64},
    {"F14090", "MARGIN_VOLUME_ACC", Type::int64},
    {"F14076", "MARGIN_AMOUNT_ACC", Type::int64},
    {"F34533", "MARGIN_VOLUME_RATIO", Type::float64},
    {"F34534", "MARGIN_RATIO", Type::float64},
    {"F34523", "MARGIN_SHORT_VOLUME_NEW", Type::int64},
    {"F34524", "MARGIN_SHORT_AMOUNT_NEW", Type::int64},
    {"F34525", "MARGIN_SHORT_VOLUME_REPAY", Type::int64},
    {"F34526", "MARGIN_SHORT_AMOUNT_REPAY", Type::int64},
    {"F14221", "MARGIN_SHORT_VOLUME", Type::int64},
    {"F14222", "MARGIN_SHORT_AMOUNT", Type::int64},
    {"F14081", "MARGIN_SHORT_VOLUME_ACC", Type::int64},
    {"F14077", "MARGIN_SHORT_AMOUNT_ACC", Type::int64},
    {"F34527", "MARGIN_SHORT_VOLUME_RATIO", Type::float64},
    {"F34528", "MARGIN_SHORT_RATIO", Type::float64},
};

// Index values keep their fractions; counts and money values stay whole.
constexpr Column index_columns[] = {
    {"F12506", "DATE", Type::date},
    {"F16013", "SYMBOL", Type::text},
    {"F15009", "OPEN", Type::float64},
    {"F15010", "HIGH", Type::float64},
    {"F15011", "LOW", Type::float64},
    {"F15001", "CLOSE", Type::float64},
    {"F15015", "VOLUME", Type::int64},
    {"F15023", "AMOUNT", Type::int64},
    {"F15472", "CHG", Type::float64},
    {"F15004", "CHG_PCT", Type::float64},
    {"F15006", "CHG_TYPE", Type::int64},
    {"F15028", "MARKETCAP", Type::int64},
    {"F16143", "SHARES", Type::int64},
    {"F06023", "FOREIGN_RATIO", Type::float64},
    {"F30812", "FLOAT_MARKETCAP", Type::int64},
    {"F18417", "FLOAT_SHARES", Type::int64},
    {"F33094", "SHORT_VOLUME", Type::int64},
    {"F33095", "SHORT_AMOUNT", Type::int64},
};

// ---- endpoints -----------------------------------------------------------------------------------

// The two market names, in the order every pair below is written.
constexpr const char *markets[2] = {"유가증권", "코스닥"};

// Which of `markets` a value names, by plain equality (no trimming, no case folding); -1 for none.
int market_of(nb::handle value) {
    // The index found here is also the index into every two-entry array keyed by market:
    // Endpoint::paths and index_functions.
    for (int i = 0; i < 2; ++i)
        if (value.equal(nb::str(markets[i]))) return i;
    // Callers get -1 and raise their own error; for example "KOSPI" and " 코스닥" (with a leading
    // space) both give -1.
    return -1;
}

// One endpoint for the pair of markets: the worker that requests it, one path per market and one
// column table shared by both.
struct Endpoint {
    const char *worker;  // private worker, looked up at call time
    // paths[0] is the 유가증권 path and paths[1] the 코스닥 path, following markets, because market_of's
    // result indexes this array directly.
    const char *paths[2];
    // Each span views one of the constexpr arrays above, which have static storage, so the
    // Endpoint stays valid as long as the module.
    std::span<const Column> columns;
};

// ---- bodies --------------------------------------------------------------------------------------

enum { W_URL, W_SYMBOL, W_START, W_END };

// The type object of one entry. Read per entry, in table order, as a written-out table would:
// a table without float columns never asks `np` for float64, and a missing `datetime` is
// reported before a missing `np`.
nb::object column_type(Call &c, Type type) {
    // The module global datetime is the class imported from the datetime module, so a DATE column
    // is typed by the class itself.
    if (type == Type::date) return c.global("datetime");
    // Text columns are named by the string "string", not by a type object.
    if (type == Type::text) return nb::str("string");
    // Only int64 and float64 reach this line; a Type that is neither date, text nor int64 becomes
    // float64.
    return c.global("np").attr(type == Type::int64 ? "int64" : "float64");
}

// A new column table, as format_columns takes it: a list of (field code, column, type).
nb::list column_table(Call &c, std::span<const Column> columns) {
    // A new list on each call, so no call shares its table with another.
    nb::list table;
    for (const Column &col : columns)
        table.append(nb::make_tuple(nb::str(col.code), nb::str(col.name), column_type(c, col.type)));
    // Each tuple is (code, name, type), the order in which the tables above declare them.
    return table;
}

// The worker of every endpoint: the span's two days, then one request shaped by the table.
nb::object fetch_daily(Call &c) {
    // c.data() is the Endpoint given to this worker in the module body: an entry of
    // stock_functions or index_endpoint. Both are namespace-scope objects.
    const auto &endpoint = *static_cast<const Endpoint *>(c.data());
    // Either date argument may be None, the declared default; _date2dt_startend turns the pair
    // into a start and an end, and the result is split into exactly two values.
    auto days = rt::unpack(c.global("_date2dt_startend")(c.arg(W_START), c.arg(W_END)), 2);
    nb::dict payload;
    // The symbol is sent as given; it was only checked to be a str.
    payload["jcode"] = c.arg(W_SYMBOL);
    // The service takes a day as eight digits, e.g. 2022-01-01 is sent as "20220101".
    payload["sdate"] = days[0].attr("strftime")("%Y%m%d");
    payload["edate"] = days[1].attr("strftime")("%Y%m%d");
    // Built after the payload, so a bad date fails before the datetime or np globals are looked
    // up.
    nb::list table = column_table(c, endpoint.columns);
    // The url is the worker's first argument, so one worker body serves both markets' paths; rows
    // come back sorted by DATE.
    return c.global("call_api")(c.arg(W_URL), payload, nb::arg("column_info") = table, nb::arg("sort_key") = "DATE");
}

// Argument positions of the public functions, matching public_params: symbol, start_date,
// end_date.
enum { S_SYMBOL, S_START, S_END };

// A stock function: the endpoint path of the stock's market; no request for any other answer.
nb::object stock_by_market(Call &c) {
    // This is the same Endpoint object that the paired worker receives.
    const auto &endpoint = *static_cast<const Endpoint *>(c.data());
    nb::handle symbol = c.arg(S_SYMBOL);
    // get_stock_market answers with the symbol's market; any answer other than the two names in
    // markets ends in the ValueError below, and no request is made.
    const int market = market_of(c.global("get_stock_market")(symbol));
    // The worker is called through its module-level name, so its declared checks apply again. The
    // dates pass on unchanged: for example, daily_stock("005930") with a 유가증권 answer calls
    // _daily_stock("/stock/m001/hist_info", "005930", None, None).
    if (market >= 0) return c.global(endpoint.worker)(endpoint.paths[market], symbol, c.arg(S_START), c.arg(S_END));
    // The message quotes the symbol as it was passed, e.g. symbol="XYZ".
    rt::raise_with(PyExc_ValueError, nb::str("symbol=\"{}\" : 알 수 없는 종목코드입니다").format(symbol));
}

// Binds the one index endpoint to a market; market is 0 or 1 and indexes endpoint->paths.
struct IndexOfMarket {
    const Endpoint *endpoint;
    int market;
};

// An index function bound to one market's endpoint.
nb::object index_of_market(Call &c) {
    // c.data() is kospi_index or kosdaq_index, as the module body registers them.
    const auto &bound = *static_cast<const IndexOfMarket *>(c.data());
    const Endpoint &endpoint = *bound.endpoint;
    // The market is fixed by the binding, so there is neither a lookup nor a check here. The
    // symbol and dates go on unchanged to _daily_index.
    return c.global(endpoint.worker)(endpoint.paths[bound.market], c.arg(S_SYMBOL), c.arg(S_START), c.arg(S_END));
}

// Argument positions of daily_index, the one public function that takes the market first.
enum { I_MARKET, I_SYMBOL, I_START, I_END };

// The public index function of each market, in the order of `markets`.
constexpr const char *index_functions[2] = {"daily_kospi_index", "daily_kosdaq_index"};

// Goes through the public per-market function by name, so daily_index("유가증권", ...) behaves exactly
// as daily_kospi_index(...) does.
nb::object index_by_market(Call &c) {
    const int market = market_of(c.arg(I_MARKET));
    if (market >= 0) return c.global(index_functions[market])(c.arg(I_SYMBOL), c.arg(I_START), c.arg(I_END));
    // Any value other than the two names raises, with the value quoted as passed.
    rt::raise_with(PyExc_ValueError, nb::str("market=\"{}\" : market 인수는 \"유가증권\" 또는 \"코스닥\"이어야 합니다.")
                                         .format(c.arg(I_MARKET)));
}

// ---- declarations --------------------------------------------------------------------------------

rt::Param date_param(const char *name) { return {name, "DATE_IN", Check::any, rt::d_none()}; }

// Built again for each def. url and symbol are checked as str; the dates accept any value and
// default to None.
std::vector<rt::Param> worker_params() {
    return {{"url", "str", Check::str}, {"symbol", "str", Check::str}, date_param("start_date"), date_param("end_date")};
}

// The worker's parameters without url: the public functions choose the path themselves.
std::vector<rt::Param> public_params() {
    return {{"symbol", "str", Check::str}, date_param("start_date"), date_param("end_date")};
}

// Hand-written copy of stock_columns' names and types; the two have to change together.
const char *const daily_stock_doc = R"(
    종목의 일별 주가 정보를 반환합니다.

    API: /stock/m001/hist_info (유가증권), /stock/m003/hist_info (코스닥)

    :param str symbol: 종목 단축코드. 예) "005930"
    :param DATE_IN start_date: 시작일. 생략하면 종료일의 1년 전
    :param DATE_IN end_date: 종료일. 생략하면 호출한 날
    :return pd.DataFrame: 날짜 오름차순의 일별 주가

    컬럼:
        - DATE: 날짜 (datetime64[ns])
        - SYMBOL: 단축코드 (string)
        - OPEN: 시가(수정주가) (int64)
        - HIGH: 고가(수정주가) (int64)
        - LOW: 저가(수정주가) (int64)
        - CLOSE: 종가(수정주가) (int64)
        - VOLUME: 거래량 (int64)
        - AMOUNT: 거래대금 (int64)
        - CHG: 등락(수정주가) (int64)
        - CHG_PCT: 등락률(수정주가) (float64)
        - CHG_TYPE: 등락구분(수정주가) (int64)
        - EX_EVENT: 락구분 (string)
        - OPEN_NOTADJ: 시가(실제가) (int64)
        - HIGH_NOTADJ: 고가(실제가) (int64)
        - LOW_NOTADJ: 저가(실제가) (int64)
        - CLOSE_NOTADJ: 종가(실제가) (int64)
        - CHG_NOTADJ: 등락(실제가) (int64)
        - CHG_PCT_NOTADJ: 등락률(실제가) (float64)
        - CHG_TYPE_NOTADJ: 등락구분(실제가) (string)
        - MARKETCAP: 시가총액 (int64)
        - SHARES: 상장주식수 (int64)

    등락구분(CHG_TYPE):
        - 1: 상한
        - 2: 상승
        - 3: 보합
        - 4: 하한
        - 5: 하락
        - 6: 기세상한
        - 7: 기세상승
        - 8: 기세하한
        - 9: 기세하락

    락구분(EX_EVENT):
        - "00": 해당사항없음
        - "01": 권리락
        - "02": 배당락
        - "03": 분배락
        - "04": 권배락
        - "05": 중간배당락
        - "06": 권리중간배당락
        - "07": 권리분기배당락
        - "99": 기타

    사용 예::

        import ostrel as osl
        df = osl.daily_stock("005930", "20220101", "20221231")
    )";

// Lists block_columns in the same order and has to change with it.
const char *const daily_block_stock_doc = R"(
    종목의 일별 시간외·대량매매 거래 정보를 반환합니다.

    API: /stock/m001/mass_hist_info (유가증권), /stock/m003/mass_hist_info (코스닥)

    :param str symbol: 종목 단축코드. 예) "005930"
    :param DATE_IN start_date: 시작일. 생략하면 종료일의 1년 전
    :param DATE_IN end_date: 종료일. 생략하면 호출한 날
    :return pd.DataFrame: 날짜 오름차순의 일별 대량매매 정보

    컬럼:
        - DATE: 날짜 (datetime64[ns])
        - SYMBOL: 단축코드 (string)
        - CLOSE: 종가 (int64)
        - POSTHOUR_PRICE: 시간외단일가 (int64)
        - VOLUME: 총거래량 (int64)
        - PREHOUR_SUM: 장전 시간외 총거래량 (int64)
        - REGULAR_SUM: 정규장 총거래량 (int64)
        - POSTHOUR_SUM: 장마감 시간외 총거래량 (int64)
        - PREHOUR_CLOSING: 장전 시간외 종가 거래량(08:30~08:40) (int64)
        - REGULAR: 정규장 거래량(09:00~15:30) (int64)
        - POSTHOUR_CLOSING: 장마감 종가 거래량(15:40~16:00) (int64)
        - POSTHOUR_SINGLE: 장마감 단일가 거래량(16:00~18:00) (int64)
        - PREHOUR_BLOCK: 장전 시간외 대량매매 거래량(08:00~09:00) (int64)
        - REGULAR_BLOCK: 정규장 대량매매 거래량(09:00~15:30) (int64)
        - POSTHOUR_BLOCK: 장마감 시간외 대량매매 거래량(15:40~18:00) (int64)

    사용 예::

        import ostrel as osl
        df = osl.daily_block_stock("005930", "2023-01-01", "2023-01-31")
    )";

// Lists short_columns and has to change with it.
const char *const daily_short_stock_doc = R"(
    종목의 일별 공매도 정보를 반환합니다.

    API: /stock/m001/short_hist_info (유가증권), /stock/m003/short_hist_info (코스닥)

    :param str symbol: 종목 단축코드. 예) "005930"
    :param DATE_IN start_date: 시작일. 생략하면 종료일의 1년 전
    :param DATE_IN end_date: 종료일. 생략하면 호출한 날
    :return pd.DataFrame: 날짜 오름차순의 일별 공매도 정보

    컬럼:
        - DATE: 날짜 (datetime64[ns])
        - SYMBOL: 단축코드 (string)
        - VOLUME: 거래량 (int64)
        - AMOUNT: 거래대금 (int64)
        - SHORT_VOLUME: 공매도 거래량 (int64)
        - SHORT_AMOUNT: 공매도 거래대금 (int64)
        - SHORT_VOLUME_ACC: 공매도 잔고수량 (int64)
        - SHORT_AMOUNT_ACC: 공매도 잔고금액 (int64)
        - SHORT_RATIO: 공매도 잔고비중 (float64)
        - SHORT_AVG_PRICE: 공매도 단순평균단가 (int64)

    사용 예::

        import ostrel as osl
        df = osl.daily_short_stock("005930", "2023-01-01", "2023-01-31")
    )";

// Lists lend_columns, including the int64 LEND_RATIO, and has to change with it.
const char *const daily_lend_stock_doc = R"(
    종목의 일별 대차거래 정보를 반환합니다.

    API: /stock/m001/loan_hist_info (유가증권), /stock/m003/loan_hist_info (코스닥)

    :param str symbol: 종목 단축코드. 예) "005930"
    :param DATE_IN start_date: 시작일. 생략하면 종료일의 1년 전
    :param DATE_IN end_date: 종료일. 생략하면 호출한 날
    :return pd.DataFrame: 날짜 오름차순의 일별 대차거래 정보

    컬럼:
        - DATE: 날짜 (datetime64[ns])
        - SYMBOL: 단축코드 (string)
        - LEND_VOLUME_NEW: 대차 금일 신규 거래량 (int64)
        - LEND_VOLUME_REPAY: 대차 금일 상환 거래량 (int64)
        - LEND_VOLUME_CHG: 대차 잔고량 전일대비 (int64)
        - LEND_VOLUME_PREV: 전일 대차 잔고량 (int64)
        - LEND_VOLUME_ACC: 대차 잔고량 (int64)
        - LEND_RATIO: 대차잔고비율 (int64)
        - LEND_AMOUNT_ACC: 대차 잔고금액 (int64)
        - LEND_AMOUNT_CHG: 대차 잔고금액 전일대비 (int64)

    사용 예::

        import ostrel as osl
        df = osl.daily_lend_stock("005930", "2023-01-01", "2023-01-31")
    )";

// Lists margin_columns and has to change with it.
const char *const daily_margin_stock_doc = R"(
    종목의 일별 신용거래(신용융자, 대주) 정보를 반환합니다.

    API: /stock/m001/credit_hist_info (유가증권), /stock/m003/credit_hist_info (코스닥)

    :param str symbol: 종목 단축코드. 예) "005930"
    :param DATE_IN start_date: 시작일. 생략하면 종료일의 1년 전
    :param DATE_IN end_date: 종료일. 생략하면 호출한 날
    :return pd.DataFrame: 날짜 오름차순의 일별 신용거래 정보

    컬럼:
        - DATE: 날짜 (datetime64[ns])
        - SYMBOL: 단축코드 (string)
        - MARGIN_VOLUME_NEW: 전일 신용융자 신규수량 (int64)
        - MARGIN_AMOUNT_NEW: 전일 신용융자 신규금액 (int64)
        - MARGIN_VOLUME_REPAY: 전일 신용융자 상환수량 (int64)
        - MARGIN_AMOUNT_REPAY: 전일 신용융자 상환금액 (int64)
        - MARGIN_VOLUME: 신용융자 잔고수량 전일대비 (int64)
        - MARGIN_AMOUNT: 신용융자 잔고금액 전일대비 (int64)
        - MARGIN_VOLUME_ACC: 신용융자 잔고수량 (int64)
        - MARGIN_AMOUNT_ACC: 신용융자 잔고금액 (int64)
        - MARGIN_VOLUME_RATIO: 전일 신용융자 공여율 (float64)
        - MARGIN_RATIO: 전일 신용융자 잔고율 (float64)
        - MARGIN_SHORT_VOLUME_NEW: 전일 대주 신규수량 (int64)
        - MARGIN_SHORT_AMOUNT_NEW: 전일 대주 신규금액 (int64)
        - MARGIN_SHORT_VOLUME_REPAY: 전일 대주 상환수량 (int64)
        - MARGIN_SHORT_AMOUNT_REPAY: 전일 대주 상환금액 (int64)
        - MARGIN_SHORT_VOLUME: 대주 잔고수량 전일대비 (int64)
        - MARGIN_SHORT_AMOUNT: 대주 잔고금액 전일대비 (int64)
        - MARGIN_SHORT_VOLUME_ACC: 대주 잔고수량 (int64)
        - MARGIN_SHORT_AMOUNT_ACC: 대주 잔고금액 (int64)
        - MARGIN_SHORT_VOLUME_RATIO: 전일 대주 공여율 (float64)
        - MARGIN_SHORT_RATIO: 전일 대주 잔고율 (float64)

    사용 예::

        import ostrel as osl
        df = osl.daily_margin_stock("005930", "2023-01-01", "2023-01-31")
    )";

// A public stock function and its worker.
struct StockFunction {
    // The public name, as listed in the module's __all__.
    const char *name;
    const char *doc;
    // Docstring of the private worker, which points readers to the public function.
    const char *worker_doc;
    // Given by address to both the worker and the public function.
    Endpoint endpoint;
};

// Each entry registers two functions in the module body, the worker under endpoint.worker and the
// public function under name. Static storage keeps each &endpoint valid for as long as the module
// lives.
const StockFunction stock_functions[] = {
    {"daily_stock", daily_stock_doc, R"(
    종목의 일별 주가 정보를 반환합니다.

    인수와 결과 컬럼은 daily_stock 을 참고하세요. url 은 API 엔드포인트 경로입니다.
    )",
     {"_daily_stock", {"/stock/m001/hist_info", "/stock/m003/hist_info"}, stock_columns}},
    {"daily_block_stock", daily_block_stock_doc, R"(
    종목의 일별 시간외·대량매매 거래 정보를 반환합니다.

    인수와 결과 컬럼은 daily_block_stock 을 참고하세요. url 은 API 엔드포인트 경로입니다.
    )",
     {"_daily_block_stock", {"/stock/m001/mass_hist_info", "/stock/m003/mass_hist_info"}, block_columns}},
    {"daily_short_stock", daily_short_stock_doc, R"(
    종목의 일별 공매도 정보를 반환합니다.

    인수와 결과 컬럼은 daily_short_stock 을 참고하세요. url 은 API 엔드포인트 경로입니다.
    )",
     {"_daily_short_stock", {"/stock/m001/short_hist_info", "/stock/m003/short_hist_info"}, short_columns}},
    {"daily_lend_stock", daily_lend_stock_doc, R"(
    종목의 일별 대차거래 정보를 반환합니다.

    인수와 결과 컬럼은 daily_lend_stock 을 참고하세요. url 은 API 엔드포인트 경로입니다.
    )",
     {"_daily_lend_stock", {"/stock/m001/loan_hist_info", "/stock/m003/loan_hist_info"}, lend_columns}},
    {"daily_margin_stock", daily_margin_stock_doc, R"(
    종목의 일별 신용거래(신용융자, 대주) 정보를 반환합니다.

    인수와 결과 컬럼은 daily_margin_stock 을 참고하세요. url 은 API 엔드포인트 경로입니다.
    )",
     {"_daily_margin_stock", {"/stock/m001/credit_hist_info", "/stock/m003/credit_hist_info"}, margin_columns}},
};

// The three public index docstrings share their parameters, columns and code table.
const char *const index_params_doc = R"(
    :param str symbol: 업종코드. 예) "1"
    :param DATE_IN start_date: 시작일. 생략하면 종료일의 1년 전
    :param DATE_IN end_date: 종료일. 생략하면 호출한 날
    :return pd.DataFrame: 날짜 오름차순의 업종지수 일별 정보
)";

// Hand-written copy of index_columns' names and types; the two have to change together.
const char *const index_columns_doc = R"(
    컬럼:
        - DATE: 날짜 (datetime64[ns])
        - SYMBOL: 단축코드 (string)
        - OPEN: 시가 (float64)
        - HIGH: 고가 (float64)
        - LOW: 저가 (float64)
        - CLOSE: 현재가 (float64)
        - VOLUME: 거래량 (int64)
        - AMOUNT: 거래대금 (int64)
        - CHG: 등락 (float64)
        - CHG_PCT: 등락률 (float64)
        - CHG_TYPE: 등락구분 (int64)
        - MARKETCAP: 시가총액 (int64)
        - SHARES: 상장주식수 (int64)
        - FOREIGN_RATIO: 당일외국인보유율 (float64)
        - FLOAT_MARKETCAP: 유동시가총액 (int64)
        - FLOAT_SHARES: 유동주식수 (int64)
        - SHORT_VOLUME: 공매도거래수량 (int64)
        - SHORT_AMOUNT: 공매도거래대금 (int64)

    등락구분(CHG_TYPE):
        - 1: 상한
        - 2: 상승
        - 3: 보합
        - 4: 하한
        - 5: 하락
        - 6: 기세상한
        - 7: 기세상승
        - 8: 기세하한
        - 9: 기세하락
)";

// Each public index docstring: its own head and example around the shared middle.
std::string index_doc(const char *head, const char *example) {
    // Joined as head, parameters, columns, example. daily_index_head ends on its market line with
    // no newline, and index_params_doc's opening newline continues the parameter list.
    return std::string(head) + index_params_doc + index_columns_doc + example;
}

// Docstring of _daily_index, which all three public index functions reach.
const char *const daily_index_worker_doc = R"(
    업종지수의 일별 정보를 반환합니다.

    인수와 결과 컬럼은 daily_index 를 참고하세요. url 은 API 엔드포인트 경로입니다.
    )";

// Holds no parameters of its own; index_params_doc follows it directly.
const char *const daily_kospi_index_head = R"(
    유가증권시장 업종지수의 일별 정보를 반환합니다.

    API: /stock/m002/hist_info
)";

const char *const daily_kospi_index_example = R"(
    사용 예::

        import ostrel as osl
        df = osl.daily_kospi_index("1", "20220101", "20221231")
    )";

// Same shape as the 유가증권 head, with the 코스닥 path.
const char *const daily_kosdaq_index_head = R"(
    코스닥시장 업종지수의 일별 정보를 반환합니다.

    API: /stock/m004/hist_info
)";

const char *const daily_kosdaq_index_example = R"(
    사용 예::

        import ostrel as osl
        df = osl.daily_kosdaq_index("1", "20220101", "20221231")
    )";

// Ends right after the market parameter, with no newline, so that the shared parameter lines
// follow as the next lines of the same list.
const char *const daily_index_head = R"(
    시장을 골라 업종지수의 일별 정보를 반환합니다.

    API: /stock/m002/hist_info (유가증권), /stock/m004/hist_info (코스닥)

    :param str market: 시장. "유가증권" 또는 "코스닥")";

const char *const daily_index_example = R"(
    사용 예::

        import ostrel as osl
        df = osl.daily_index("유가증권", "1", "20220101", "20221231")
    )";

// Both index paths share a worker, _daily_index, and the one float-priced index_columns table.
const Endpoint index_endpoint = {"_daily_index", {"/stock/m002/hist_info", "/stock/m004/hist_info"}, index_columns};

// 0 and 1 follow the order of markets, so they pick /stock/m002/hist_info and
// /stock/m004/hist_info respectively.
const IndexOfMarket kospi_index = {&index_endpoint, 0};
const IndexOfMarket kosdaq_index = {&index_endpoint, 1};

}  // namespace

OSTREL_MODULE(daily, m) {
    m.doc("ostrel.data.stock.daily 모듈은 주식 및 지수의 종목별 일간 정보를 제공합니다.");
    m.set("__module_order__", nb::int_(4));
    m.all({"daily_stock", "daily_block_stock", "daily_short_stock", "daily_lend_stock", "daily_margin_stock",
           "daily_index", "daily_kospi_index", "daily_kosdaq_index"});

    // Every name imported here is read by the bodies at call time through c.global: datetime and
    // np in column_type, _date2dt_startend and call_api in fetch_daily, get_stock_market in
    // stock_by_market.
    m.from_import("datetime", {"datetime"});
    m.import_as("numpy", "np");
    m.import_as("pandas", "pd");
    m.from_import("ostrel._utils", {"_date2dt_startend"});
    m.from_import("ostrel.data._core_", {"call_api"});
    m.from_import("ostrel.data.stock.symbol", {"get_stock_market"});
    m.from_import("ostrel.types", {"DATE_IN"});

    // Each worker is registered before its public function; the public body finds the worker by
    // name only when it is called.
    for (const StockFunction &f : stock_functions) {
        // The worker and the public function receive the same Endpoint address, so both see the
        // same paths and table.
        m.def({f.endpoint.worker, f.worker_doc, worker_params(), "pd.DataFrame", fetch_daily, &f.endpoint});
        m.def({f.name, f.doc, public_params(), "pd.DataFrame", stock_by_market, &f.endpoint});
    }

    // A single worker serves both index markets; only the url it receives differs.
    m.def({index_endpoint.worker, daily_index_worker_doc, worker_params(), "pd.DataFrame", fetch_daily,
           &index_endpoint});
    // These docstrings are std::string locals that end with the module body, while m.def receives
    // only c_str(). Whatever def keeps of the text therefore has to be a copy.
    const std::string kospi_doc = index_doc(daily_kospi_index_head, daily_kospi_index_example);
    m.def({index_functions[0], kospi_doc.c_str(), public_params(), "pd.DataFrame", index_of_market, &kospi_index});
    const std::string kosdaq_doc = index_doc(daily_kosdaq_index_head, daily_kosdaq_index_example);
    m.def({index_functions[1], kosdaq_doc.c_str(), public_params(), "pd.DataFrame", index_of_market, &kosdaq_index});
    const std::string index_by_market_doc = index_doc(daily_index_head, daily_index_example);
    // Registered without data: index_by_market needs no Endpoint because it routes through the
    // per-market functions.
    m.def({"daily_index", index_by_market_doc.c_str(),
           {{"market", "str", Check::str}, {"symbol", "str", Check::str}, date_param("start_date"),
            date_param("end_date")},
           "pd.DataFrame", index_by_market});
}
