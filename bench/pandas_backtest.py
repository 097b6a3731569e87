"""The single-stock daily backtest written the plain pandas way: the baseline of bench_backtest.py.

Same functions, same arguments, same frames, warnings and log lines as
`ostrel.analysis.stock.backtest.solo`, but each booked day is one pandas concat
and one astype per frame, exactly as a straightforward Python version does it.

Every collaborator is a module-level name looked up when a function runs
(`daily_stock`, `ticksize`, `get_logger`, `calc_init_cash_from_df_result`,
`_get_stock_symbols`, `_date2dt`, the empty frames), so a benchmark can rebind
them here and in the native module alike.
"""

import copy as _copy_module
import datetime as dt
import inspect
import logging
import math
import warnings
from typing import Callable, Optional, Union, cast

import numpy as np
import pandas as pd
from pandas.api.types import is_datetime64_ns_dtype, is_integer_dtype

from ostrel._utils import _date2dt, _get_stock_symbols
from ostrel.analysis.stock.backtest.const import (
    BACKTEST_BROKER_FEE_PERCENT,
    BACKTEST_EXCHANGE_FEE_PERCENT,
    BACKTEST_SLIPPAGE_TICK,
    BACKTEST_TRADE_TAX_PERCENT,
    EMPTY_DF_POSITION,
    EMPTY_DF_RESULT,
)
from ostrel.analysis.stock.backtest.log import get_logger
from ostrel.analysis.stock.backtest.utils import calc_init_cash_from_df_result
from ostrel.data.stock.daily import daily_stock
from ostrel.types import (
    DATE_IN,
    OstrelInvalidSymbol,
    OstrelLowerLimit,
    OstrelNotAllowLoan,
    OstrelNotAllowShort,
    OstrelUpperLimit,
)
from ostrel.utils import ticksize

copy = _copy_module.copy

__all__ = ["backtest_stock_daily", "backtest_update_stock_daily"]


_HEAPTYPE = 1 << 9


def _type_name(value):
    # The name the interpreter's C level gives a type: a class defined in Python by its
    # bare name, a compiled one by its dotted name ("numpy.int64"), a builtin bare.
    kind = type(value)
    if kind.__flags__ & _HEAPTYPE or kind.__module__ == "builtins":
        return kind.__name__
    return kind.__module__ + "." + kind.__name__


def _exact(name, value, kind, none_ok=False):
    # The compiled functions refuse subclasses (bool for int) and, unless optional, None.
    if value is None and none_ok:
        return
    if type(value) is not kind:
        raise TypeError(
            "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)"
            % (name, kind.__name__, _type_name(value))
        )


