// Same-day market data of stocks and sector indices: the order book, tick trades, and 10-second
// and 1-minute bars. Private workers post one request to the path they are given; public
// functions check their arguments and choose that path by market.
#include "runtime.hpp"

#include <span>
#include <string>

namespace nb = nanobind;
namespace rt = ostrel::rt;
using rt::Call;
using rt::Check;

namespace {

const char *const module_doc = "ostrel.data.stock.inday 모듈은 주식 및 지수의 종목별 일중(indayday) 정보를 제공합니다.\n\n";

// ---------------------------------------------------------------------------------------------
// Markets and endpoint paths

struct Market {
    // Matched by plain equality against the market name that get_stock_market returns or that the
    // caller passes.
    const char *name;
    const char *stocks;          // endpoint folder of the market's stocks
    const char *indices;         // endpoint folder of its sector indices
    const char *index_function;  // the public index function of the market
};

// The order matters: the module body binds MARKETS[0] to inday_kospi_index and MARKETS[1] to
// inday_kosdaq_index.
constexpr Market MARKETS[] = {
    {"유가증권", "m001", "m002", "inday_kospi_index"},
    {"코스닥", "m003", "m004", "inday_kosdaq_index"},
};

// Joins a folder and a kind into a path, e.g. ("m001", "hoga_info") gives "/stock/m001/hoga_info".
nb::str endpoint(const char *folder, const char *kind) {
    return nb::str(("/stock/" + std::string(folder) + "/" + kind).c_str());
}

// The stock endpoint `kind` of `market`, or None for a market that is neither name: the caller
// then answers None without a request.
nb::object stock_path(nb::handle market, const char *kind) {
    // Only the stock folder is used here; the index paths are built by market_index.
    for (const Market &m : MARKETS)
        if (market.equal(nb::str(m.name))) return endpoint(m.stocks, kind);
    return nb::none();
}

// ---------------------------------------------------------------------------------------------
// Column tables: (field code, column, output type), in output order

// `price` is int64 in the stock tables and float64 in the index table.
enum class Out : uint8_t { string, int64, float64, datetime, time, price };

// BAR's TIME is the only entry with an empty code, and it is still sent to call_api as a tuple.
struct Column {
    const char *code;  // "" for a column derived from the others
    const char *name;
    Out type;
    // When set, the table's suffix is appended to the code, e.g. F20005 with "_01" becomes
    // "F20005_01".
    bool per_interval = false;  // the code carries the table's interval suffix
};

// One column list can back several tables that differ only in suffix and in the type the price
// entries take.
struct Table {
    std::span<const Column> columns;
    // With the empty default, per_interval columns keep their bare codes; QUOTE and TICK have no
    // such columns.
    const char *suffix = "";
    // Default for stock tables; INDEX_TABLE sets float64 so that index prices keep their
    // fractions.
    Out price = Out::int64;
};

// A new column table for `call_api`: the output types are module-level names, found now.
nb::list column_table(const Call &c, const Table &table) {
    // np is read once per call, before the loop, whereas datetime and time are read only when a
    // column needs them.
    nb::object np = c.global("np");
    nb::list out;
    for (const Column &column : table.columns) {
        // price is resolved first, so the switch never receives Out::price: OPEN becomes float64
        // in INDEX_TABLE and int64 in both stock bar tables.
        Out type = column.type == Out::price ? table.price : column.type;
        nb::object type_object;
        switch (type) {
        case Out::string: type_object = nb::str("string"); break;
        case Out::int64: type_object = np.attr("int64"); break;
        case Out::float64: type_object = np.attr("float64"); break;
        case Out::datetime: type_object = c.global("datetime"); break;
        case Out::time: type_object = c.global("time"); break;
        case Out::price: break;  // resolved above
        }
        // The code is copied into a std::string so that the suffix can be appended without
        // touching the constant table.
        std::string code = column.code;
        if (column.per_interval) code += table.suffix;
        // Each tuple is (code, name, type object), in table order.
        out.append(nb::make_tuple(nb::str(code.c_str()), nb::str(column.name), type_object));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// One minute of index bars from its 10-second rows, in table order after DATETIME. TIME is a
// placeholder here, replaced by the minute's own time of day.

struct Aggregation {
    // A column of the 10-second frame; the table must name each column the aggregation keeps.
    const char *column;
    // A pandas aggregation name such as "first", "max" or "sum".
    const char *how;
};

// Covers every BAR column except DATETIME, which becomes the resample index. VOLUME sums the six
// 10-second volumes of a minute, while VOLUME_ACC keeps the last running total of that minute.
constexpr Aggregation MINUTE_BAR[] = {
    {"DATE", "last"},      {"TIME", "first"},       {"SYMBOL", "last"}, {"OPEN", "first"},
    {"HIGH", "max"},       {"LOW", "min"},          {"CLOSE", "last"},  {"VOLUME", "sum"},
    {"AMOUNT", "sum"},     {"VOLUME_ACC", "last"},  {"AMOUNT_ACC", "last"},
    {"CHG", "last"},       {"CHG_PCT", "last"},     {"CHG_TYPE", "last"},
};

// A row stamped on the minute closes the bin before it: 09:01:00 belongs with 09:00:10 to
// 09:00:50 under the label 09:00. Every bin from the first row's to the last row's is kept,
// including the first one, which holds the opening rows, and empty minutes in between (0 volume,
// missing prices).
nb::object minute_bars(nb::handle rows) {
    // Built anew on each call from MINUTE_BAR.
    nb::dict how;
    for (const Aggregation &a : MINUTE_BAR) how[a.column] = a.how;
    // With closed right and label left, a row stamped exactly 09:00:00 falls into the bin labelled
    // 08:59, not into the 09:00 one.
    nb::object bins = rows.attr("set_index")("DATETIME").attr("resample")(
        "1min", nb::arg("closed") = "right", nb::arg("label") = "left");
    // reset_index turns the bin labels back into the DATETIME column.
    nb::object df = bins.attr("agg")(how).attr("reset_index")();
    // The "first" of TIME would be the first 10-second row's time, e.g. 09:00:10, or missing for
    // an empty minute. Rewriting it from the label gives 09:00 in both cases.
    rt::set_item(df, nb::str("TIME"), df["DATETIME"].attr("dt").attr("time"));
    return df;
}

// ---------------------------------------------------------------------------------------------
// Workers: parameters url, symbol, then their own

enum { URL, SYMBOL };
// Position of interval among _inday_index's parameters (url, symbol, interval); it is read only
// for Finish::minute_bars.
constexpr size_t INDEX_INTERVAL = 2;

// How fetch turns an argument into a payload value.
enum class Value : uint8_t {
    as_given,
    day,  // a date argument as the service's "%Y%m%d"
};

// One payload entry: the key, and param, a position among the worker's declared arguments. For
// example, TICK_FIELDS sends argument 2 as dcnt and argument 3 as order.
struct Field {
    const char *key;
    size_t param;
    Value value = Value::as_given;
};

// What fetch does with call_api's frame before returning it.
enum class Finish : uint8_t {
    frame,
    squeeze,      // a one-row answer becomes a Series
    minute_bars,  // for the interval "1M"
};

// table is a reference, so each Worker must refer to a Table with static storage; each Worker
// below does so.
struct Worker {
    std::span<const Field> fields;
    const Table &table;
    const char *sort_key;  // nullptr keeps the answer's row order
    Finish finish;
};

// Workers that send only the symbol: the order book, the 10-second stock bars and the index bars.
constexpr Field JCODE[] = {{"jcode", SYMBOL}};
constexpr Field TICK_FIELDS[] = {{"jcode", SYMBOL}, {"dcnt", 2}, {"order", 3}};
// edate is sent as eight digits; a None date argument is handed to _date2dt unchanged.
constexpr Field DAY_FIELDS[] = {{"jcode", SYMBOL}, {"edate", 2, Value::day}};

nb::object fetch(Call &c) {
    // c.data() is the Worker passed to this def in the module body.
    const Worker &w = *static_cast<const Worker *>(c.data());
    nb::dict payload;
    for (const Field &f : w.fields) {
        // borrow takes its own reference, so value can be replaced below.
        nb::object value = nb::borrow(c.arg(f.param));
        // For example, "2023-01-02" is sent as "20230102".
        if (f.value == Value::day) value = c.global("_date2dt")(value).attr("strftime")("%Y%m%d");
        payload[f.key] = value;
    }
    // Built after the payload, so a date error comes before any type lookup.
    nb::list table = column_table(c, w.table);

    nb::object call_api = c.global("call_api");
    // When sort_key is null, the keyword is left out entirely rather than passed as None, so
    // call_api's own default applies.
    nb::object df = w.sort_key ? call_api(c.arg(URL), payload, nb::arg("column_info") = table,
                                          nb::arg("sort_key") = w.sort_key)
                               : call_api(c.arg(URL), payload, nb::arg("column_info") = table);
    switch (w.finish) {
    case Finish::frame: break;
    // Used only by QUOTE_WORKER, whose defs declare a pd.Series return.
    case Finish::squeeze: return df.attr("squeeze")();
    case Finish::minute_bars:
        // Any other interval, "10S" for one, returns the 10-second frame; the value is not checked
        // here.
        if (c.arg(INDEX_INTERVAL).equal(nb::str("1M"))) return minute_bars(df);
        break;
    }
    return df;
}

// ---------------------------------------------------------------------------------------------
// Order book

constexpr Column QUOTE[] = {
    {"F16012", "ISIN", Out::string},       {"F16013", "SYMBOL", Out::string},
    {"F14501", "ASK1", Out::int64},        {"F14531", "BID1", Out::int64},
    {"F14511", "ASKQTY1", Out::int64},     {"F14541", "BIDQTY1", Out::int64},
    {"F14502", "ASK2", Out::int64},        {"F14532", "BID2", Out::int64},
    {"F14512", "ASKQTY2", Out::int64},     {"F14542", "BIDQTY2", Out::int64},
    {"F14503", "ASK3", Out::int64},        {"F14533", "BID3", Out::int64},
    {"F14513", "ASKQTY3", Out::int64},     {"F14543", "BIDQTY3", Out::int64},
    {"F14504", "ASK4", Out::int64},        {"F14534", "BID4", Out::int64},
    {"F14514", "ASKQTY4", Out::int64},     {"F14544", "BIDQTY4", Out::int64},
    {"F14505", "ASK5", Out::int64},        {"F14535", "BID5", Out::int64},
    {"F14515", "ASKQTY5", Out::int64},     {"F14545", "BIDQTY5", Out::int64},
    {"F14506", "ASK6", Out::int64},        {"F14536", "BID6", Out::int64},
    {"F14516", "ASKQTY6", Out::int64},     {"F14546", "BIDQTY6", Out::int64},
    {"F14507", "ASK7", Out::int64},        {"F14537", "BID7", Out::int64},
    {"F14517", "ASKQTY7", Out::int64},     {"F14547", "BIDQTY7", Out::int64},
    {"F14508", "ASK8", Out::int64},        {"F14538", "BID8", Out::int64},
    {"F14518", "ASKQTY8", Out::int64},     {"F14548", "BIDQTY8", Out::int64},
    {"F14509", "ASK9", Out::int64},        {"F14539", "BID9", Out::int64},
    {"F14519", "ASKQTY9", Out::int64},     {"F14549", "BIDQTY9", Out::int64},
    {"F14510", "ASK10", Out::int64},       {"F14540", "BID10", Out::int64},
    {"F14520", "ASKQTY10", Out::int64},    {"F14550", "BIDQTY10", Out::int64},
    // The service's codes of the totals do not follow the column order.
    {"F14565", "ASKQTY", Out::int64},      {"F14567", "BIDQTY", Out::int64},
    {"F14566", "ASKQTY_CHG", Out::int64},  {"F14568", "BIDQTY_CHG", Out::int64},
};

// The order book has no per_interval columns, so the default suffix and price type never matter
// for it.
constexpr Table QUOTE_TABLE{QUOTE};
// No sort key: the answer's row order is kept before squeeze.
const Worker QUOTE_WORKER{JCODE, QUOTE_TABLE, nullptr, Finish::squeeze};

const char *const _quote_stock_doc = R"(
    주식 종목의 호가 정보 출력

    :param str url: 소속시장에 따른 API 호출 URL
    :param str symbol: quote_stock() 참조
    :return pd.Series: quote_stock() 참조
    )";

const char *const quote_stock_doc = R"(
    주식 종목의 호가 정보를 반환하는 함수

    - API URL
    `/stock/m001/hoga_info`
    `/stock/m003/hoga_info`

    :param str symbol: 주식 종목의 단축 종목코드
    :return pd.Series: 주식 종목의 호가 정보

    컬럼은 아래의 표 참조

    | 필드명 | 의미 | 타입 |
    |---|---|---|
    | ISIN | 종목코드 | str |
    | SYMBOL | 종목 단축코드 | str |
    | ASK1 | 매도호가1 | np.int64 |
    | BID1 | 매수호가1 | np.int64 |
    | ASKQTY1 | 매도호가잔량1 | np.int64 |
    | BIDQTY1 | 매수호가잔량1 | np.int64 |
    | ASK2 | 매도호가2 | np.int64 |
    | BID2 | 매수호가2 | np.int64 |
    | ASKQTY2 | 매도호가잔량2 | np.int64 |
    | BIDQTY2 | 매수호가잔량2 | np.int64 |
    | ASK3 | 매도호가3 | np.int64 |
    | BID3 | 매수호가3 | np.int64 |
    | ASKQTY3 | 매도호가잔량3 | np.int64 |
    | BIDQTY3 | 매수호가잔량3 | np.int64 |
    | ASK4 | 매도호가4 | np.int64 |
    | BID4 | 매수호가4 | np.int64 |
    | ASKQTY4 | 매도호가잔량4 | np.int64 |
    | BIDQTY4 | 매수호가잔량4 | np.int64 |
    | ASK5 | 매도호가5 | np.int64 |
    | BID5 | 매수호가5 | np.int64 |
    | ASKQTY5 | 매도호가잔량5 | np.int64 |
    | BIDQTY5 | 매수호가잔량5 | np.int64 |
    | ASK6 | 매도호가6 | np.int64 |
    | BID6 | 매수호가6 | np.int64 |
    | ASKQTY6 | 매도호가잔량6 | np.int64 |
    | BIDQTY6 | 매수호가잔량6 | np.int64 |
    | ASK7 | 매도호가7 | np.int64 |
    | BID7 | 매수호가7 | np.int64 |
    | ASKQTY7 | 매도호가잔량7 | np.int64 |
    | BIDQTY7 | 매수호가잔량7 | np.int64 |
    | ASK8 | 매도호가8 | np.int64 |
    | BID8 | 매수호가8 | np.int64 |
    | ASKQTY8 | 매도호가잔량8 | np.int64 |
    | BIDQTY8 | 매수호가잔량8 | np.int64 |
    | ASK9 | 매도호가9 | np.int64 |
    | BID9 | 매수호가9 | np.int64 |
    | ASKQTY9 | 매도호가잔량9 | np.int64 |
    | BIDQTY9 | 매수호가잔량9 | np.int64 |
    | ASK10 | 매도호가10 | np.int64 |
    | BID10 | 매수호가10 | np.int64 |
    | ASKQTY10 | 매도호가잔량10 | np.int64 |
    | BIDQTY10 | 매수호가잔량10 | np.int64 |
    | ASKQTY | 매도10단계호가잔량합 | np.int64 |
    | BIDQTY | 매수10단계호가잔량합 | np.int64 |
    | ASKQTY_CHG | 매도10단계호가잔량합직전대비 | np.int64 |
    | BIDQTY_CHG | 매수10단계호가잔량합직전대비 | np.int64 |

    ##### 예제 코드
    >>> import ostrel as osl
    >>> osl.quote_stock("005930")
    )";

// symbol is this function's only parameter.
nb::object quote_stock(Call &c) {
    nb::handle symbol = c.arg(0);
    nb::object path = stock_path(c.global("get_stock_market")(symbol), "hoga_info");
    // None for a market other than the two; no request is made.
    if (path.is_none()) return path;
    // The worker's parameters are (url, symbol), in that order.
    return c.global("_quote_stock")(path, symbol);
}

// ---------------------------------------------------------------------------------------------
// Tick trades

constexpr Column TICK[] = {
    {"F16013", "SYMBOL", Out::string},
    {"F16604", "SERIAL", Out::int64},
    {"F15312", "SESSION", Out::int64},
    {"F30612", "TIME", Out::int64},  // the service's number as sent, not a time of day
    {"F30613", "PRICE", Out::int64},
    {"F30615", "CHG", Out::int64},
    {"F30616", "CHG_PCT", Out::float64},
    {"F30614", "CHG_TYPE", Out::int64},
    {"F30618", "VOLUME", Out::int64},
    {"F30617", "VOLUME_ACC", Out::int64},
    {"F15023", "AMOUNT_ACC", Out::int64},
    {"F15022", "TRADE_TYPE", Out::int64},
    // the first level of the order book
    {"F14501", "ASK", Out::int64},
    {"F14531", "BID", Out::int64},
    {"F14511", "ASKQTY", Out::int64},
    {"F14541", "BIDQTY", Out::int64},
    {"F15028", "MARKETCAP", Out::int64},
};

// No per_interval columns, so the codes are sent bare.
constexpr Table TICK_TABLE{TICK};
// Rows come back sorted by SERIAL, whichever of ASC or DESC was sent.
const Worker TICK_WORKER{TICK_FIELDS, TICK_TABLE, "SERIAL", Finish::frame};

const char *const _trade_stock_doc = R"(
    주식 종목의 체결 정보 출력

