"""Daily history of stocks and sector indices: the module, the choice of endpoint,
the requests and the frames."""

import datetime
import inspect

import pandas as pd
import pytest

import ostrel as osl
from ostrel.data.stock import daily
from tests.service.sample import get_sample

CREDENTIALS = [("cust_id", "test-cust"), ("auth_key", "test-key")]
KOSPI_STOCK, KOSDAQ_STOCK = "005930", "247540"

# Public stock function -> endpoint kind, served under m001 (유가증권) and m003 (코스닥).
STOCK_KINDS = {
    "daily_stock": "hist_info",
    "daily_block_stock": "mass_hist_info",
    "daily_short_stock": "short_hist_info",
    "daily_lend_stock": "loan_hist_info",
    "daily_margin_stock": "credit_hist_info",
}
PUBLIC = [*STOCK_KINDS, "daily_index", "daily_kospi_index", "daily_kosdaq_index"]


def endpoint_requests(service) -> list:
    """(path, form fields) of every request but the stock code tables that the market lookup fetches."""
    return [(r.path, r.fields) for r in service.requests if not r.path.endswith("/code_info")]


def test_module_contents():
    public = "(symbol: 'str', start_date: 'DATE_IN' = None, end_date: 'DATE_IN' = None) -> 'pd.DataFrame'"
    worker = "(url: 'str', " + public[1:]
    functions = {}
    for name in STOCK_KINDS:
        functions.update({f"_{name}": worker, name: public})
    functions.update({
        "_daily_index": worker, "daily_kospi_index": public, "daily_kosdaq_index": public,
        "daily_index": "(market: 'str', " + public[1:],
    })

    assert daily.__doc__ == "ostrel.data.stock.daily 모듈은 주식 및 지수의 종목별 일간 정보를 제공합니다."
    assert daily.__module_order__ == 4
    assert daily.__all__ == PUBLIC
    names = [name for name in vars(daily) if not name.startswith("__") or name in ("__module_order__", "__all__")]
    assert names == ["__module_order__", "__all__", "datetime", "np", "pd", "_date2dt_startend", "call_api",
                     "get_stock_market", "DATE_IN", *functions]
    assert daily.datetime is datetime.datetime
    assert {name: str(inspect.signature(getattr(daily, name))) for name in functions} == functions
    assert all(getattr(osl, name) is getattr(daily, name) for name in PUBLIC)
    from ostrel.data import daily_stock
    assert daily_stock is daily.daily_stock


def refused_symbol(symbol):
    return ValueError(f'symbol="{symbol}" : 알 수 없는 종목코드입니다')


def refused_market(market):
    return ValueError(f'market="{market}" : market 인수는 "유가증권" 또는 "코스닥"이어야 합니다.')


DISPATCH = [
    *[(name, (KOSPI_STOCK,), f"/stock/m001/{kind}") for name, kind in STOCK_KINDS.items()],
    *[(name, (KOSDAQ_STOCK,), f"/stock/m003/{kind}") for name, kind in STOCK_KINDS.items()],
    *[(name, ("999999",), refused_symbol("999999")) for name in STOCK_KINDS],
    ("daily_stock", ("5930",), refused_symbol("5930")),
    ("daily_kospi_index", ("1",), "/stock/m002/hist_info"),
    ("daily_kosdaq_index", ("1",), "/stock/m004/hist_info"),
    ("daily_index", ("유가증권", "1"), "/stock/m002/hist_info"),
    ("daily_index", ("코스닥", "1"), "/stock/m004/hist_info"),
    # Plain equality: no other spelling, no trimming.
    ("daily_index", ("KOSPI", "1"), refused_market("KOSPI")),
    ("daily_index", ("유가증권 ", "1"), refused_market("유가증권 ")),
    ("daily_index", ("", "1"), refused_market("")),
]


