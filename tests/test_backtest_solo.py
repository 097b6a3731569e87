"""The backtest module: its namespace in body order, exports, captured defaults, annotations,
docstrings, and the call-time lookup of its own functions."""

import inspect
import subprocess
import sys

import pytest

import ostrel as osl
from ostrel.analysis.stock.backtest import const, solo

PUBLIC = ["backtest_stock_daily", "backtest_update_stock_daily", "backtest_plot_stock_daily",
          "backtest_stats_stock_daily"]
FUNCTIONS = ["_backtest_update_stock_daily", "backtest_update_stock_daily", "backtest_stock_daily",
             "backtest_plot_stock_daily", "backtest_stats_stock_daily"]


def test_namespace_in_body_order():
    names = [n for n in vars(solo) if not n.startswith("__") or n == "__all__"]
    assert names == [
        "__all__", "dt", "inspect", "logging", "math", "warnings", "OrderedDict", "copy", "Callable", "Optional",
        "Union", "cast", "np", "pd", "go", "_date2dt", "_get_stock_symbols", "_modify_fig_config", "daily_stock",
        "DATE_IN", "OstrelInvalidSymbol", "OstrelNotAllowLoan", "OstrelNotAllowShort", "OstrelUpperLimit",
        "OstrelLowerLimit", "ticksize", "is_datetime64_ns_dtype", "is_integer_dtype", "is_string_dtype",
        "make_subplots", "BACKTEST_BROKER_FEE_PERCENT", "BACKTEST_EXCHANGE_FEE_PERCENT",
        "BACKTEST_TRADE_TAX_PERCENT", "BACKTEST_SLIPPAGE_TICK", "DF_RESULT_INFO", "DF_POSITION_INFO",
        "EMPTY_DF_RESULT", "EMPTY_DF_POSITION", "handle_stock_split", "handle_stock_merge", "get_logger",
        "calc_init_cash_from_df_result", "urllib3", *FUNCTIONS]
    import copy
    import datetime
    import ostrel.utils
    assert solo.dt is datetime and solo.copy is copy.copy and solo.ticksize is ostrel.utils.ticksize
    assert solo.EMPTY_DF_RESULT is const.EMPTY_DF_RESULT


def test_star_import_and_package_exports():
    scope = {}
    exec("from ostrel.analysis.stock.backtest.solo import *", scope)
    assert sorted(n for n in scope if n != "__builtins__") == sorted(PUBLIC)
    assert solo.__all__ == PUBLIC
    assert all(getattr(osl, n) is getattr(solo, n) for n in PUBLIC)