    :param str url: 소속시장에 따른 API 호출 URL
    :param str symbol: trade_stock() 참조
    :param int count: trade_stock() 참조
    :param str order: "ASC"이면 장 시작부터, "DESC"이면 최근부터
    :return pd.DataFrame: trade_stock() 참조
    )";

const char *const trade_stock_doc = R"(
    주식 종목의 장 시작 또는 최근 체결 정보를 반환하는 함수

    - API URL
    `/stock/m001/tick_info`
    `/stock/m003/tick_info`

    :param str symbol: 주식 종목의 단축 종목코드
    :param int count: 체결 건수 (양의 정수)
    :param str loc: "open"이면 장 시작부터, "last"이면 최근부터 count건. 디폴트 "last"
    :return pd.DataFrame: 체결 일련번호(SERIAL) 오름차순의 체결 정보. 소속시장이 유가증권, 코스닥이 아니면 None

    컬럼은 아래의 표 참조

    | 필드명 | 의미 | 타입 |
    |---|---|---|
    | SYMBOL | 종목 단축코드 | str |
    | SERIAL | 체결 일련번호 | np.int64 |
    | SESSION | 장구분 | np.int64 |
    | TIME | 체결시각 | np.int64 |
    | PRICE | 체결가 | np.int64 |
    | CHG | 전일대비 | np.int64 |
    | CHG_PCT | 전일대비 등락률(%) | np.float64 |
    | CHG_TYPE | 전일대비 구분 | np.int64 |
    | VOLUME | 체결량 (동시호가 시 예상체결량) | np.int64 |
    | VOLUME_ACC | 누적거래량 (동시호가 시 예상누적거래량) | np.int64 |
    | AMOUNT_ACC | 누적거래대금 (정규장) | np.int64 |
    | TRADE_TYPE | 체결 구분 | np.int64 |
    | ASK | 최우선매도호가 | np.int64 |
    | BID | 최우선매수호가 | np.int64 |
    | ASKQTY | 최우선매도호가잔량 | np.int64 |
    | BIDQTY | 최우선매수호가잔량 | np.int64 |
    | MARKETCAP | 시가총액 | np.int64 |

    SESSION 코드

    | 코드 | 의미 |
    |---|---|
    | 0 | 장전 |
    | 1 | 동시호가(예상체결가) |
    | 2 | 접속 |
    | 3 | 시간외단일가 동시 |
    | 4 | 시간외단일 접속 |
    | 5 | BuyIn동시 |
    | 6 | BuyIn접속 |

    TRADE_TYPE 코드

    | 코드 | 의미 |
    |---|---|
    | 1 | B |
    | 2 | BB |
    | 3 | 동시 |
    | 4 | S |
    | 5 | SS |
    | 9 | 대량 |
    | 10 | 바스켓 |
    | 11 | 신고대량 |
    | 27 | 경매매 |

    CHG_TYPE 코드

    | 코드 | 의미 |
    |---|---|
    | 1 | 상한 |
    | 2 | 상승 |
    | 3 | 보합 |
    | 4 | 하한 |
    | 5 | 하락 |
    | 6 | 기세상한 |
    | 7 | 기세상승 |
    | 8 | 기세하한 |
    | 9 | 기세하락 |

    ##### 예제 코드
    >>> import ostrel as osl
    >>> osl.trade_stock("005930", 10)
    >>> osl.trade_stock("005930", 10, "open")
    )";