@pytest.mark.parametrize("name, args, outcome", DISPATCH)
def test_dispatch(market, name, args, outcome):
    call = getattr(osl, name)

    if isinstance(outcome, ValueError):
        with pytest.raises(ValueError) as refused:
            call(*args, "20230102", "2023-01-31")
        assert refused.value.args == outcome.args
        assert endpoint_requests(market) == []
    else:
        df = call(*args, "20230102", "2023-01-31")
        code = args[-1]
        form = CREDENTIALS + [("jcode", code), ("sdate", "20230102"), ("edate", "20230131")]
        assert endpoint_requests(market) == [(outcome, form)]
        assert (df["SYMBOL"] == code).all() and len(df) == 20


@pytest.mark.parametrize("answer", [None, "", "KOSPI", "유가증권 ", 1])
def test_any_other_market_answer_refuses_the_stock(market, monkeypatch, answer):
    monkeypatch.setattr(daily, "get_stock_market", lambda symbol: answer)

    for name in STOCK_KINDS:
        with pytest.raises(ValueError) as refused:
            getattr(osl, name)(KOSPI_STOCK)
        assert refused.value.args == refused_symbol(KOSPI_STOCK).args
    assert market.requests == []


def test_dates_reach_the_conversion_unchanged(market, monkeypatch):
    seen = []

    def date2dt_startend(start_date, end_date):
        seen.append((start_date, end_date))
        return datetime.date(2023, 1, 2), datetime.date(2023, 1, 31)

    monkeypatch.setattr(daily, "_date2dt_startend", date2dt_startend)
    day = pd.Timestamp("2023-01-05")

    osl.daily_stock(KOSPI_STOCK)
    osl.daily_short_stock(end_date=day, symbol=KOSDAQ_STOCK)
    osl.daily_index("코스닥", "1", day)
    daily._daily_index("/stock/m002/hist_info", "1", start_date="20230131", end_date="2023-01-02")

    assert seen == [(None, None), (None, day), (day, None), ("20230131", "2023-01-02")]
    assert seen[1][1] is day
    for _, fields in endpoint_requests(market):
        assert fields[-2:] == [("sdate", "20230102"), ("edate", "20230131")]

    monkeypatch.setattr(daily, "_date2dt_startend", lambda start, end: (start, end, None))
    with pytest.raises(ValueError, match=r"^too many values to unpack \(expected 2\)$"):
        osl.daily_kospi_index("1")
    assert len(endpoint_requests(market)) == 4


@pytest.mark.parametrize("call, path, form, outcome", [
    # A start after the end goes out as given; the service then has no rows.
    (lambda: osl.daily_stock(KOSPI_STOCK, "20230131", "20230102"), "/stock/m001/hist_info",
     [("jcode", KOSPI_STOCK), ("sdate", "20230131"), ("edate", "20230102")], ValueError("데이터 없음")),
    # A sector code is not checked against the market.
    (lambda: osl.daily_kospi_index("2", "20230102", "20230131"), "/stock/m002/hist_info",
     [("jcode", "2"), ("sdate", "20230102"), ("edate", "20230131")], ValueError("데이터 없음")),
    (lambda: osl.daily_lend_stock(KOSDAQ_STOCK, "20230102", "20230131"), "/stock/m003/loan_hist_info",
     [("jcode", KOSDAQ_STOCK), ("sdate", "20230102"), ("edate", "20230131")], Exception("조회 권한 없음")),
])
def test_empty_and_refused_answers_reach_the_caller(market, call, path, form, outcome):
    if type(outcome) is Exception:
        market.answer(path, {"success": False, "message": outcome.args[0]})

    with pytest.raises(Exception) as failed:
        call()

    assert type(failed.value) is type(outcome) and failed.value.args == outcome.args
    assert endpoint_requests(market) == [(path, CREDENTIALS + form)]


