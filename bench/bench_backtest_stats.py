"""Statistics of a ten-year backtest result: the compiled `backtest_stats_stock_daily` against a
plain pandas function of the same steps, measured in one run.

    python bench/bench_backtest_stats.py

The result frame is made in memory with the backtest's schema (ten years of trading days, a
trade about every fourth day), so no service is needed. Both functions are first checked to give
the same series, item by item and type by type; then each is timed and the ratio printed.
"""
import math
import timeit
from collections import OrderedDict

import numpy as np
import pandas as pd

from ostrel.analysis.stock.backtest import solo
from ostrel.analysis.stock.backtest.const import DF_RESULT_INFO


def stats_pandas(df_result, days_in_year=252):
    N = len(df_result)
    symbol = str(df_result.SYMBOL.iloc[0])
    flag_total = symbol == "TOTAL"
    stats = OrderedDict()
    stats["START_DATE"] = df_result["DATE"].loc[0]
    stats["END_DATE"] = df_result["DATE"].loc[N - 1]
    stats["DAYS"] = len(df_result["DATE"])
    stats["START_PRICE"] = df_result["PRICE"].loc[0]
    stats["END_PRICE"] = df_result["PRICE"].loc[N - 1]
    try:
        stats["BENCHMARK_RETURN"] = (stats["END_PRICE"] - stats["START_PRICE"]) / stats["START_PRICE"]
    except Exception:
        stats["BENCHMARK_RETURN"] = 0.0
    stats["INIT_CASH"] = df_result["CASH"].loc[0] - df_result["CASHFLOW"].loc[0]
    stats["START_VALUE"] = df_result["TOTAL_VALUE"].iloc[0] - df_result["PROFIT"].iloc[0]
    stats["END_VALUE"] = df_result["TOTAL_VALUE"].iloc[-1]
    stats["MAX_VALUE"] = df_result["TOTAL_VALUE"].max()
    try:
        stats["MAX_VALUE_DATE"] = df_result["DATE"].loc[df_result["TOTAL_VALUE"].idxmax()]
    except Exception:
        stats["MAX_VALUE_DATE"] = ""
    stats["MIN_VALUE"] = df_result["TOTAL_VALUE"].min()
    try:
        stats["MIN_VALUE_DATE"] = df_result["DATE"].loc[df_result["TOTAL_VALUE"].idxmin()]
    except Exception:
        stats["MIN_VALUE_DATE"] = ""
    if stats["INIT_CASH"] == 0:
        implied_init_cash = -df_result["CASHFLOW"][df_result["CASHFLOW"] < 0].min()
    else:
        implied_init_cash = stats["INIT_CASH"]
    profit = df_result["PROFIT"].loc[N - 1]
    stats["PROFIT"] = profit
    stats["TOTAL_RETURN"] = profit / implied_init_cash
    stats["ANNUALIZED_RETURN"] = stats["TOTAL_RETURN"] * days_in_year / stats["DAYS"]
    daily_return = df_result["TOTAL_VALUE"].pct_change()
    daily_return.replace([np.inf, -np.inf], np.nan, inplace=True)
    daily_return.dropna(inplace=True)
    stats["VOLATILITY"] = daily_return.std() * np.sqrt(days_in_year)
    stats["SHARPE_RATIO"] = stats["ANNUALIZED_RETURN"] / stats["VOLATILITY"]
    stats["TOTAL_FEE"] = df_result["FEE"].sum()
    stats["TOTAL_TRADE_TAX"] = df_result["TRADE_TAX"].sum()
    stats["TOTAL_SLIPPAGE"] = df_result["SLIPPAGE"].sum()
    stats["TOTAL_COST"] = stats["TOTAL_FEE"] + stats["TOTAL_TRADE_TAX"] + stats["TOTAL_SLIPPAGE"]
    df_result_sell = df_result[df_result["QTY"] < 0]
    df_result_sell_profit = df_result_sell[df_result_sell["REAL_PROFIT"] > 0]
    df_result_sell_loss = df_result_sell[df_result_sell["REAL_PROFIT"] <= 0]
    if not flag_total:
        stats["WINNING_TRADE_COUNT"] = len(df_result_sell_profit)
        stats["LOSING_TRADE_COUNT"] = len(df_result_sell_loss)
        count = stats["WINNING_TRADE_COUNT"] + stats["LOSING_TRADE_COUNT"]
        stats["WIN_RATE"] = stats["WINNING_TRADE_COUNT"] / count if count > 0 else 0
        stats["WINNING_PL_SUM"] = df_result_sell_profit["REAL_PROFIT"].sum()
        stats["LOSING_PL_SUM"] = df_result_sell_loss["REAL_PROFIT"].sum()
        stats["WINNING_PL_AVG"] = df_result_sell_profit["REAL_PROFIT"].mean()
        stats["LOSING_PL_AVG"] = df_result_sell_loss["REAL_PROFIT"].mean()
    drawdown = df_result["HIGHWATERMARK"] - df_result["TOTAL_VALUE"]
    stats["MAXDRAWDOWN"] = -drawdown.max()
    try:
        stats["MAXDRAWDOWN_DATE"] = df_result["DATE"].loc[drawdown.idxmax()]
    except Exception:
        stats["MAXDRAWDOWN_DATE"] = ""
    return pd.Series(stats)