// Positions among trade_stock's parameters: symbol, count, loc.
nb::object trade_stock(Call &c) {
    enum { SYMBOL_, COUNT, LOC };
    // count has to be greater than 0; 0 or -3 raise before any market lookup.
    if (c.arg(COUNT) <= nb::int_(0)) rt::raise(PyExc_ValueError, "count는 양의 정수");
    nb::handle loc = c.arg(LOC);
    bool last = loc.equal(nb::str("last"));
    // Only an exact "open" or "last" passes. Both checks run before the market lookup, so a bad
    // count or loc fails even for an unknown symbol.
    if (!last && !loc.equal(nb::str("open"))) rt::raise(PyExc_ValueError, "loc는 문자열 open 또는 last");
    // The service picks the first trades of the day for ASC and the latest for DESC.
    nb::str order(last ? "DESC" : "ASC");

    nb::handle symbol = c.arg(SYMBOL_);
    nb::object path = stock_path(c.global("get_stock_market")(symbol), "tick_info");
    if (path.is_none()) return path;
    // The arguments follow _trade_stock's parameters, so count and order land at positions 2 and
    // 3, which TICK_FIELDS sends as dcnt and order.
    return c.global("_trade_stock")(path, symbol, c.arg(COUNT), order);
}

// ---------------------------------------------------------------------------------------------
// Bars of a stock