def test_module_names_are_looked_up_at_call_time(monkeypatch):
    calls = []

    def recorder(name):
        return lambda *args, **kwargs: calls.append((name, args, kwargs)) or name

    for name in ("_daily_stock", "_daily_margin_stock", "_daily_index", "daily_kosdaq_index", "call_api"):
        monkeypatch.setattr(daily, name, recorder(name))
    monkeypatch.setattr(daily, "get_stock_market", lambda symbol: "유가증권")
    monkeypatch.setattr(daily, "_date2dt_startend", lambda start, end: (datetime.date(2023, 1, 2),
                                                                       datetime.date(2023, 1, 31)))
    monkeypatch.setattr(daily, "datetime", "date-time")
    # Only what the tables use: the block-trade table has no float column.
    monkeypatch.setattr(daily, "np", type("np", (), {"int64": "i8"}))

    assert osl.daily_stock(KOSPI_STOCK, end_date="20230131") == "_daily_stock"
    assert osl.daily_margin_stock(KOSPI_STOCK) == "_daily_margin_stock"
    assert osl.daily_kospi_index("1", "20230102") == "_daily_index"
    assert osl.daily_index("코스닥", "1") == "daily_kosdaq_index"
    assert daily._daily_block_stock("/stock/m001/mass_hist_info", KOSPI_STOCK) == "call_api"

    assert calls[:-1] == [
        ("_daily_stock", ("/stock/m001/hist_info", KOSPI_STOCK, None, "20230131"), {}),
        ("_daily_margin_stock", ("/stock/m001/credit_hist_info", KOSPI_STOCK, None, None), {}),
        ("_daily_index", ("/stock/m002/hist_info", "1", "20230102", None), {}),
        ("daily_kosdaq_index", ("1", None, None), {}),
    ]
    name, args, kwargs = calls[-1]
    assert args == ("/stock/m001/mass_hist_info", {"jcode": KOSPI_STOCK, "sdate": "20230102", "edate": "20230131"})
    assert list(kwargs) == ["column_info", "sort_key"] and kwargs["sort_key"] == "DATE"
    assert kwargs["column_info"][:3] == [("F12506", "DATE", "date-time"), ("F16013", "SYMBOL", "string"),
                                         ("F15001", "CLOSE", "i8")]

    monkeypatch.delattr(daily, "np")
    monkeypatch.delattr(daily, "datetime")
    with pytest.raises(NameError, match="^name 'datetime' is not defined$"):
        daily._daily_block_stock("/stock/m001/mass_hist_info", KOSPI_STOCK)


class NotAsked(Exception):
    pass


def not_asked(symbol):
    raise NotAsked


@pytest.mark.parametrize("call, message", [
    (lambda: osl.daily_stock(5930), "Argument 'symbol' has incorrect type (expected str, got int)"),
    (lambda: osl.daily_margin_stock(None), "Argument 'symbol' has incorrect type (expected str, got NoneType)"),
    (lambda: daily._daily_block_stock(None, 5930), "Argument 'url' has incorrect type (expected str, got NoneType)"),
    (lambda: daily._daily_index("/stock/m002/hist_info", 1),
     "Argument 'symbol' has incorrect type (expected str, got int)"),
    (lambda: osl.daily_kospi_index(1), "Argument 'symbol' has incorrect type (expected str, got int)"),
    # market is tested before symbol, and before any comparison with the market names
    (lambda: osl.daily_index(None, 1), "Argument 'market' has incorrect type (expected str, got NoneType)"),
    (lambda: osl.daily_index("유가증권", 1), "Argument 'symbol' has incorrect type (expected str, got int)"),
    (lambda: osl.daily_stock(KOSPI_STOCK, None, None, None),
     "daily_stock() takes at most 3 positional arguments (4 given)"),
    (lambda: daily._daily_lend_stock("/stock/m001/loan_hist_info"),
     "_daily_lend_stock() takes at least 2 positional arguments (1 given)"),
    (lambda: osl.daily_index("유가증권"), "daily_index() takes at least 2 positional arguments (1 given)"),
    (lambda: osl.daily_kosdaq_index(), "daily_kosdaq_index() takes at least 1 positional argument (0 given)"),
])
def test_entry_errors_come_before_anything_else(market, monkeypatch, call, message):
    monkeypatch.setattr(daily, "get_stock_market", not_asked)

    with pytest.raises(TypeError) as refused:
        call()

    assert str(refused.value) == message
    assert market.requests == []