def ten_year_result(seed=7):
    """A result frame of 2520 trading days with the backtest's columns, dtypes and bookkeeping."""
    rng = np.random.default_rng(seed)
    n = 2520
    dates = pd.bdate_range("2014-01-02", periods=n)
    price = np.maximum(1000, (50000 * np.exp(np.cumsum(rng.normal(0, 0.015, n))))).astype("int64")
    qty = np.where(rng.random(n) < 0.25, rng.integers(-30, 31, n), 0).astype("int64")
    position = np.maximum.accumulate(np.zeros(n, dtype="int64"))
    held, lots = 0, []
    fee = np.zeros(n, dtype="int64")
    tax = np.zeros(n, dtype="int64")
    real = np.zeros(n, dtype="int64")
    cashflow = np.zeros(n, dtype="int64")
    for i in range(n):
        q = int(qty[i])
        if q < 0 and -q > held:
            q = -held
        qty[i] = q
        if q:
            fee[i] = math.ceil(abs(q) * price[i] * 0.00015)
            cashflow[i] = -q * price[i] - fee[i]
        if q > 0:
            lots.append([q, int(price[i])])
            real[i] = -fee[i]
        elif q < 0:
            tax[i] = math.ceil(-q * price[i] * 0.002)
            cashflow[i] -= tax[i]
            cost, left = 0, -q
            while left:
                take = min(left, lots[0][0])
                cost += take * lots[0][1]
                lots[0][0] -= take
                left -= take
                if not lots[0][0]:
                    lots.pop(0)
            real[i] = cashflow[i] - cost
        held += q
        position[i] = held
    init_cash = 10_000_000
    cash = init_cash + np.cumsum(cashflow)
    stock_value = position * price
    total = cash + stock_value
    hwm = np.maximum.accumulate(np.concatenate([[init_cash], total[1:]]))
    hwm = np.maximum(hwm, np.concatenate([[init_cash], hwm[:-1]]))
    columns = {
        "DATE": dates, "SYMBOL": "005930", "PRICE": price, "ORDER": qty, "QTY": qty,
        "TRADE_PRICE": np.where(qty != 0, price, 0), "POSITION": position, "AVG_PRICE": 0.0,
        "FEE": fee, "TRADE_TAX": tax, "SLIPPAGE": 0, "CASHFLOW": cashflow, "CASH": cash,
        "HIST_VALUE": 0, "STOCK_VALUE": stock_value, "TOTAL_VALUE": total, "REAL_PROFIT": real,
        "UNREAL_PROFIT": 0, "PROFIT": total - init_cash, "HIGHWATERMARK": hwm, "DRAWDOWN": total - hwm,
    }
    df = pd.DataFrame(columns)
    for name, dtype in DF_RESULT_INFO:
        df[name] = df[name].astype("string" if dtype is str else dtype)
    return df


def same(a, b):
    if list(a.index) != list(b.index):
        return False
    for x, y in zip(a, b):
        if type(x) is not type(y):
            return False
        if not (x == y or (x != x and y != y)):
            return False
    return True


def main():
    df = ten_year_result()
    native, plain = solo.backtest_stats_stock_daily(df), stats_pandas(df)
    assert same(native, plain), pd.concat([native, plain], axis=1)
    print(native.to_string())

    number = 200
    t_native = min(timeit.repeat(lambda: solo.backtest_stats_stock_daily(df), number=number, repeat=5)) / number
    t_plain = min(timeit.repeat(lambda: stats_pandas(df), number=number, repeat=5)) / number
    print(f"{'':24}{'ostrel':>12}{'pandas':>12}{'ratio':>9}")
    print(f"{'10-year statistics':24}{t_native * 1e6:10.1f}us{t_plain * 1e6:10.1f}us{t_plain / t_native:8.1f}x")


if __name__ == "__main__":
    main()