def _backtest_update_stock_daily(
    date_dt: "dt.date",
    symbol: "str",
    order: "int",
    price: "int",
    df_result: "pd.DataFrame",
    df_position: "pd.DataFrame",
    init_cash: "int",
    trade_close: "bool",
    allow_loan: "bool",
    broker_fee_percent: "float",
    exchange_fee_percent: "float",
    trade_tax_percent: "float",
    slippage_tick: "int",
    logger: "logging.Logger",
) -> "tuple[pd.DataFrame, pd.DataFrame]":
    """단일 주식의 일간기준 백테스트 결과를 업데이트하는 내부 함수"""
    _exact("symbol", symbol, str)
    _exact("order", order, int)
    _exact("price", price, int)
    _exact("init_cash", init_cash, int)
    broker_fee_percent = float(broker_fee_percent)
    exchange_fee_percent = float(exchange_fee_percent)
    trade_tax_percent = float(trade_tax_percent)
    _exact("slippage_tick", slippage_tick, int)

    df_result_dtypes = df_result.dtypes
    df_position_dtypes = df_position.dtypes

    if len(df_position) > 0:
        prev_position = df_position["QTY"].sum()
        prev_avg_price = df_position["HIST_VALUE"].sum() / prev_position
    else:
        prev_position = 0
        prev_avg_price = 0.0

    if len(df_result) > 0:
        prev_cash = df_result["CASH"].iloc[-1]
        prev_total_value = df_result["TOTAL_VALUE"].iloc[-1]
        prev_profit = df_result["PROFIT"].iloc[-1]
    else:
        prev_cash = init_cash
        prev_total_value = init_cash
        prev_profit = 0

    date_text = date_dt.strftime("%Y-%m-%d")

    qty = order
    if trade_close:
        logger.info("정리 매매: 주문수량 무시하고 잔고 매도")
        qty = -prev_position
    position = prev_position + qty

    if position < 0:
        warnings.warn("공매도 금지 오류: 매도 수량이 현재 보유수량보다 큼", OstrelNotAllowShort)
        logger.warning("[" + date_text + "] <OstrelNotAllowShort> 공매도 금지 오류: 매도 수량이 현재 보유수량보다 큼")
        qty = 0
        position = prev_position

    def calculate_cash():
        if qty > 0:
            trade_price = price + slippage_tick * ticksize(price)
        elif qty < 0:
            trade_price = price - slippage_tick * ticksize(price, up=False)
        else:
            trade_price = 0
        amount = qty * trade_price
        broker_fee = math.ceil(abs(amount) * broker_fee_percent * 0.01)
        exchange_fee = math.ceil(abs(amount) * exchange_fee_percent * 0.01)
        fee = int(broker_fee) + int(exchange_fee)
        trade_tax = 0
        if qty < 0:
            trade_tax = int(math.ceil(abs(amount) * trade_tax_percent * 0.01))
        cashflow = -amount - fee - trade_tax
        cash = prev_cash + cashflow
        return trade_price, fee, trade_tax, cashflow, cash

    trade_price, fee, trade_tax, cashflow, cash = calculate_cash()

    if cash < 0 and not allow_loan:
        warnings.warn("융자 금지 오류: 매매가능 현금 미보유", OstrelNotAllowLoan)
        logger.warning("[" + date_text + "] <OstrelNotAllowLoan> 융자 금지 오류: 매매가능 현금 미보유")
        qty = 0
        position = prev_position
        trade_price, fee, trade_tax, cashflow, cash = calculate_cash()

    if qty == 0:
        avg_price = prev_avg_price
        real_profit = 0
        slippage = 0
    elif qty > 0:
        new_position_row = [
            pd.Timestamp(date_dt),
            symbol,
            int(qty),
            int(trade_price),
            int(qty * trade_price),
            int(fee),
            True,
        ]
        df_position_new = pd.DataFrame([new_position_row], columns=df_position.columns)
        df_position = pd.concat([df_position_new, df_position])
        avg_price = (df_position["QTY"] * df_position["TRADE_PRICE"]).sum() / df_position["QTY"].sum()
        real_profit = -fee
        slippage = abs((trade_price - price) * qty)
    else:
        qty_remain = qty
        buy_value_list = []
        for k, q in enumerate(df_position.to_dict("records")):
            if q["QTY"] + qty_remain > 0:
                old_qty = df_position.loc[k, "QTY"]
                df_position.loc[k, "QTY"] += qty_remain
                cur_qty = df_position.loc[k, "QTY"]
                df_position.loc[k, "HIST_VALUE"] = cur_qty * q["TRADE_PRICE"]
                new_ratio = cur_qty / old_qty
                old_fee = df_position.loc[k, "FEE"]
                new_fee = int(new_ratio * old_fee)
                df_position.loc[k, "FEE"] = new_fee
                buy_value_list.append(abs(qty_remain) * q["TRADE_PRICE"])
                break
            elif q["QTY"] + qty_remain == 0:
                df_position.loc[k, "NOT_DELETE"] = False
                buy_value_list.append(abs(qty_remain) * q["TRADE_PRICE"])
                break
            else:
                df_position.loc[k, "NOT_DELETE"] = False
                qty_remain += q["QTY"]
                buy_value_list.append(q["QTY"] * q["TRADE_PRICE"])
        df_position = df_position[df_position["NOT_DELETE"]]
        if len(df_position) > 0:
            avg_price = (df_position["QTY"] * df_position["TRADE_PRICE"]).sum() / df_position["QTY"].sum()
        else:
            avg_price = 0.0
        real_profit = cashflow - np.sum(buy_value_list)
        slippage = abs((price - trade_price) * qty)

    hist_value = int(position * avg_price)
    stock_value = position * price
    unreal_profit = stock_value - hist_value
    total_value = cash + stock_value
    value_change = total_value - prev_total_value
    if len(df_result) > 0:
        prev_highwatermark = df_result["HIGHWATERMARK"].iloc[-1]
        highwatermark = prev_highwatermark if prev_highwatermark > total_value else total_value
    else:
        highwatermark = init_cash
    drawdown = highwatermark - total_value
    profit = prev_profit + value_change

    new_result_row = pd.Series(
        {
            "DATE": pd.Timestamp(date_dt),
            "SYMBOL": symbol,
            "PRICE": price,
            "ORDER": order,
            "QTY": qty,
            "TRADE_PRICE": trade_price,
            "POSITION": position,
            "AVG_PRICE": avg_price,
            "FEE": fee,
            "TRADE_TAX": trade_tax,
            "SLIPPAGE": slippage,
            "CASHFLOW": cashflow,
            "CASH": cash,
            "HIST_VALUE": hist_value,
            "STOCK_VALUE": stock_value,
            "TOTAL_VALUE": total_value,
            "REAL_PROFIT": real_profit,
            "UNREAL_PROFIT": unreal_profit,
            "PROFIT": profit,
            "HIGHWATERMARK": highwatermark,
            "DRAWDOWN": drawdown,
        }
    )
    df_result = pd.concat([df_result, pd.DataFrame([new_result_row])], ignore_index=True)

    df_result = df_result.astype(df_result_dtypes)
    df_position = df_position.astype(df_position_dtypes)
    df_result["SYMBOL"] = df_result["SYMBOL"].astype("string")
    df_position["SYMBOL"] = df_position["SYMBOL"].astype("string")
    df_position = df_position.sort_values("DATE").reset_index(drop=True)

    logger.info(
        "["
        + date_text
        + "] 종목: "
        + symbol
        + ", 주문전 보유수량: "
        + format(prev_position, "6,")
        + " 주문수량: "
        + format(order, "6,")
        + ", 매매수량: "
        + format(qty, "6,")
        + ", 주문후 보유수량: "
        + format(position, "6,")
    )
    return df_result, df_position


