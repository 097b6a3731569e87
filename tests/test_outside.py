"""The plain-Python modules around the extension modules: credentials, dates,
ticks, the initial cash of a backtest result and the package namespaces."""

import datetime
import types

import numpy as np
import pandas as pd
import plotly.graph_objects as go
import pytest

import ostrel
import ostrel.analysis.stock.ta as ta
import ostrel.api
from ostrel._utils import _date2dt, _date2dt_startend, _modify_fig_config
from ostrel.analysis.stock.backtest.utils import calc_init_cash_from_df_result
from ostrel.api import get_api, set_api
from ostrel.utils import ticksize

JAN_2 = datetime.date(2023, 1, 2)


def today_between(call):
    """Call ``call`` and also return the days before and after it (midnight may pass)."""
    before = datetime.date.today()
    result = call()
    return before, result, datetime.date.today()


# --- dates ---------------------------------------------------------------------------------


@pytest.mark.parametrize("value", [
    "20230102",
    "2023-01-02",
    JAN_2,
    datetime.datetime(2023, 1, 2, 15, 30),
    pd.Timestamp("2023-01-02 09:00"),
    np.datetime64("2023-01-02"),
])
def test_date2dt_forms(value):
    result = _date2dt(value)

    assert type(result) is datetime.date
    assert result == JAN_2


def test_date2dt_none_is_today():
    before, result, after = today_between(lambda: _date2dt(None))

    assert result in (before, after)


@pytest.mark.parametrize("value, error", [
    ("2023-1-2", ValueError),
    ("2023112", ValueError),
    ("2023-0102", ValueError),
    ("20230230", ValueError),
    ("", ValueError),
    (pd.NaT, ValueError),
    (20230102, TypeError),
    ([2023, 1, 2], TypeError),
])
def test_date2dt_refuses(value, error):
    with pytest.raises(error):
        _date2dt(value)


@pytest.mark.parametrize("start, end, expected", [
    (None, "20230111", (datetime.date(2022, 1, 11), datetime.date(2023, 1, 11))),
    ("2023-01-02", "20230111", (JAN_2, datetime.date(2023, 1, 11))),
    (None, "2024-02-29", (datetime.date(2023, 2, 28), datetime.date(2024, 2, 29))),
    ("20230111", JAN_2, (datetime.date(2023, 1, 11), JAN_2)),  # the order is the caller's
])
def test_date2dt_startend(start, end, expected):
    assert _date2dt_startend(start, end) == expected


def test_date2dt_startend_defaults_to_the_year_up_to_today():
    before, (start, end), after = today_between(lambda: _date2dt_startend(None, None))

    assert end in (before, after)
    assert _date2dt_startend(None, end) == (start, end)


# --- ticks ---------------------------------------------------------------------------------


@pytest.mark.parametrize("price, tick_up, tick_down", [
    (0, 1, 1),
    (1_999, 1, 1),
    (2_000, 5, 1),
    (4_995, 5, 5),
    (5_000, 10, 5),
    (5_010, 10, 10),
    (20_000, 50, 10),
    (50_000, 100, 50),
    (199_900, 100, 100),
    (200_000, 500, 100),
    (500_000, 1_000, 500),
    (1_500_000, 1_000, 1_000),
    (np.int64(50_000), 100, 50),
    (4_999.5, 5, 5),
])
def test_ticksize(price, tick_up, tick_down):
    up, down = ticksize(price), ticksize(price, up=False)

    assert (up, down) == (tick_up, tick_down)
    assert type(up) is int and type(down) is int


@pytest.mark.parametrize("price, error", [(-1, ValueError), (float("nan"), ValueError), ("5000", TypeError), (True, TypeError)])
def test_ticksize_refuses(price, error):
    with pytest.raises(error):
        ticksize(price)


# --- credentials ---------------------------------------------------------------------------

SECRET = "s3cret-key"


@pytest.fixture
def no_credentials(monkeypatch):
    monkeypatch.setattr(ostrel.api, "_credentials", None)
    monkeypatch.delenv("OSTREL_CUST_ID", raising=False)
    monkeypatch.delenv("OSTREL_AUTH_KEY", raising=False)
    return monkeypatch


@pytest.mark.parametrize("given, env, expected", [
    (("cust", "key"), {}, ("cust", "key")),
    (("cust", "key"), {"OSTREL_CUST_ID": "env-cust", "OSTREL_AUTH_KEY": "env-key"}, ("cust", "key")),
    (None, {"OSTREL_CUST_ID": "env-cust", "OSTREL_AUTH_KEY": "env-key"}, ("env-cust", "env-key")),
])
def test_get_api_precedence(no_credentials, given, env, expected):
    for name, value in env.items():
        no_credentials.setenv(name, value)
    if given:
        set_api(*given)

    assert get_api() == expected


@pytest.mark.parametrize("env", [
    {},
    {"OSTREL_AUTH_KEY": SECRET},
    {"OSTREL_CUST_ID": "env-cust", "OSTREL_AUTH_KEY": ""},
])
def test_missing_credentials_say_how_to_set_them(no_credentials, env):
    for name, value in env.items():
        no_credentials.setenv(name, value)

    with pytest.raises(RuntimeError) as raised:
        get_api()

    message = str(raised.value)
    assert "set_api" in message and "OSTREL_CUST_ID" in message and "OSTREL_AUTH_KEY" in message
    assert SECRET not in message


@pytest.mark.parametrize("cust_id, auth_key, error", [
    ("cust", SECRET.encode(), TypeError),
    ("cust", None, TypeError),
    ("", SECRET, ValueError),
])
def test_set_api_refuses_without_showing_the_key(no_credentials, cust_id, auth_key, error):
    with pytest.raises(error) as raised:
        set_api(cust_id, auth_key)

    assert SECRET not in str(raised.value)
    assert ostrel.api._credentials is None


# --- backtest results, chart, namespaces ------------------------------------------------------


def test_calc_init_cash_from_df_result():
    df_result = pd.DataFrame({"CASH": [498_924, 702_085], "CASHFLOW": [-501_076, 203_161]}, dtype=np.int64)
    before = df_result.copy()

    init_cash = calc_init_cash_from_df_result(df_result)

    assert type(init_cash) is int and init_cash == 1_000_000
    pd.testing.assert_frame_equal(df_result, before)


def test_modify_fig_config_returns_the_figure():
    fig = go.Figure()

    assert _modify_fig_config(fig) is fig


def test_namespaces():
    assert ostrel.set_api is set_api
    from ostrel.analysis.stock.backtest.log import get_logger
    from ostrel.analysis.stock.backtest.splitmerge import handle_stock_merge, handle_stock_split
    from ostrel.analysis.stock.ta.momentum._gx39 import macd
    from ostrel.data._core_ import call_api
    from ostrel.data.stock.daily import daily_stock

    assert (ostrel.daily_stock, ostrel.call_api, ostrel.get_logger, ostrel.macd) == (daily_stock, call_api, get_logger, macd)
    assert (ostrel.handle_stock_split, ostrel.handle_stock_merge) == (handle_stock_split, handle_stock_merge)
    from ostrel.data import daily_stock as from_data

    assert from_data is daily_stock
    # Only indicator functions are star-exported, never the subpackages bound beside them.
    assert not any(isinstance(getattr(ta, name), types.ModuleType) for name in ta.__all__)