// DATETIME comes before DATE: it is built from both raw wire fields, so DATE must not have been
// converted yet; TIME is then taken from the finished DATETIME.
constexpr Column BAR[] = {
    {"F20004", "DATETIME", Out::datetime, true},
    {"F20044", "DATE", Out::datetime, true},
    {"", "TIME", Out::time},
    {"F16013", "SYMBOL", Out::string},
    {"F20005", "OPEN", Out::price, true},
    {"F20006", "HIGH", Out::price, true},
    {"F20007", "LOW", Out::price, true},
    {"F20008", "CLOSE", Out::price, true},
    {"F20010", "VOLUME", Out::int64, true},
    {"F20011", "AMOUNT", Out::int64, true},
    {"F20012", "VOLUME_ACC", Out::int64, true},
    {"F20013", "AMOUNT_ACC", Out::int64, true},
    {"F20019", "CHG", Out::price, true},
    {"F20041", "CHG_PCT", Out::float64, true},
    {"F20046", "CHG_TYPE", Out::int64, true},
};

// Both stock tables use BAR; the suffix picks which set of field codes is read: "_01" for the
// 10-second table and "_02" for the 1-minute one.
constexpr Table STOCK_10S_TABLE{BAR, "_01", Out::int64};
constexpr Table STOCK_1M_TABLE{BAR, "_02", Out::int64};
// The 10-second worker sends only jcode; the service's current day is implied.
const Worker STOCK_10S_WORKER{JCODE, STOCK_10S_TABLE, "DATETIME", Finish::frame};
// The 1-minute worker also sends edate, taken from its date argument.
const Worker STOCK_1M_WORKER{DAY_FIELDS, STOCK_1M_TABLE, "DATETIME", Finish::frame};