# Field code, column and dtype of each frame, in column order.
STOCK_COLUMNS = """
    F12506 DATE datetime64[ns]   F16013 SYMBOL string    F15009 OPEN int64       F15010 HIGH int64
    F15011 LOW int64             F15001 CLOSE int64      F15015 VOLUME int64     F15023 AMOUNT int64
    F15472 CHG int64             F15004 CHG_PCT float64  F15006 CHG_TYPE int64   F16073 EX_EVENT string
    F30704 OPEN_NOTADJ int64     F30705 HIGH_NOTADJ int64              F30706 LOW_NOTADJ int64
    F30700 CLOSE_NOTADJ int64    F30701 CHG_NOTADJ int64               F30702 CHG_PCT_NOTADJ float64
    F30703 CHG_TYPE_NOTADJ string                        F15028 MARKETCAP int64  F16143 SHARES int64
"""
BLOCK_COLUMNS = """
    F12506 DATE datetime64[ns]   F16013 SYMBOL string    F15001 CLOSE int64      F30712 POSTHOUR_PRICE int64
    F15015 VOLUME int64          F33371 PREHOUR_SUM int64        F33372 REGULAR_SUM int64
    F33373 POSTHOUR_SUM int64    F30600 PREHOUR_CLOSING int64    F15292 REGULAR int64
    F15041 POSTHOUR_CLOSING int64        F30718 POSTHOUR_SINGLE int64    F30601 PREHOUR_BLOCK int64
    F30696 REGULAR_BLOCK int64   F15085 POSTHOUR_BLOCK int64
"""
SHORT_COLUMNS = """
    F12506 DATE datetime64[ns]   F16013 SYMBOL string    F15015 VOLUME int64     F15023 AMOUNT int64
    F33094 SHORT_VOLUME int64    F33095 SHORT_AMOUNT int64       F19296 SHORT_VOLUME_ACC int64
    F19297 SHORT_AMOUNT_ACC int64        F19298 SHORT_RATIO float64      F33291 SHORT_AVG_PRICE int64
"""
LEND_COLUMNS = """
    F12506 DATE datetime64[ns]   F16013 SYMBOL string    F34929 LEND_VOLUME_NEW int64
    F34930 LEND_VOLUME_REPAY int64       F14214 LEND_VOLUME_CHG int64    F31813 LEND_VOLUME_PREV int64
    F14212 LEND_VOLUME_ACC int64         F14216 LEND_RATIO int64         F14213 LEND_AMOUNT_ACC int64
    F14215 LEND_AMOUNT_CHG int64
"""
MARGIN_COLUMNS = """
    F12506 DATE datetime64[ns]   F16013 SYMBOL string
    F34529 MARGIN_VOLUME_NEW int64       F34530 MARGIN_AMOUNT_NEW int64
    F34531 MARGIN_VOLUME_REPAY int64     F34532 MARGIN_AMOUNT_REPAY int64
    F14218 MARGIN_VOLUME int64           F14219 MARGIN_AMOUNT int64
    F14090 MARGIN_VOLUME_ACC int64       F14076 MARGIN_AMOUNT_ACC int64
    F34533 MARGIN_VOLUME_RATIO float64   F34534 MARGIN_RATIO float64
    F34523 MARGIN_SHORT_VOLUME_NEW int64         F34524 MARGIN_SHORT_AMOUNT_NEW int64
    F34525 MARGIN_SHORT_VOLUME_REPAY int64       F34526 MARGIN_SHORT_AMOUNT_REPAY int64
    F14221 MARGIN_SHORT_VOLUME int64             F14222 MARGIN_SHORT_AMOUNT int64
    F14081 MARGIN_SHORT_VOLUME_ACC int64         F14077 MARGIN_SHORT_AMOUNT_ACC int64
    F34527 MARGIN_SHORT_VOLUME_RATIO float64     F34528 MARGIN_SHORT_RATIO float64
"""
INDEX_COLUMNS = """
    F12506 DATE datetime64[ns]   F16013 SYMBOL string    F15009 OPEN float64     F15010 HIGH float64
    F15011 LOW float64           F15001 CLOSE float64    F15015 VOLUME int64     F15023 AMOUNT int64
    F15472 CHG float64           F15004 CHG_PCT float64  F15006 CHG_TYPE int64   F15028 MARKETCAP int64
    F16143 SHARES int64          F06023 FOREIGN_RATIO float64          F30812 FLOAT_MARKETCAP int64
    F18417 FLOAT_SHARES int64    F33094 SHORT_VOLUME int64             F33095 SHORT_AMOUNT int64
"""


