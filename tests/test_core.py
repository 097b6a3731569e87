"""The client core against the local HTTPS service: the request, the answer table, column tables."""
import datetime
import subprocess
import sys
from collections import OrderedDict

import numpy as np
import pandas as pd
import pytest
import requests

from ostrel.data import _core_ as core
from ostrel.data._core_ import call_api, format_columns

PATH = "/stock/m001/test_info"
ROWS = [{"F12506": "20230111", "F15001": 100}, {"F12506": "20230102", "F15001": 101}]
TABLE = [("F12506", "DATE", datetime.datetime), ("F15001", "CLOSE", np.int64)]


def test_request_body_order_and_credentials(market):
    market.answer_results(PATH, ROWS)
    call_api(PATH, {"jcode": "005930", "sdate": "20230102", "edate": "20230111"})
    (request,) = market.requests
    assert (request.method, request.path) == ("POST", PATH)
    assert request.content_type == "application/x-www-form-urlencoded"
    assert request.fields == [
        ("cust_id", "test-cust"),
        ("auth_key", "test-key"),
        ("jcode", "005930"),
        ("sdate", "20230102"),
        ("edate", "20230111"),
    ]


def test_payload_may_replace_a_credential_in_place_and_default_stays_empty(market):
    market.answer_results(PATH, ROWS)
    call_api(PATH, {"dcnt": 5, "cust_id": "other"})
    call_api(PATH)
    first, second = market.requests
    assert first.fields == [("cust_id", "other"), ("auth_key", "test-key"), ("dcnt", "5")]
    assert second.fields == [("cust_id", "test-cust"), ("auth_key", "test-key")]
    assert call_api.__defaults__[0] == {}


@pytest.mark.parametrize(
    "body, status, error, args",
    [
        ({"success": True, "results": []}, 200, ValueError, ("데이터 없음",)),
        ({"success": True, "results": None}, 200, ValueError, ("데이터 없음",)),
        ({"success": False}, 200, Exception, (None,)),
        ({"success": False, "message": "인증 실패"}, 200, Exception, ("인증 실패",)),
        ({"success": 0, "message": "거부", "results": ROWS}, 200, Exception, ("거부",)),
        ({"results": ROWS}, 200, KeyError, ("success",)),
        ({"success": True}, 200, KeyError, ("results",)),
    ],
)
def test_answer_table(market, body, status, error, args):
    market.answer(PATH, body, status)
    for column_info in (None, TABLE):
        with pytest.raises(error) as err:
            call_api(PATH, column_info=column_info)
        assert type(err.value) is error and err.value.args == args


def test_status_is_not_examined(market):
    market.answer(PATH, {"success": True, "results": ROWS}, status=500)
    df = call_api(PATH, column_info=TABLE, sort_key="DATE")
    assert df["CLOSE"].tolist() == [101, 100]


def test_raw_frame_without_a_column_table(market):
    market.answer_results(PATH, ROWS)
    df = call_api(PATH, sort_key="F12506")
    assert df.columns.tolist() == ["F12506", "F15001"]
    assert df["F12506"].tolist() == ["20230111", "20230102"]


def test_non_json_answer_raises_the_decoding_error(market):
    market.answer_raw(PATH, b"<html>gateway</html>", status=502)
    with pytest.raises(requests.exceptions.JSONDecodeError):
        call_api(PATH)


def test_certificate_is_verified(market, monkeypatch):
    # Without the test CA the service's certificate is not trusted, so nothing is accepted.
    monkeypatch.setenv("REQUESTS_CA_BUNDLE", requests.certs.where())
    market.answer_results(PATH, ROWS)
    with pytest.raises(requests.exceptions.SSLError):
        call_api(PATH)


def test_type_errors_come_before_credentials(monkeypatch):
    def get_api():
        raise AssertionError("credentials asked for")

    monkeypatch.setattr(core, "get_api", get_api)
    for kwargs in ({"payload": OrderedDict()}, {"column_info": ("F1", "X", "string")}):
        with pytest.raises(TypeError):
            call_api(PATH, **kwargs)


def test_import_ignores_every_warning():
    # A catch-all "ignore" goes to the front of the filters when the module is first imported.
    # Importing it imports the package, whose backtest module then puts urllib3's own "ignore"
    # in front; nothing before the catch-all may show a warning.
    code = (
        "import warnings, ostrel.data._core_\n"
        "for action, message, category, module, lineno in warnings.filters:\n"
        "    print(action, message, category.__name__, module, lineno)\n"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120)
    rows = [line.split() for line in out.stdout.splitlines()]
    catch_all = ["ignore", "None", "Warning", "None", "0"]
    assert catch_all in rows, out.stderr
    assert all(row[0] == "ignore" for row in rows[: rows.index(catch_all)])


# ---- column tables ---------------------------------------------------------------------------

RAW = pd.DataFrame(
    {"F12506": ["20230111", "20230102"], "F16013": ["005930", "005930"], "F15001": [100, 101], "F99999": [1, 2]}
)
BASIC = [("F12506", "DATE", datetime.datetime), ("F16013", "SYMBOL", "string"), ("F15001", "CLOSE", np.int64)]