const char *const _inday_stock_10s_doc = R"(
    주식 종목의 당일 10초 간격 일중 정보 출력

    :param str url: 소속시장에 따른 API 호출 URL
    :param str symbol: inday_stock() 참조
    :return pd.DataFrame: inday_stock() 참조
    )";

const char *const _inday_stock_1m_doc = R"(
    주식 종목의 1분 간격 일중 정보 출력

    :param str url: 소속시장에 따른 API 호출 URL
    :param str symbol: inday_stock() 참조
    :param DATE_IN date: inday_stock() 참조
    :return pd.DataFrame: inday_stock() 참조
    )";

const char *const inday_stock_doc = R"(
    주식 종목의 일중(indayday) 시장정보를 반환하는 함수

    <주의> 일중 시장정보의 경우 거래소 상황에 따라 원 데이터 자체가 일부 누락될 수 있습니다.

    - API URL
    `/stock/m001/inday_info`
    `/stock/m003/inday_info`
    `/stock/m001/inday_date`
    `/stock/m003/inday_date`

    :param str symbol: 주식 종목의 단축 종목코드
    :param DATE_IN date: 조회 일자. None이면 당일. 10초는 당일만 가능
    :param str interval: 시간간격.
        "10S"이면 10초 간격, "1M"이면 1분 간격. 디폴트 "1M"
    :return pd.DataFrame: 일시(DATETIME) 오름차순의 일중 시장정보. 소속시장이 유가증권, 코스닥이 아니면 None

    컬럼은 아래의 표 참조

    | 필드명 | 의미 | 타입 |
    |---|---|---|
    | DATETIME | 일시 | datetime |
    | DATE | 일자 | datetime |
    | TIME | 시각 | time |
    | SYMBOL | 종목 단축코드 | str |
    | OPEN | 시가 | np.int64 |
    | HIGH | 고가 | np.int64 |
    | LOW | 저가 | np.int64 |
    | CLOSE | 종가 | np.int64 |
    | VOLUME | 거래량 | np.int64 |
    | AMOUNT | 거래대금 | np.int64 |
    | VOLUME_ACC | 누적거래량 | np.int64 |
    | AMOUNT_ACC | 누적거래대금 | np.int64 |
    | CHG | 전일대비 | np.int64 |
    | CHG_PCT | 전일대비 등락률(%) | np.float64 |
    | CHG_TYPE | 전일대비 구분 | np.int64 |

    CHG_TYPE 코드

    | 코드 | 의미 |
    |---|---|
    | 1 | 상한 |
    | 2 | 상승 |
    | 3 | 보합 |
    | 4 | 하한 |
    | 5 | 하락 |
    | 6 | 기세상한 |
    | 7 | 기세상승 |
    | 8 | 기세하한 |
    | 9 | 기세하락 |

    ##### 예제 코드
    >>> import ostrel as osl
    >>> osl.inday_stock("005930")
    >>> osl.inday_stock("005930", "2023-01-02")
    >>> osl.inday_stock("005930", interval="10S")
    )";