def backtest_update_stock_daily(
    symbol: "str",
    order: "int" = 0,
    date: "DATE_IN" = None,
    df_result: "Optional[pd.DataFrame]" = None,
    df_position: "Optional[pd.DataFrame]" = None,
    init_cash: "int" = 0,
    trade_close: "bool" = False,
    allow_loan: "bool" = False,
    broker_fee_percent: "float" = float(BACKTEST_BROKER_FEE_PERCENT),
    exchange_fee_percent: "float" = float(BACKTEST_EXCHANGE_FEE_PERCENT),
    trade_tax_percent: "float" = float(BACKTEST_TRADE_TAX_PERCENT),
    slippage_tick: "int" = int(BACKTEST_SLIPPAGE_TICK),
    use_notadj: "bool" = False,
    logger: "Optional[logging.Logger]" = None,
    logname: "Optional[str]" = None,
    logpath: "Optional[str]" = None,
    loglevel: "Optional[int]" = None,
    return_logger: "Optional[bool]" = False,
) -> "tuple[pd.DataFrame, pd.DataFrame] | tuple[pd.DataFrame, pd.DataFrame, logging.Logger]":
    """단일 주식의 일간기준 백테스트 결과를 하루 단위로 업데이트하는 함수"""
    _exact("symbol", symbol, str)
    _exact("order", order, int)
    _exact("init_cash", init_cash, int)
    broker_fee_percent = float(broker_fee_percent)
    exchange_fee_percent = float(exchange_fee_percent)
    trade_tax_percent = float(trade_tax_percent)
    _exact("slippage_tick", slippage_tick, int)
    _exact("logname", logname, str, none_ok=True)
    _exact("logpath", logpath, str, none_ok=True)
    _exact("loglevel", loglevel, int, none_ok=True)

    if logger is None:
        logger = get_logger(logname, logpath, loglevel)

    date_dt = _date2dt(date)

    if df_result is None:
        df_result = EMPTY_DF_RESULT.copy()
    elif len(df_result) > 0:
        init_cash = calc_init_cash_from_df_result(df_result)
        if init_cash is not None and type(init_cash) is not int:
            raise TypeError("Expected %s, got %.200s" % ("int", _type_name(init_cash)))

    if len(df_result) > 0:
        dt_last_result = df_result["DATE"].max().date()
        if dt_last_result >= date_dt:
            raise ValueError("date 값이 과거임")
    else:
        dt_last_result = None

    stock_symbols = _get_stock_symbols()
    if symbol not in stock_symbols:
        warnings.warn("존재하지 않는 주식 종목 단축코드: " + symbol, OstrelInvalidSymbol)
        logger.warning(
            "[" + date_dt.strftime("%Y-%m-%d") + "] <OstrelInvalidSymbol> 존재하지 않는 주식 종목 단축코드: " + symbol
        )
        if return_logger:
            return copy(df_result), copy(df_position), logger
        return copy(df_result), copy(df_position)

    if df_position is None:
        df_position = EMPTY_DF_POSITION.copy()

    if dt_last_result is None:
        df_close = daily_stock(symbol, date_dt, date_dt)
    else:
        df_close = daily_stock(symbol, dt_last_result, date_dt)
        df_close = df_close[df_close["DATE"].dt.date > dt_last_result].reset_index(drop=True)

    if len(df_close) == 0:
        raise ValueError("해당 날짜의 주식 가격이 존재하지 않음")

    N = len(df_close)
    df_result_updated = df_result.copy()
    df_position_updated = df_position.copy()

    for i, r in df_close.iterrows():
        date_i_dt = r["DATE"].date()
        price_i = int(r["CLOSE_NOTADJ"]) if use_notadj else int(r["CLOSE"])
        order_i = order if date_i_dt == date_dt else 0
        if r["CHG_TYPE"] in (1, 6) and order_i > 0:
            warnings.warn("상한가 주식 종목 단축코드: " + symbol, OstrelUpperLimit)
            logger.warning("[" + date_dt.strftime("%Y-%m-%d") + "] <OstrelUpperLimit> 상한가 주식 종목 단축코드: " + symbol)
            order_i = 0
        if r["CHG_TYPE"] in (4, 8) and order_i < 0:
            warnings.warn("하한가 주식 종목 단축코드: " + symbol, OstrelLowerLimit)
            logger.warning("[" + date_dt.strftime("%Y-%m-%d") + "] <OstrelLowerLimit> 하한가 주식 종목 단축코드: " + symbol)
            order_i = 0
        trade_close_i = bool(trade_close) and i == N - 1
        df_result_updated, df_position_updated = _backtest_update_stock_daily(
            symbol=symbol,
            order=order_i,
            date_dt=date_i_dt,
            price=price_i,
            df_result=df_result_updated,
            df_position=df_position_updated,
            init_cash=init_cash,
            trade_close=trade_close_i,
            allow_loan=allow_loan,
            broker_fee_percent=broker_fee_percent,
            exchange_fee_percent=exchange_fee_percent,
            trade_tax_percent=trade_tax_percent,
            slippage_tick=slippage_tick,
            logger=logger,
        )

    if return_logger:
        return df_result_updated, df_position_updated, logger
    return df_result_updated, df_position_updated