def test_defaults_annotations_and_docstrings():
    assert solo._backtest_update_stock_daily.__defaults__ is None
    assert solo.backtest_update_stock_daily.__defaults__ == (
        0, None, None, None, 0, False, False, 0.0, 0.0, 0.0, 0, False, None, None, None, None, False)
    assert solo.backtest_stock_daily.__defaults__ == (
        None, None, 0, False, False, 0.0, 0.0, 0.0, 0, False, False, None, None, None, None, False)
    assert solo.backtest_plot_stock_daily.__defaults__ == (None, 800, None)
    assert solo.backtest_stats_stock_daily.__defaults__ == (252,)
    assert [type(v) for v in solo.backtest_stock_daily.__defaults__[5:9]] == [float, float, float, int]

    assert solo._backtest_update_stock_daily.__annotations__ == {
        "date_dt": "dt.date", "symbol": "str", "order": "int", "price": "int", "df_result": "pd.DataFrame",
        "df_position": "pd.DataFrame", "init_cash": "int", "trade_close": "bool", "allow_loan": "bool",
        "broker_fee_percent": "float", "exchange_fee_percent": "float", "trade_tax_percent": "float",
        "slippage_tick": "int", "logger": "logging.Logger", "return": "tuple[pd.DataFrame, pd.DataFrame]"}
    update = solo.backtest_update_stock_daily.__annotations__
    assert update["df_result"] == "Optional[pd.DataFrame]" and update["date"] == "DATE_IN"
    assert update["return_logger"] == "Optional[bool]" and update["return"] == (
        "tuple[pd.DataFrame, pd.DataFrame] | tuple[pd.DataFrame, pd.DataFrame, logging.Logger]")
    driver = solo.backtest_stock_daily.__annotations__
    assert driver["order"] == ("Union[pd.DataFrame, Callable[[str, dt.datetime, pd.DataFrame, pd.DataFrame, "
                               "logging.Logger], int]]")
    assert driver["return"] == ("Union[pd.DataFrame, tuple[pd.DataFrame, pd.DataFrame], tuple[pd.DataFrame, "
                                "logging.Logger], tuple[pd.DataFrame, pd.DataFrame, logging.Logger]]")
    assert list(inspect.signature(solo.backtest_stock_daily).parameters) == [
        "symbol", "order", "start_date", "end_date", "init_cash", "close_on_end", "allow_loan", "broker_fee_percent",
        "exchange_fee_percent", "trade_tax_percent", "slippage_tick", "return_position", "use_notadj", "logger",
        "logname", "logpath", "loglevel", "return_logger"]

    first_lines = [getattr(solo, n).__doc__.splitlines()[0].strip() for n in FUNCTIONS]
    assert first_lines == ["단일 주식의 일간기준 백테스트 결과를 업데이트하는 내부 함수",
                           "단일 주식의 일간기준 백테스트 결과를 하루 단위로 업데이트하는 함수",
                           "단일 주식의 일간기준 백테스트 수행", "백테스트 결과를 챠트로 시각화하는 함수",
                           "백테스트의 성능 평가를 위한 함수"]
    for name in ["backtest_update_stock_daily", "backtest_stock_daily"]:
        assert "사용 예::" in getattr(solo, name).__doc__


def test_defaults_stay_when_the_constants_are_rebound(monkeypatch):
    monkeypatch.setattr(const, "BACKTEST_BROKER_FEE_PERCENT", 0.5)
    monkeypatch.setattr(solo, "BACKTEST_BROKER_FEE_PERCENT", 0.5)
    monkeypatch.setattr(solo, "BACKTEST_SLIPPAGE_TICK", 3)
    assert solo.backtest_update_stock_daily.__defaults__[7:11] == (0.0, 0.0, 0.0, 0)
    assert solo.backtest_stock_daily.__defaults__[5:9] == (0.0, 0.0, 0.0, 0)


def test_the_driver_calls_the_update_the_module_binds_now(monkeypatch):
    seen = []
    monkeypatch.setattr(solo, "_get_stock_symbols", lambda: {"005930"})
    monkeypatch.setattr(solo, "backtest_update_stock_daily", lambda **kwargs: seen.append(kwargs) or (
        kwargs["df_result"], kwargs["df_position"]))
    import pandas as pd
    monkeypatch.setattr(solo, "daily_stock", lambda *args: pd.DataFrame(
        {"DATE": pd.to_datetime(["2023-01-02", "2023-01-03"]), "SYMBOL": "005930", "CLOSE": [1, 2]}))
    result = solo.backtest_stock_daily("005930", pd.DataFrame({"DATE": ["20230102"], "ORDER": [1]}))
    assert [k["order"] for k in seen] == [1, 0] and result.empty


@pytest.mark.parametrize("call, error, message", [
    (lambda: solo.backtest_stats_stock_daily(None, 1.0), TypeError, "Argument 'days_in_year' has incorrect type"),
    (lambda: solo.backtest_stats_stock_daily(), TypeError, r"takes at least 1 positional argument \(0 given\)"),
    (lambda: solo.backtest_plot_stock_daily(None, 1), TypeError, "Argument 'title' has incorrect type"),
    (lambda: solo.backtest_plot_stock_daily(None, height=True), TypeError, "Argument 'height' has incorrect type"),
    (lambda: solo.backtest_plot_stock_daily(None, None, 800, None, 1), TypeError,
     r"takes at most 4 positional arguments \(5 given\)"),
])
def test_statistics_and_chart_entry_tests(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_the_import_switches_urllib3_warnings_off():
    code = ("import urllib3; urllib3.disable_warnings = lambda *args: print('disabled', args); "
            "import ostrel.analysis.stock.backtest.solo")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert done.stdout == "disabled ()\n"
