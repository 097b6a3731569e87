"""Same-day market data: market dispatch, argument rules, requests, column tables and the
one-minute index bars, against the local market-data service."""
import datetime
import inspect
import types

import numpy as np
import pandas as pd
import pytest

import ostrel as osl
from ostrel.data.stock import inday

KOSPI, KOSDAQ = "유가증권", "코스닥"
DAY = datetime.date(2024, 1, 2)


def sent(service):
    """(path, fields) of the data requests, leaving out the stock code tables."""
    return [(r.path, r.fields) for r in service.requests if not r.path.endswith("/code_info")]


def fields(*pairs):
    return [("cust_id", "test-cust"), ("auth_key", "test-key"), *pairs]


@pytest.fixture
def stock_market(monkeypatch):
    """Answers a chosen market for any symbol and records the lookups."""
    lookups = []

    def answer(market):
        def get_stock_market(symbol):
            lookups.append(symbol)
            return market
        monkeypatch.setattr(inday, "get_stock_market", get_stock_market)
        return lookups

    return answer


@pytest.fixture
def today(monkeypatch):
    """The module's clock stopped at DAY."""
    frozen = types.SimpleNamespace(date=types.SimpleNamespace(today=lambda: DAY))
    monkeypatch.setattr(inday, "dt", frozen)
    return DAY


# --- module --------------------------------------------------------------------------------

def test_module_namespace():
    names = [name for name in vars(inday) if not name.startswith("__")]

    assert inday.__doc__ == "ostrel.data.stock.inday 모듈은 주식 및 지수의 종목별 일중(indayday) 정보를 제공합니다.\n\n"
    assert inday.__module_order__ == 3
    assert inday.__all__ == ["inday_stock", "quote_stock", "trade_stock", "inday_index", "inday_kospi_index",
                             "inday_kosdaq_index"]
    assert names == ["dt", "datetime", "time", "Literal", "np", "pd", "DATE_IN", "_date2dt", "call_api",
                     "get_stock_market", "_quote_stock", "quote_stock", "_trade_stock", "trade_stock",
                     "_inday_stock_10s", "_inday_stock_1m", "inday_stock", "_inday_index", "inday_kospi_index",
                     "inday_kosdaq_index", "inday_index"]
    assert all(getattr(osl, name) is getattr(inday, name) for name in inday.__all__)


INTERVAL = "\"Literal['10S', '1M']\""


@pytest.mark.parametrize("name, signature", [
    ("_quote_stock", "(url: 'str', symbol: 'str') -> 'pd.Series'"),
    ("quote_stock", "(symbol: 'str') -> 'pd.Series'"),
    ("_trade_stock", "(url: 'str', symbol: 'str', count: 'int', order: 'str') -> 'pd.DataFrame'"),
    ("trade_stock", "(symbol: 'str', count: 'int', loc: 'str' = 'last') -> 'pd.DataFrame'"),
    ("_inday_stock_10s", "(url: 'str', symbol: 'str') -> 'pd.DataFrame'"),
    ("_inday_stock_1m", "(url: 'str', symbol: 'str', date: 'DATE_IN') -> 'pd.DataFrame'"),
    ("inday_stock", f"(symbol: 'str', date: 'DATE_IN' = None, interval: {INTERVAL} = '1M') -> 'pd.DataFrame'"),
    ("_inday_index", f"(url: 'str', symbol: 'str', interval: {INTERVAL} = '1M') -> 'pd.DataFrame'"),
    ("inday_kospi_index", f"(symbol: 'str', interval: {INTERVAL} = '1M') -> 'pd.DataFrame'"),
    ("inday_kosdaq_index", f"(symbol: 'str', interval: {INTERVAL} = '1M') -> 'pd.DataFrame'"),
    ("inday_index", f"(market: 'str', symbol: 'str', interval: {INTERVAL} = '1M') -> 'pd.DataFrame'"),
])
def test_signatures(name, signature):
    function = getattr(inday, name)

    summary = function.__doc__.strip().splitlines()[0]

    assert str(inspect.signature(function)) == signature
    # every worker but the index worker reads like a report ("출력"), the rest like a public function
    assert summary.endswith("출력" if name.startswith("_") and name != "_inday_index" else "반환하는 함수")


NOTICE = "<주의> 일중 시장정보의 경우 거래소 상황에 따라 원 데이터 자체가 일부 누락될 수 있습니다."