// Positions among inday_stock's parameters: symbol, date, interval.
nb::object inday_stock(Call &c) {
    enum { SYMBOL_, DATE, INTERVAL };
    nb::handle symbol = c.arg(SYMBOL_);
    // The market is looked up before the interval is checked, so an invalid interval still costs a
    // lookup.
    nb::object market = c.global("get_stock_market")(symbol);

    // Stays true when date is None; a given date allows 10S only if it equals today.
    bool possible_10s = true;
    if (!c.is_none(DATE)) {
        nb::object date_dt = c.global("_date2dt")(c.arg(DATE));
        // dt is the datetime module, imported under that name in the module body.
        nb::object today = c.global("dt").attr("date").attr("today")();
        possible_10s = date_dt.equal(today);
    }

    nb::handle interval = c.arg(INTERVAL);
    if (interval.equal(nb::str("10S"))) {
        // The past-date check comes before the market is known, so it raises even for a symbol of
        // another market.
        if (!possible_10s) rt::raise(PyExc_ValueError, "과거일자는 10초 데이터를 제공하지 않음");
        // The 10-second endpoint serves the current day only, so the day is not sent.
        nb::object path = stock_path(market, "inday_info");
        if (path.is_none()) return path;
        return c.global("_inday_stock_10s")(path, symbol);
    }
    if (interval.equal(nb::str("1M"))) {
        nb::object path = stock_path(market, "inday_date");
        if (path.is_none()) return path;
        // The date goes on as given, None included, and becomes edate in the worker.
        return c.global("_inday_stock_1m")(path, symbol, c.arg(DATE));
    }
    // Any interval other than the two raises here, after the market lookup.
    rt::raise(PyExc_ValueError, "interval 인수는 \"10S\", \"1M\" 두 가지만 가능.");
}

// ---------------------------------------------------------------------------------------------
// Bars of a sector index

constexpr Table INDEX_TABLE{BAR, "_01", Out::float64};
// Index bars always come from the 10-second "_01" codes. For "1M", minute_bars builds the bars
// from those rows, not from a separate endpoint.
const Worker INDEX_WORKER{JCODE, INDEX_TABLE, "DATETIME", Finish::minute_bars};