@pytest.mark.parametrize("dates", [["20230111", "20230102"], [20230111, 20230102]])
def test_rename_parse_convert_select_sort(dates):
    raw = RAW.assign(F12506=dates)
    before = raw.copy()
    df = format_columns(raw, BASIC, sort_key="DATE")
    assert df.columns.tolist() == ["DATE", "SYMBOL", "CLOSE"]
    assert df.dtypes.astype(str).tolist() == ["datetime64[ns]", "string", "int64"]
    assert df["DATE"].tolist() == [pd.Timestamp("2023-01-02"), pd.Timestamp("2023-01-11")]
    assert df["CLOSE"].tolist() == [101, 100]
    assert df.index.tolist() == [0, 1]
    pd.testing.assert_frame_equal(raw, before)


def test_descending_sort_and_no_sort_keep_numbering():
    df = format_columns(RAW.set_axis([7, 3]), BASIC)
    assert df["CLOSE"].tolist() == [100, 101] and df.index.tolist() == [0, 1]
    df = format_columns(RAW, BASIC, sort_key="DATE", ascending=False)
    assert df["CLOSE"].tolist() == [100, 101]


BARS = [("F1", "DATETIME", datetime.datetime), ("F2", "DATE", datetime.datetime), ("", "TIME", datetime.time)]


@pytest.mark.parametrize(
    "raw, expected",
    [
        (
            {"F1": [9000000, 9001000], "F2": [20230102, 20230102]},
            {"DATETIME": ["2023-01-02 09:00:00", "2023-01-02 09:00:10"], "TIME": ["09:00:00", "09:00:10"]},
        ),
        (
            {"F1": ["9000000"], "F2": ["20230102"]},
            {"DATETIME": ["2023-01-02 09:00:00"], "TIME": ["09:00:00"]},
        ),
    ],
)
def test_datetime_date_and_derived_time(raw, expected):
    df = format_columns(pd.DataFrame(raw), BARS)
    assert df.columns.tolist() == ["DATETIME", "DATE", "TIME"]
    assert df["DATETIME"].tolist() == [pd.Timestamp(t) for t in expected["DATETIME"]]
    assert df["DATE"].tolist() == [pd.Timestamp("2023-01-02")] * len(df)
    assert df["TIME"].tolist() == [datetime.time.fromisoformat(t) for t in expected["TIME"]]


def test_datetime_without_a_date_is_a_time_of_day():
    df = format_columns(pd.DataFrame({"F1": [15300000]}), [("F1", "DATETIME", datetime.datetime)])
    assert df["DATETIME"].tolist() == [pd.Timestamp("1900-01-01 15:30:00")]


@pytest.mark.parametrize(
    "raw, table, message",
    [
        ({"F1": [9000000], "F2": [20230102]}, [BARS[2], BARS[0], BARS[1]], "TIME 열을 처리할 수 없음."),
        ({"F1": [1]}, [("F1", "DAY", datetime.datetime)], "datetime 형식의 열이름은 DATE 또는 DATETIME 이어야만 함."),
        ({"F1": [9000000], "F2": [2.5]}, BARS, "DATETIME 열을 처리할 수 없음."),
        ({"F1": [1]}, [("F1", "CLOCK", datetime.time)], None),
    ],
)
def test_unusable_tables(raw, table, message):
    with pytest.raises(Exception) as err:
        format_columns(pd.DataFrame(raw), table)
    assert type(err.value) is Exception
    if message:
        assert str(err.value) == message


def test_bad_entry_fails_before_the_frame_is_touched():
    touched = []
    with pytest.raises(ValueError, match="unpack"):
        format_columns(RAW, [("F15001", "CLOSE", np.int64), ("F1", "X")], preprocessing_1=touched.append)
    assert touched == []


@pytest.mark.parametrize("kind, missing", [("string", True), (np.float64, True), (np.int64, False)])
def test_field_missing_from_the_answer(kind, missing):
    table = BASIC + [("F55555", "EXTRA", kind)]
    if missing:
        df = format_columns(RAW, table)
        assert df["EXTRA"].isna().all() and df.columns[-1] == "EXTRA"
    else:
        with pytest.raises((TypeError, ValueError)):
            format_columns(RAW, table)


def test_preprocessing_callables_see_the_working_frame():
    seen = []

    def first(df):
        seen.append(list(df.columns))
        df["CLOSE"] = df["CLOSE"] * 2

    def second(df):
        seen.append(list(df.columns))
        return df.assign(CLOSE=0)  # a new frame is ignored

    df = format_columns(RAW, BASIC + [("", "TIME", "string")], preprocessing_1=first, preprocessing_2=second)
    assert seen == [["DATE", "SYMBOL", "CLOSE", "F99999"], ["DATE", "SYMBOL", "CLOSE", "F99999", "TIME"]]
    assert df["CLOSE"].tolist() == [200, 202]