@pytest.mark.parametrize("name, line", [
    ("quote_stock", ":param str symbol: 주식 종목의 단축 종목코드"),
    ("quote_stock", ":return pd.Series: 주식 종목의 호가 정보"),
    ("_quote_stock", ":param str url: 소속시장에 따른 API 호출 URL"),
    ("_inday_index", ":param str url: 시장에 따른 API 호출 URL"),
    ("inday_index", ':param str market: 업종/지수의 시장 구문 문자열 ("유가증권" 또는 "코스닥")'),
    ("inday_stock", NOTICE),
    ("inday_kospi_index", NOTICE),
    ("inday_kosdaq_index", NOTICE),
    ("inday_index", NOTICE),
])
def test_docstring_lines(name, line):
    assert line in [text.strip() for text in getattr(inday, name).__doc__.splitlines()]


# --- market dispatch -----------------------------------------------------------------------

STOCK_CALLS = {
    "quote": (lambda s: inday.quote_stock(s), "hoga_info"),
    "trade": (lambda s: inday.trade_stock(s, 3), "tick_info"),
    "10S": (lambda s: inday.inday_stock(s, interval="10S"), "inday_info"),
    "1M": (lambda s: inday.inday_stock(s), "inday_date"),
}


@pytest.mark.parametrize("kind", STOCK_CALLS)
@pytest.mark.parametrize("symbol, folder", [("005930", "m001"), ("247540", "m003")])
def test_stock_path_by_market(market, kind, symbol, folder):
    call, endpoint = STOCK_CALLS[kind]

    assert call(symbol) is not None
    assert [path for path, _ in sent(market)] == [f"/stock/{folder}/{endpoint}"]


@pytest.mark.parametrize("kind", STOCK_CALLS)
@pytest.mark.parametrize("answer", [None, "", "유가증권 ", "코넥스"])
def test_stock_of_neither_market_gives_none_without_request(market, stock_market, kind, answer):
    lookups = stock_market(answer)

    assert STOCK_CALLS[kind][0]("005930") is None
    assert lookups == ["005930"]
    assert market.requests == []


@pytest.mark.parametrize("call, path", [
    (lambda: inday.inday_kospi_index("1"), "/stock/m002/inday_info"),
    (lambda: inday.inday_kosdaq_index("1", "10S"), "/stock/m004/inday_info"),
    (lambda: inday.inday_index(KOSPI, "1", "10S"), "/stock/m002/inday_info"),
    (lambda: inday.inday_index(KOSDAQ, "1"), "/stock/m004/inday_info"),
])
def test_index_path(market, call, path):
    call()

    assert sent(market) == [(path, fields(("jcode", "1")))]


@pytest.mark.parametrize("args, error, message", [
    (("유가증권 ", "1"), ValueError, 'market="유가증권 " : market 인수는 "유가증권" 또는 "코스닥"이어야 합니다.'),
    (("1", "1"), ValueError, 'market="1" : market 인수는 "유가증권" 또는 "코스닥"이어야 합니다.'),
    ((1, "1"), TypeError, "Argument 'market' has incorrect type (expected str, got int)"),
    ((KOSPI, 1), TypeError, "Argument 'symbol' has incorrect type (expected str, got int)"),
])
def test_inday_index_refusals(market, args, error, message):
    with pytest.raises(error) as raised:
        inday.inday_index(*args)

    assert str(raised.value) == message
    assert market.requests == []


def test_public_functions_find_module_names_at_call_time(monkeypatch, stock_market):
    stock_market(KOSPI)
    calls = []
    monkeypatch.setattr(inday, "_quote_stock", lambda *args: calls.append(args) or "quote")
    monkeypatch.setattr(inday, "inday_kosdaq_index", lambda *args: calls.append(args) or "index")

    assert inday.quote_stock("005930") == "quote"
    assert inday.inday_index(KOSDAQ, "1") == "index"
    assert calls == [("/stock/m001/hoga_info", "005930"), ("1", "1M")]


# --- argument rules ------------------------------------------------------------------------