def backtest_stock_daily(
    symbol: "str",
    order: "Union[pd.DataFrame, Callable[[str, dt.datetime, pd.DataFrame, pd.DataFrame, logging.Logger], int]]",
    start_date: "DATE_IN" = None,
    end_date: "DATE_IN" = None,
    init_cash: "int" = 0,
    close_on_end: "bool" = False,
    allow_loan: "bool" = False,
    broker_fee_percent: "float" = float(BACKTEST_BROKER_FEE_PERCENT),
    exchange_fee_percent: "float" = float(BACKTEST_EXCHANGE_FEE_PERCENT),
    trade_tax_percent: "float" = float(BACKTEST_TRADE_TAX_PERCENT),
    slippage_tick: "int" = int(BACKTEST_SLIPPAGE_TICK),
    return_position: "bool" = False,
    use_notadj: "bool" = False,
    logger: "Optional[logging.Logger]" = None,
    logname: "Optional[str]" = None,
    logpath: "Optional[str]" = None,
    loglevel: "Optional[int]" = None,
    return_logger: "Optional[bool]" = False,
) -> "Union[pd.DataFrame, tuple[pd.DataFrame, pd.DataFrame], tuple[pd.DataFrame, logging.Logger], tuple[pd.DataFrame, pd.DataFrame, logging.Logger]]":
    """단일 주식의 일간기준 백테스트 수행"""
    broker_fee_percent = float(broker_fee_percent)
    exchange_fee_percent = float(exchange_fee_percent)
    trade_tax_percent = float(trade_tax_percent)
    _exact("symbol", symbol, str)
    _exact("init_cash", init_cash, int)
    _exact("slippage_tick", slippage_tick, int)
    _exact("logname", logname, str, none_ok=True)
    _exact("logpath", logpath, str, none_ok=True)
    _exact("loglevel", loglevel, int, none_ok=True)

    if logger is None:
        logger = get_logger(logname, logpath, loglevel)

    def answer(df_result, df_position):
        if return_position:
            if return_logger:
                return df_result, df_position, logger
            return df_result, df_position
        if return_logger:
            return df_result, logger
        return df_result

    if symbol not in _get_stock_symbols():
        warnings.warn("존재하지 않는 주식 종목 단축코드: " + symbol, OstrelInvalidSymbol)
        logger.warning("<OstrelInvalidSymbol> 존재하지 않는 주식 종목 단축코드: " + symbol)
        return answer(None, None)

    if init_cash < 0:
        raise ValueError("초기 현금이 음수")
    if broker_fee_percent < 0:
        raise ValueError("증권사 수수료율이 음수")
    if exchange_fee_percent < 0:
        raise ValueError("유관기관 수수료율이 음수")
    if trade_tax_percent < 0:
        raise ValueError("증권양도세율이 음수")

    df_result = EMPTY_DF_RESULT.copy()
    df_position = EMPTY_DF_POSITION.copy()

    if isinstance(order, pd.DataFrame):
        df_order = order.copy()
        if "DATE" not in df_order.columns:
            raise ValueError("날짜 열 'DATE' 없음")
        if "ORDER" not in df_order.columns:
            raise ValueError("수문수량 열 'ORDER' 없음")
        if not is_integer_dtype(df_order["ORDER"]):
            raise ValueError("주문수량 열 형식이 정수가 아님")
        if not is_datetime64_ns_dtype(df_order["DATE"]):
            try:
                df_order["DATE"] = pd.to_datetime(df_order["DATE"])
            except Exception:
                raise ValueError("날짜 열 형식이 datetime64[ns] 또는 to_datetime 함수로 변환가능한 문자열이 아님")
        if df_order["DATE"].duplicated().any():
            raise ValueError("중복된 날짜가 존재")
        if (df_order["DATE"].dt.dayofweek >= 5).any():
            raise ValueError("주말인 날짜가 존재")
        if start_date is None:
            if is_datetime64_ns_dtype(df_order["DATE"]):
                start_date = df_order["DATE"].min().strftime("%Y%m%d")
            else:
                raise ValueError("start_date가 None이면 DATE열은 문자열 또는 datetime64[ns]형이어야 함")
        if end_date is None:
            if is_datetime64_ns_dtype(df_order["DATE"]):
                end_date = df_order["DATE"].max().strftime("%Y%m%d")
            else:
                raise ValueError("end_date가 None이면 DATE열은 문자열 또는 datetime64[ns]형이어야 함")

        df_close = daily_stock(symbol, start_date, end_date)[["DATE", "SYMBOL", "CLOSE"]]
        start_date_ts = df_close["DATE"].iloc[0]
        end_date_ts = df_close["DATE"].iloc[-1]

        df_order = df_order[(df_order["DATE"] >= start_date_ts) & (df_order["DATE"] <= end_date_ts)]
        date_error = list(set(df_order["DATE"].values) - set(df_close["DATE"].values))
        if len(date_error) > 0:
            raise Exception("주문 데이터프레임에 주문 불가능 날자 포함")

        df = pd.merge(df_close, df_order, on="DATE", how="left").fillna(0)
        df["ORDER"] = df["ORDER"].astype(np.int64)

        df = pd.concat(
            [df[df["DATE"] == start_date_ts], df[df["ORDER"] != 0], df[df["DATE"] == end_date_ts]]
        )
        df = df.drop_duplicates().reset_index(drop=True)

        for _, row in df.iterrows():
            trade_close = bool(close_on_end and row["DATE"] == end_date_ts)
            df_result, df_position = cast(
                tuple,
                backtest_update_stock_daily(
                    symbol=symbol,
                    order=int(row["ORDER"]),
                    date=row["DATE"],
                    df_result=df_result,
                    df_position=df_position,
                    init_cash=init_cash,
                    trade_close=trade_close,
                    allow_loan=allow_loan,
                    broker_fee_percent=broker_fee_percent,
                    exchange_fee_percent=exchange_fee_percent,
                    trade_tax_percent=trade_tax_percent,
                    slippage_tick=slippage_tick,
                    use_notadj=use_notadj,
                    logger=logger,
                ),
            )
    elif callable(order):
        params_name = list(inspect.signature(order).parameters.keys())
        if len(params_name) < 5:
            raise ValueError("order 함수의 인수개수가 5 미만")
        for position, (name, ordinal) in enumerate(
            (("symbol", "첫번째"), ("date", "두번째"), ("df_result", "세번째"), ("df_position", "네번째"), ("logger", "다섯번째"))
        ):
            if params_name[position] != name:
                raise ValueError(f"order 함수의 {ordinal} 인수이름이 {name} 아님")
        if start_date is None:
            raise ValueError("주문정보가 함수인 경우 반드시 날짜 입력")
        if end_date is None:
            raise ValueError("주문정보가 함수인 경우 반드시 날짜 입력")
        start_date_dt = _date2dt(start_date)
        end_date_dt = _date2dt(end_date)
        if start_date_dt > end_date_dt:
            raise ValueError("시작일이 종료일보다 나중")

        df_price = daily_stock(symbol, start_date_dt, end_date_dt)
        date_range = df_price["DATE"]
        end_date_dt_new = date_range.iloc[-1].date()
        if end_date_dt_new != end_date_dt:
            logger.info("종료일 수정: " + end_date_dt.strftime("%Y-%m-%d") + " -> " + end_date_dt_new.strftime("%Y-%m-%d"))
            end_date_dt = end_date_dt_new

        for date_i_ts in date_range:
            date_i_dt = date_i_ts.date()
            order_i = order(symbol, date_i_dt, df_result, df_position, logger)
            trade_close = bool(close_on_end) and date_i_dt == end_date_dt
            df_result, df_position = cast(
                tuple,
                backtest_update_stock_daily(
                    symbol=symbol,
                    order=order_i,
                    date=date_i_ts,
                    df_result=df_result,
                    df_position=df_position,
                    init_cash=init_cash,
                    trade_close=trade_close,
                    allow_loan=allow_loan,
                    broker_fee_percent=broker_fee_percent,
                    exchange_fee_percent=exchange_fee_percent,
                    trade_tax_percent=trade_tax_percent,
                    slippage_tick=slippage_tick,
                    use_notadj=use_notadj,
                    logger=logger,
                ),
            )
    else:
        raise ValueError("order 인수는 데이터프레임이나 함수이어야 함")

    return answer(df_result, df_position)