def parse_columns(text: str) -> list:
    words = text.split()
    return [tuple(words[i:i + 3]) for i in range(0, len(words), 3)]


def answer_rows(table: list) -> list:
    """Two records, newest first, each field a value of its type that tells the rows apart,
    and a field that no table lists."""
    rows = []
    for date, base in (("20230103", 100), ("20230102", 200)):
        row = {"F99999": "extra"}
        for k, (code, _, dtype) in enumerate(table):
            row[code] = {"datetime64[ns]": date, "string": "00", "int64": base + k, "float64": base + k + 0.25}[dtype]
        rows.append(row)
    return rows


@pytest.mark.parametrize("call, path, columns", [
    (lambda: osl.daily_stock(KOSPI_STOCK), "/stock/m001/hist_info", STOCK_COLUMNS),
    (lambda: osl.daily_block_stock(KOSDAQ_STOCK), "/stock/m003/mass_hist_info", BLOCK_COLUMNS),
    (lambda: osl.daily_short_stock(KOSPI_STOCK), "/stock/m001/short_hist_info", SHORT_COLUMNS),
    (lambda: osl.daily_lend_stock(KOSDAQ_STOCK), "/stock/m003/loan_hist_info", LEND_COLUMNS),
    (lambda: osl.daily_margin_stock(KOSPI_STOCK), "/stock/m001/credit_hist_info", MARGIN_COLUMNS),
    (lambda: osl.daily_index("코스닥", "1"), "/stock/m004/hist_info", INDEX_COLUMNS),
])
def test_frame_columns(market, call, path, columns):
    table = parse_columns(columns)
    newest, oldest = answer_rows(table)
    market.answer_results(path, [newest, oldest])

    df = call()

    assert list(df.columns) == [column for _, column, _ in table]
    assert [str(dtype) for dtype in df.dtypes] == [dtype for _, _, dtype in table]
    # Sorted ascending by date and renumbered; each column holds its own field, rows kept together.
    assert df["DATE"].tolist() == [pd.Timestamp("2023-01-02"), pd.Timestamp("2023-01-03")]
    assert df.index.tolist() == [0, 1]
    for code, column, _ in table[1:]:
        assert df[column].tolist() == [oldest[code], newest[code]], column


def test_daily_stock_from_the_service(market):
    df = osl.daily_stock("005930", "20230102", "20230131")

    days = get_sample().history("005930", datetime.date(2023, 1, 2), datetime.date(2023, 1, 31))
    assert len(df) == len(days) == 20
    assert df["DATE"].tolist() == [pd.Timestamp(day.date) for day in days]
    assert (df["SYMBOL"] == "005930").all()
    for column in df.columns.drop(["DATE", "SYMBOL"]):
        assert df[column].tolist() == [getattr(day, column.lower()) for day in days], column