@pytest.mark.parametrize("args, error, message", [
    (("005930", 0), ValueError, "count는 양의 정수"),
    (("005930", -5, "open"), ValueError, "count는 양의 정수"),
    (("005930", 0, "first"), ValueError, "count는 양의 정수"),
    (("005930", 1, "Open"), ValueError, "loc는 문자열 open 또는 last"),
    (("005930", 1, "LAST"), ValueError, "loc는 문자열 open 또는 last"),
    (("005930", True), TypeError, "Argument 'count' has incorrect type (expected int, got bool)"),
    (("005930", 1, None), TypeError, "Argument 'loc' has incorrect type (expected str, got NoneType)"),
    ((5930, 0), TypeError, "Argument 'symbol' has incorrect type (expected str, got int)"),
])
def test_trade_stock_refuses_before_market_lookup(stock_market, args, error, message):
    lookups = stock_market(None)

    with pytest.raises(error) as raised:
        inday.trade_stock(*args)

    assert str(raised.value) == message
    assert lookups == []


TEN_SECONDS = "과거일자는 10초 데이터를 제공하지 않음"
BAD_INTERVAL = 'interval 인수는 "10S", "1M" 두 가지만 가능.'


@pytest.mark.parametrize("answer", [KOSPI, None])
@pytest.mark.parametrize("date, interval, message", [
    ("20240101", "10S", TEN_SECONDS),
    ("2024-01-03", "10S", TEN_SECONDS),
    (None, "1T", BAD_INTERVAL),
    ("20240102", "10s", BAD_INTERVAL),
    (None, "1m", BAD_INTERVAL),
    (None, None, BAD_INTERVAL),
    ("2024-13-01", "1T", "존재하지 않는 날짜"),  # the date's own failure comes first
])
def test_inday_stock_refuses_after_market_lookup(market, stock_market, today, answer, date, interval, message):
    lookups = stock_market(answer)

    with pytest.raises(ValueError, match=message):
        inday.inday_stock("005930", date, interval)

    assert lookups == ["005930"]
    assert market.requests == []


def test_inday_stock_market_lookup_failure_comes_first(monkeypatch):
    def get_stock_market(symbol):
        raise KeyError(symbol)

    monkeypatch.setattr(inday, "get_stock_market", get_stock_market)

    with pytest.raises(KeyError):
        inday.inday_stock("005930", "20240101", "10S")


# --- requests ------------------------------------------------------------------------------

@pytest.mark.parametrize("call, path, payload", [
    (lambda: inday.quote_stock("005930"), "/stock/m001/hoga_info", [("jcode", "005930")]),
    (lambda: inday.trade_stock("005930", 5), "/stock/m001/tick_info",
     [("jcode", "005930"), ("dcnt", "5"), ("order", "DESC")]),
    (lambda: inday.trade_stock("247540", 7, "open"), "/stock/m003/tick_info",
     [("jcode", "247540"), ("dcnt", "7"), ("order", "ASC")]),
    (lambda: inday.inday_stock("005930", "2023-01-02"), "/stock/m001/inday_date",
     [("jcode", "005930"), ("edate", "20230102")]),
    (lambda: inday.inday_stock("247540", pd.Timestamp("2024-01-02 13:00"), "1M"), "/stock/m003/inday_date",
     [("jcode", "247540"), ("edate", "20240102")]),
    # today in any accepted form serves 10-second rows; the day is not sent
    (lambda: inday.inday_stock("005930", None, "10S"), "/stock/m001/inday_info", [("jcode", "005930")]),
    (lambda: inday.inday_stock("005930", "2024-01-02", "10S"), "/stock/m001/inday_info", [("jcode", "005930")]),
    (lambda: inday.inday_stock("005930", DAY, "10S"), "/stock/m001/inday_info", [("jcode", "005930")]),
])
def test_request_fields(market, today, call, path, payload):
    call()

    assert sent(market) == [(path, fields(*payload))]


def test_one_minute_bars_default_to_the_current_day(market):
    before = datetime.date.today()
    inday.inday_stock("005930")
    after = datetime.date.today()

    ((_, request),) = sent(market)
    assert request[-1] in {("edate", before.strftime("%Y%m%d")), ("edate", after.strftime("%Y%m%d"))}


@pytest.mark.parametrize("call, sort_key", [
    (lambda: inday._quote_stock("/q", "005930"), None),
    (lambda: inday._trade_stock("/t", "005930", 3, "ASC"), "SERIAL"),
    (lambda: inday._inday_stock_10s("/s", "005930"), "DATETIME"),
    (lambda: inday._inday_stock_1m("/m", "005930", "20230102"), "DATETIME"),
    (lambda: inday._inday_index("/i", "1", "10S"), "DATETIME"),
])
def test_workers_call_the_client_by_its_module_name(monkeypatch, call, sort_key):
    # A stand-in shows what the service cannot: no sort key for the order book, nothing else passed.
    calls = []
    monkeypatch.setattr(inday, "call_api", lambda *args, **kwargs: calls.append((args, kwargs)) or pd.DataFrame())

    call()

    ((args, kwargs),) = calls
    assert len(args) == 2 and isinstance(args[1], dict)
    assert list(kwargs) == ["column_info"] + ([] if sort_key is None else ["sort_key"])
    assert kwargs.get("sort_key") == sort_key