const char *const _inday_index_doc = R"(
    업종 지수의 당일 일중(indayday) 시장정보를 반환하는 함수

    :param str url: 시장에 따른 API 호출 URL
    :param str symbol: inday_index() 참조
    :param str interval: inday_index() 참조
    :return pd.DataFrame: inday_index() 참조
    )";

// The three public index docstrings share their last parameter lines and the column tables.
const std::string index_interval_param = R"(
    :param str interval: 시간간격.
        "10S"이면 10초 간격, "1M"이면 1분 간격. 디폴트 "1M"
    :return pd.DataFrame: 일시(DATETIME) 오름차순의 당일 일중 시장정보
)";

// Its 1-minute paragraph describes minute_bars' binning and empty minutes, so it has to change
// with that function.
const std::string index_columns = R"(
    컬럼은 아래의 표 참조

    | 필드명 | 의미 | 타입 |
    |---|---|---|
    | DATETIME | 일시 | datetime |
    | DATE | 일자 | datetime |
    | TIME | 시각 | time |
    | SYMBOL | 업종 코드 | str |
    | OPEN | 시가 | np.float64 |
    | HIGH | 고가 | np.float64 |
    | LOW | 저가 | np.float64 |
    | CLOSE | 종가 | np.float64 |
    | VOLUME | 거래량 | np.int64 |
    | AMOUNT | 거래대금 | np.int64 |
    | VOLUME_ACC | 누적거래량 | np.int64 |
    | AMOUNT_ACC | 누적거래대금 | np.int64 |
    | CHG | 전일대비 | np.float64 |
    | CHG_PCT | 전일대비 등락률(%) | np.float64 |
    | CHG_TYPE | 전일대비 구분 | np.int64 |

    1분 간격은 당일 10초 간격 정보를 1분 단위로 묶은 것입니다. DATETIME이 T인 행은 T 초과
    T+1분 이하의 10초 정보를 묶고, 10초 정보가 없는 분은 VOLUME, AMOUNT가 0이고 가격 등
    나머지 값은 결측값입니다.

    CHG_TYPE 코드

    | 코드 | 의미 |
    |---|---|
    | 1 | 상한 |
    | 2 | 상승 |
    | 3 | 보합 |
    | 4 | 하한 |
    | 5 | 하락 |
    | 6 | 기세상한 |
    | 7 | 기세상승 |
    | 8 | 기세하한 |
    | 9 | 기세하락 |
)";

// Built during static initialisation from index_interval_param and index_columns. Both are defined
// earlier in this file, so they are initialised first.
const std::string inday_kospi_index_doc = R"(
    거래소 업종 지수의 당일 일중(indayday) 시장정보를 반환하는 함수

    <주의> 일중 시장정보의 경우 거래소 상황에 따라 원 데이터 자체가 일부 누락될 수 있습니다.

    - API URL
    `/stock/m002/inday_info`

    :param str symbol: 거래소 업종의 코드)" + index_interval_param + index_columns + R"(
    ##### 예제 코드
    >>> import ostrel as osl
    >>> osl.inday_kospi_index("1")
    >>> osl.inday_kospi_index("1", "10S")
    )";

// Same layout as the 유가증권 docstring, with the m004 path and examples.
const std::string inday_kosdaq_index_doc = R"(
    코스닥 업종 지수의 당일 일중(indayday) 시장정보를 반환하는 함수

    <주의> 일중 시장정보의 경우 거래소 상황에 따라 원 데이터 자체가 일부 누락될 수 있습니다.

    - API URL
    `/stock/m004/inday_info`

    :param str symbol: 코스닥 업종의 코드)" + index_interval_param + index_columns + R"(
    ##### 예제 코드
    >>> import ostrel as osl
    >>> osl.inday_kosdaq_index("1")
    >>> osl.inday_kosdaq_index("1", "10S")
    )";

// Adds the market parameter ahead of the shared lines.
const std::string inday_index_doc = R"(
    업종 지수의 당일 일중(indayday) 시장정보를 반환하는 함수

    <주의> 일중 시장정보의 경우 거래소 상황에 따라 원 데이터 자체가 일부 누락될 수 있습니다.

    - API URL
    `/stock/m002/inday_info`
    `/stock/m004/inday_info`

    :param str market: 업종/지수의 시장 구문 문자열 ("유가증권" 또는 "코스닥")
    :param str symbol: 업종의 코드)" + index_interval_param + index_columns + R"(
    ##### 예제 코드
    >>> import ostrel as osl
    >>> osl.inday_index("유가증권", "1")
    >>> osl.inday_index("유가증권", "1", "10S")
    )";

// inday_kospi_index and inday_kosdaq_index: the market comes with the function.
nb::object market_index(Call &c) {
    // c.data() is MARKETS[0] or MARKETS[1], as bound in the module body.
    const Market &m = *static_cast<const Market *>(c.data());
    // interval is passed by keyword: inday_kosdaq_index("1") calls
    // _inday_index("/stock/m004/inday_info", "1", interval="1M").
    return c.global("_inday_index")(endpoint(m.indices, "inday_info"), c.arg(0), nb::arg("interval") = c.arg(1));
}

nb::object inday_index(Call &c) {
    enum { MARKET, SYMBOL_, INTERVAL };
    nb::handle market = c.arg(MARKET);
    // Routes through the market's public function by name, so the result matches what
    // inday_kospi_index or inday_kosdaq_index would give.
    for (const Market &m : MARKETS)
        if (market.equal(nb::str(m.name))) return c.global(m.index_function)(c.arg(SYMBOL_), c.arg(INTERVAL));
    nb::str message("market=\"{}\" : market 인수는 \"유가증권\" 또는 \"코스닥\"이어야 합니다.");
    // Any other market raises, with the value quoted as passed.
    rt::raise_with(PyExc_ValueError, message.format(market));
}

// This text is an annotation only. inday_stock raises for other intervals, while _inday_index
// returns the 10-second rows for any value but "1M".
constexpr const char *INTERVAL_ANNOTATION = "Literal['10S', '1M']";

}  // namespace

// Registers every worker before the public function that calls it by name.
OSTREL_MODULE(inday, m) {
    m.doc(module_doc);
    m.set("__module_order__", nb::int_(3));
    m.all({"inday_stock", "quote_stock", "trade_stock", "inday_index", "inday_kospi_index", "inday_kosdaq_index"});

    // Both the module and the classes are needed: inday_stock uses dt.date.today, and column_table
    // uses the datetime and time classes.
    m.import_as("datetime", "dt");
    m.from_import("datetime", {"datetime", "time"});
    m.from_import("typing", {"Literal"});
    m.import_as("numpy", "np");
    m.import_as("pandas", "pd");
    // _date2dt is read by fetch for day fields and by inday_stock for its 10-second check.
    m.from_import("ostrel._utils", {"DATE_IN", "_date2dt"});
    m.from_import("ostrel.data._core_", {"call_api"});
    m.from_import("ostrel.data.stock.symbol", {"get_stock_market"});

    // These Param values are reused in several defs below.
    const rt::Param url{"url", "str", Check::str};
    const rt::Param symbol{"symbol", "str", Check::str};
    // The default "1M" applies to inday_stock, _inday_index and both per-market index functions.
    const rt::Param interval{"interval", INTERVAL_ANNOTATION, Check::any, rt::d_str("1M")};

    // The order book worker returns a Series, since QUOTE_WORKER squeezes the frame.
    m.def({"_quote_stock", _quote_stock_doc, {url, symbol}, "pd.Series", fetch, &QUOTE_WORKER});
    m.def({"quote_stock", quote_stock_doc, {symbol}, "pd.Series", quote_stock});

    // count and order sit at positions 2 and 3, where TICK_FIELDS reads them.
    m.def({"_trade_stock", _trade_stock_doc,
           {url, symbol, {"count", "int", Check::int_}, {"order", "str", Check::str}},
           "pd.DataFrame", fetch, &TICK_WORKER});
    m.def({"trade_stock", trade_stock_doc,
           {symbol, {"count", "int", Check::int_}, {"loc", "str", Check::str, rt::d_str("last")}},
           "pd.DataFrame", trade_stock});

    // Only url and symbol: the 10-second request carries no day.
    m.def({"_inday_stock_10s", _inday_stock_10s_doc, {url, symbol}, "pd.DataFrame", fetch, &STOCK_10S_WORKER});
    m.def({"_inday_stock_1m", _inday_stock_1m_doc, {url, symbol, {"date", "DATE_IN"}}, "pd.DataFrame", fetch,
           &STOCK_1M_WORKER});
    // date defaults to None, which permits the 10-second interval.
    m.def({"inday_stock", inday_stock_doc, {symbol, {"date", "DATE_IN", Check::any, rt::d_none()}, interval},
           "pd.DataFrame", inday_stock});

    // interval is declared third, at INDEX_INTERVAL, which fetch reads for minute_bars.
    m.def({"_inday_index", _inday_index_doc, {url, symbol, interval}, "pd.DataFrame", fetch, &INDEX_WORKER});
    // c_str() of a namespace-scope string stays valid for as long as the process runs.
    m.def({"inday_kospi_index", inday_kospi_index_doc.c_str(), {symbol, interval}, "pd.DataFrame", market_index,
           &MARKETS[0]});
    m.def({"inday_kosdaq_index", inday_kosdaq_index_doc.c_str(), {symbol, interval}, "pd.DataFrame", market_index,
           &MARKETS[1]});
    // Registered without data: inday_index routes through the per-market functions by name.
    m.def({"inday_index", inday_index_doc.c_str(), {{"market", "str", Check::str}, symbol, interval}, "pd.DataFrame",
           inday_index});
}