# --- column tables -------------------------------------------------------------------------

def quote_codes():
    """Field code -> column, as the order book's codes run: level n at F145nn, +10, +30, +40."""
    codes = {"F16012": "ISIN", "F16013": "SYMBOL"}
    for n in range(1, 11):
        codes.update({f"F145{n:02d}": f"ASK{n}", f"F145{n + 30:02d}": f"BID{n}",
                      f"F145{n + 10:02d}": f"ASKQTY{n}", f"F145{n + 40:02d}": f"BIDQTY{n}"})
    codes.update({"F14565": "ASKQTY", "F14567": "BIDQTY", "F14566": "ASKQTY_CHG", "F14568": "BIDQTY_CHG"})
    return codes


def quote_record(offset=0):
    record = {code: 1000 + offset + i for i, code in enumerate(quote_codes())}
    record.update({"F16012": "KR7005930003", "F16013": "005930", "F14567": 1200, "F14566": -300, "F99999": "x"})
    return dict(reversed(record.items()))  # field order of the answer does not matter


def test_order_book_is_a_series(market):
    market.answer_results("/stock/m001/hoga_info", [quote_record()])

    quote = inday.quote_stock("005930")

    assert isinstance(quote, pd.Series)
    assert (quote.name, quote.dtype) == (0, object)
    assert list(quote.index) == list(quote_codes().values())
    assert list(quote.index[:7]) == ["ISIN", "SYMBOL", "ASK1", "BID1", "ASKQTY1", "BIDQTY1", "ASK2"]
    assert (quote["ISIN"], quote["ASK1"], quote["BIDQTY10"]) == ("KR7005930003", 1002, 1041)
    # totals are the service's own, not recomputed from the levels
    assert (quote["BIDQTY"], quote["ASKQTY_CHG"]) == (1200, -300)
    assert isinstance(quote["ASK1"], (int, np.integer))


def test_order_book_of_several_rows_stays_a_frame(market):
    market.answer_results("/stock/m001/hoga_info", [quote_record(5), quote_record(0)])

    quote = inday.quote_stock("005930")

    assert quote.shape == (2, 46)
    assert list(quote["ASK1"]) == [1007, 1002]  # the answer's order


TICK_CODES = {
    "F16013": ("SYMBOL", "string"), "F16604": ("SERIAL", "int64"), "F15312": ("SESSION", "int64"),
    "F30612": ("TIME", "int64"), "F30613": ("PRICE", "int64"), "F30615": ("CHG", "int64"),
    "F30616": ("CHG_PCT", "float64"), "F30614": ("CHG_TYPE", "int64"), "F30618": ("VOLUME", "int64"),
    "F30617": ("VOLUME_ACC", "int64"), "F15023": ("AMOUNT_ACC", "int64"), "F15022": ("TRADE_TYPE", "int64"),
    "F14501": ("ASK", "int64"), "F14531": ("BID", "int64"), "F14511": ("ASKQTY", "int64"),
    "F14541": ("BIDQTY", "int64"), "F15028": ("MARKETCAP", "int64"),
}


def test_tick_trades_ascend_by_serial(market):
    rows = []
    for serial in (12, 11, 10):  # latest first, as asked for with "DESC"
        record = dict.fromkeys(TICK_CODES, 7)
        record.update({"F16013": "005930", "F16604": serial, "F30612": 9001000 + serial, "F30616": 1.5})
        rows.append(record)
    market.answer_results("/stock/m001/tick_info", rows)

    ticks = inday.trade_stock("005930", 3)

    assert list(ticks.columns) == [column for column, _ in TICK_CODES.values()]
    assert [str(t) for t in ticks.dtypes] == [dtype for _, dtype in TICK_CODES.values()]
    assert list(ticks["SERIAL"]) == [10, 11, 12]
    assert list(ticks["TIME"]) == [9001010, 9001011, 9001012]  # the service's number, not a time
    assert list(ticks.index) == [0, 1, 2]


BAR_CODES = {  # code without the interval suffix -> column, stock dtype, index dtype
    "F20004": ("DATETIME", "datetime64[ns]", "datetime64[ns]"),
    "F20044": ("DATE", "datetime64[ns]", "datetime64[ns]"),
    "": ("TIME", "object", "object"),
    "F16013": ("SYMBOL", "string", "string"),
    "F20005": ("OPEN", "int64", "float64"),
    "F20006": ("HIGH", "int64", "float64"),
    "F20007": ("LOW", "int64", "float64"),
    "F20008": ("CLOSE", "int64", "float64"),
    "F20010": ("VOLUME", "int64", "int64"),
    "F20011": ("AMOUNT", "int64", "int64"),
    "F20012": ("VOLUME_ACC", "int64", "int64"),
    "F20013": ("AMOUNT_ACC", "int64", "int64"),
    "F20019": ("CHG", "int64", "float64"),
    "F20041": ("CHG_PCT", "float64", "float64"),
    "F20046": ("CHG_TYPE", "int64", "int64"),
}
BAR_COLUMNS = [column for column, _, _ in BAR_CODES.values()]


def bar_record(stamp, suffix, symbol="005930", day="20240102", volume=10, **prices):
    """One wire row: ``stamp`` is HHMMSS as an int, the open price ``stamp // 10`` unless given."""
    price = prices.pop("price", stamp // 10)
    values = {"F20004": stamp * 100, "F20044": day, "F20005": prices.get("open", price),
              "F20006": prices.get("high", price + 5), "F20007": prices.get("low", price - 5),
              "F20008": prices.get("close", price + 1), "F20010": volume, "F20011": volume * 100,
              "F20012": stamp, "F20013": stamp * 100, "F20019": 3, "F20041": 0.5, "F20046": 2}
    return {"F16013": symbol, "F99999": "extra", **{code + suffix: v for code, v in values.items()}}


@pytest.mark.parametrize("call, path, suffix, which", [
    (lambda: inday.inday_stock("005930", interval="10S"), "/stock/m001/inday_info", "_01", 1),
    (lambda: inday.inday_stock("005930", "20240102"), "/stock/m001/inday_date", "_02", 1),
    (lambda: inday.inday_kospi_index("1", "10S"), "/stock/m002/inday_info", "_01", 2),
])
def test_bar_tables(market, call, path, suffix, which):
    market.answer_results(path, [bar_record(stamp, suffix) for stamp in (90020, 90000, 90010)])

    bars = call()

    assert list(bars.columns) == BAR_COLUMNS
    assert [str(t) for t in bars.dtypes] == [entry[which] for entry in BAR_CODES.values()]
    assert list(bars["DATETIME"]) == [pd.Timestamp(f"2024-01-02 09:00:{s}") for s in ("00", "10", "20")]
    assert list(bars["DATE"]) == [pd.Timestamp("2024-01-02")] * 3
    assert list(bars["TIME"]) == [datetime.time(9, 0, s) for s in (0, 10, 20)]
    assert list(bars["OPEN"]) == [9000, 9001, 9002]
    assert list(bars.index) == [0, 1, 2]


# --- one-minute index bars -----------------------------------------------------------------

def stamps(first, last):
    """HHMMSS ints every 10 seconds from ``first`` to ``last``, both included."""
    start = datetime.datetime.strptime(f"{first:06d}", "%H%M%S")
    end = datetime.datetime.strptime(f"{last:06d}", "%H%M%S")
    out = []
    while start <= end:
        out.append(int(start.strftime("%H%M%S")))
        start += datetime.timedelta(seconds=10)
    return out


def minute_bars(market, rows, interval="1M"):
    market.answer_results("/stock/m002/inday_info", [bar_record(s, "_01", symbol="1") for s in rows])
    return inday.inday_kospi_index("1", interval)


def test_minute_bars_keep_every_bin_that_holds_rows(market):
    # 09:00:00 is the opening row: it closes the bin labelled 08:59.
    rows = stamps(90000, 90200)
    bars = minute_bars(market, rows)

    assert list(bars.columns) == BAR_COLUMNS
    assert list(bars.index) == [0, 1, 2]
    assert list(bars["DATETIME"]) == [pd.Timestamp(f"2024-01-02 {t}") for t in ("08:59", "09:00", "09:01")]
    assert list(bars["TIME"]) == [datetime.time(8, 59), datetime.time(9, 0), datetime.time(9, 1)]
    assert list(bars["DATE"]) == [pd.Timestamp("2024-01-02")] * 3
    assert list(bars["SYMBOL"]) == ["1"] * 3
    # bin 09:00 holds 09:00:10 (open 9001) to 09:01:00 (open 9010)
    assert list(bars["OPEN"]) == [9000, 9001, 9011]           # first
    assert list(bars["HIGH"]) == [9005, 9015, 9025]           # max
    assert list(bars["LOW"]) == [8995, 8996, 9006]            # min
    assert list(bars["CLOSE"]) == [9001, 9011, 9021]          # last
    assert list(bars["VOLUME"]) == [10, 60, 60]              # sum
    assert list(bars["AMOUNT"]) == [1000, 6000, 6000]
    assert list(bars["VOLUME_ACC"]) == [90000, 90100, 90200]  # last
    assert bars["VOLUME"].sum() == 10 * len(rows)             # no row is lost
    assert bars["OPEN"].dtype == "float64" and bars["VOLUME_ACC"].dtype == "int64"


@pytest.mark.parametrize("rows, labels, volumes", [
    ([90010], ["09:00"], [10]),
    (stamps(90010, 90100), ["09:00"], [60]),                    # one whole first minute
    (stamps(90010, 90110), ["09:00", "09:01"], [60, 10]),
])
def test_minute_bars_of_few_rows(market, rows, labels, volumes):
    bars = minute_bars(market, rows)

    assert list(bars["TIME"]) == [datetime.time.fromisoformat(label) for label in labels]
    assert list(bars["VOLUME"]) == volumes
    assert list(bars.index) == list(range(len(labels)))


def test_minute_without_rows_gives_zero_volume_and_missing_prices(market):
    bars = minute_bars(market, [90010, 90020, 90210])

    assert list(bars["TIME"]) == [datetime.time(9, 0), datetime.time(9, 1), datetime.time(9, 2)]
    empty = bars.iloc[1]
    assert (empty["VOLUME"], empty["AMOUNT"]) == (0, 0)
    assert all(pd.isna(empty[c]) for c in ("DATE", "SYMBOL", "OPEN", "HIGH", "LOW", "CLOSE", "VOLUME_ACC",
                                           "CHG", "CHG_TYPE"))
    assert [bars[c].dtype for c in ("VOLUME_ACC", "AMOUNT_ACC", "CHG_TYPE")] == ["float64"] * 3
    assert list(bars["VOLUME"]) == [20, 0, 10]


@pytest.mark.parametrize("interval", ["10S", "1m", "10s", None])
def test_any_other_interval_gives_the_ten_second_rows(market, interval):
    bars = minute_bars(market, [90020, 90000, 90010], interval)

    assert list(bars["TIME"]) == [datetime.time(9, 0, s) for s in (0, 10, 20)]
    assert list(bars.index) == [0, 1, 2]


# --- the sample service --------------------------------------------------------------------

def test_stock_bars_of_the_service(market):
    bars = osl.inday_stock("005930")

    assert list(bars.columns) == BAR_COLUMNS
    assert len(bars) == 391  # 09:00 to 15:30
    assert bars["DATETIME"].is_monotonic_increasing and bars["DATE"].nunique() == 1
    assert list(bars["TIME"]) == list(bars["DATETIME"].dt.time)
    assert (bars["TIME"].iloc[0], bars["TIME"].iloc[-1]) == (datetime.time(9), datetime.time(15, 30))
    assert bars["VOLUME"].cumsum().equals(bars["VOLUME_ACC"])


def test_index_minute_bars_of_the_service(market):
    ten_seconds = osl.inday_kospi_index("1", "10S")
    bars = osl.inday_kospi_index("1")

    assert len(ten_seconds) == 2341
    assert len(bars) == 391  # the opening row's bin 08:59, then one bin per minute to 15:29
    assert bars["TIME"].iloc[0] == datetime.time(8, 59)
    assert bars["OPEN"].iloc[0] == ten_seconds["OPEN"].iloc[0]
    assert bars["VOLUME"].sum() == ten_seconds["VOLUME"].sum()
    assert bars["VOLUME_ACC"].iloc[-1] == ten_seconds["VOLUME_ACC"].iloc[-1]
    assert bars["HIGH"].max() == ten_seconds["HIGH"].max()


def test_unknown_symbol_has_no_data(market):
    with pytest.raises(ValueError, match="데이터 없음"):
        osl.inday_kosdaq_index("999")
