import math

import numpy as np
import pandas as pd
import plotly.graph_objects as go
import pytest

from ostrel.analysis.stock.backtest import solo
from tests.test_backtest_stats import backtest, day, result_frame

plot = solo.backtest_plot_stock_daily
RED, BLUE, BLACK = "#DC143C", "#00008B", "#000000"

# Buy 100 at 10,000; sell 40 at 12,000 (+78,560), 40 at 9,000 (-41,080) and 20 at 10,000 (-600).
FRAME = result_frame([10_000, 11_000, 12_000, 9_000, 10_000], [100, 0, -40, -40, -20], init_cash=10_000_000,
                     fee=0.001, tax=0.002)
AGGREGATE = FRAME.assign(SYMBOL=pd.array(["TOTAL"] * 5, dtype="string"))
DATES = [day(k) for k in range(5)]


@pytest.fixture
def calls(monkeypatch):
    """Records what the chart hands to make_subplots, the statistics and the final touch."""
    seen = {}
    real_subplots, real_stats, real_modify = solo.make_subplots, solo.backtest_stats_stock_daily, solo._modify_fig_config

    def make_subplots(*args, **kwargs):
        seen["make_subplots"] = (args, kwargs)
        return real_subplots(*args, **kwargs)

    def stats(*args, **kwargs):
        seen.setdefault("stats", []).append((args, kwargs))
        return real_stats(*args, **kwargs)

    def modify(*args, **kwargs):
        seen["modify"] = (args, kwargs)
        return real_modify(*args, **kwargs)

    monkeypatch.setattr(solo, "make_subplots", make_subplots)
    monkeypatch.setattr(solo, "backtest_stats_stock_daily", stats)
    monkeypatch.setattr(solo, "_modify_fig_config", modify)
    return seen


def draw(frame, *args, **kwargs):
    before = frame.copy(deep=True)
    fig = plot(frame, *args, **kwargs)
    pd.testing.assert_frame_equal(frame, before)
    return fig


def values(data):
    return [None if isinstance(v, float) and math.isnan(v) else v for v in list(data)]


def test_ordinary_chart_grid_and_layout(calls):
    fig = draw(FRAME)
    assert calls["make_subplots"] == ((), {
        "rows": 5, "cols": 1, "shared_xaxes": True, "vertical_spacing": 0.05,
        "row_heights": [0.2, 0.1, 0.2, 0.2, 0.3], "subplot_titles": ["가격", "잔고수량", "잔고가치", "실현손익", "총자산가치"],
    })
    assert [a.text for a in fig.layout.annotations] == ["가격", "잔고수량", "잔고가치", "실현손익", "총자산가치"]
    layout = fig.layout
    assert layout.title.text == "백테스트 결과: 005930, 2023-01-02~2023-01-06"
    assert (layout.title.x, layout.title.y, layout.height, layout.width) == (0.5, 0.98, 800, None)
    assert (layout.margin.t, layout.margin.l, layout.margin.r, layout.margin.b) == (80, 25, 25, 25)
    assert layout.showlegend is False and layout.hovermode == "x unified"
    assert (layout.uniformtext.minsize, layout.uniformtext.mode) == (12, "show")
    assert layout.xaxis.showticklabels is False
    assert (layout.xaxis5.showticklabels, layout.xaxis5.tickformat, layout.xaxis5.hoverformat) == (
        True, "%Y-%m-%d", "%Y-%m-%d")
    assert [layout[f"yaxis{k}"].tickformat for k in ["", 2, 3, 4, 5]] == [",d", None, ",d", ",d", ",d"]
    assert layout.yaxis2.dtick == "L1"


def test_ordinary_chart_traces(calls):
    fig = draw(FRAME)
    stats = solo.backtest_stats_stock_daily(FRAME)
    assert [(t.type, t.name, t.xaxis, t.yaxis) for t in fig.data] == [
        ("scatter", "가격", "x5", "y"), ("scatter", "매수", "x5", "y"), ("scatter", "매도", "x5", "y"),
        ("scatter", "잔고수량", "x5", "y2"), ("scatter", "잔고가치", "x5", "y3"), ("bar", "실현손익", "x5", "y4"),
        ("scatter", "총자산가치", "x5", "y5"), ("scatter", "최고자산가치", "x5", "y5"),
        ("bar", "최종손익", "x5", "y5"), ("scatter", "", "x5", "y5"),
    ]
    price, buys, sells, held, held_value, real, total, hwm, final, marks = fig.data
    assert all(list(t.x) == DATES for t in [price, held, held_value, real, total, hwm])
    assert (price.mode, price.marker.color, list(price.y)) == ("lines", BLACK, FRAME["PRICE"].tolist())

    assert (list(buys.x), list(buys.y)) == ([day(0)], [10_000])
    assert (list(sells.x), list(sells.y)) == (DATES[2:], [12_000, 9_000, 10_000])
    for trace, symbol, colour in [(buys, "triangle-up", RED), (sells, "triangle-down", BLUE)]:
        assert (trace.mode, trace.marker.symbol, trace.marker.color, trace.marker.size) == (
            "markers", symbol, colour, 12)
        assert (trace.marker.line.color, trace.marker.line.width) == ("white", 1)

    assert list(held.y) == [100, 100, 60, 20, 0]
    assert (held.mode, held.line.shape, held.line.color, held.fill, held.fillcolor) == (
        "lines", "hv", BLACK, "tozeroy", "lightgray")
    # nothing held on the last day: no holding value drawn there
    assert values(held_value.y) == [1_000_000, 1_100_000, 720_000, 180_000, None]
    assert (held_value.mode, held_value.line.shape, held_value.line.color) == ("lines", "hv", BLACK)

    assert list(real.y) == [-1000, 0, 78_560, -41_080, -600]
    assert list(real.text) == ["-1,000", "", "78,560", "-41,080", "-600"]
    assert list(real.marker.color) == [BLUE, BLUE, RED, BLUE, BLUE]
    assert (real.textposition, real.width, real.cliponaxis) == ("outside", 432_000_000, False)

    assert list(total.y) == FRAME["TOTAL_VALUE"].tolist()
    assert (total.mode, total.line.shape, total.line.color) == ("lines", "hv", BLACK)
    assert list(hwm.y) == FRAME["HIGHWATERMARK"].tolist()
    assert (hwm.mode, hwm.line.shape, hwm.line.dash, hwm.line.color) == ("lines", "hv", "dash", RED)

    assert (list(final.x), list(final.y), list(final.base)) == ([day(4)], [stats["PROFIT"]], [10_000_000])
    assert stats["PROFIT"] == 35_880
    assert (list(final.text), list(final.marker.color)) == (["최종수익: 35,880"], [RED])
    assert (final.width, final.textposition, final.cliponaxis) == (864_000_000, "outside", False)

    assert list(marks.x) == [stats["MAX_VALUE_DATE"], stats["MAXDRAWDOWN_DATE"]]
    assert list(marks.y) == [stats["MAX_VALUE"], stats["MAX_VALUE"] + stats["MAXDRAWDOWN"]]
    assert list(marks.text) == [f"최고자산가치: {stats['MAX_VALUE']:,}", f"MDD: {stats['MAXDRAWDOWN']:,}"]
    assert (marks.mode, list(marks.marker.symbol), list(marks.marker.color), marks.marker.size) == (
        "markers+text", ["triangle-up", "triangle-down"], [RED, BLUE], 12)
    assert (marks.marker.line.color, marks.marker.line.width) == ("white", 1)
    assert (list(marks.textposition), marks.cliponaxis) == (["top center", "bottom center"], False)


def test_aggregate_chart(calls):
    fig = draw(AGGREGATE, "합계")
    assert calls["make_subplots"][1]["rows"] == 3
    assert calls["make_subplots"][1]["row_heights"] == [0.3, 0.3, 0.4]
    assert calls["make_subplots"][1]["subplot_titles"] == ["잔고가치", "실현손익", "총자산가치"]
    assert [(t.type, t.name, t.xaxis, t.yaxis) for t in fig.data] == [
        ("scatter", "잔고가치", "x3", "y"), ("bar", "실현손익", "x3", "y2"), ("scatter", "총자산가치", "x3", "y3"),
        ("scatter", "최고자산가치", "x3", "y3"), ("bar", "최종손익", "x3", "y3"), ("scatter", "", "x3", "y3"),
    ]
    layout = fig.layout
    assert layout.title.text == "합계"
    assert layout.xaxis.showticklabels is False
    assert (layout.xaxis3.showticklabels, layout.xaxis3.tickformat, layout.xaxis3.hoverformat) == (
        True, "%Y-%m-%d", "%Y-%m-%d")
    assert [layout[f"yaxis{k}"].tickformat for k in ["", 2, 3]] == [",d", ",d", ",d"]
    assert layout.yaxis2.dtick is None


@pytest.mark.filterwarnings("ignore:invalid value encountered:RuntimeWarning")  # a flat total value: 0 / 0
def test_no_buys_or_sells_still_get_their_traces():
    fig = draw(result_frame([1000, 1100, 1200]))
    assert [t.name for t in fig.data[1:3]] == ["매수", "매도"]
    assert all(len(t.x) == 0 and len(t.y) == 0 for t in fig.data[1:3])


@pytest.mark.parametrize(
    "profit, text, colour",
    [(0, "최종수익: 0", BLUE), (-1500, "최종손실: -1,500", BLUE), (1_234_567, "최종수익: 1,234,567", RED)],
)
def test_final_bar(monkeypatch, profit, text, colour):
    real = solo.backtest_stats_stock_daily

    def stats(df):
        result = real(df)
        result["PROFIT"] = np.int64(profit)
        return result

    monkeypatch.setattr(solo, "backtest_stats_stock_daily", stats)
    final = draw(FRAME).data[8]
    assert (list(final.y), list(final.text), list(final.marker.color)) == ([profit], [text], [colour])


def test_daily_profit_labels_and_colours():
    frame = FRAME.assign(REAL_PROFIT=np.array([0, 1_000_000, -5000, 0, 7], dtype="int64"))
    real = draw(frame).data[5]
    assert list(real.text) == ["", "1,000,000", "-5,000", "", "7"]
    assert list(real.marker.color) == [BLUE, RED, BLUE, BLUE, RED]


def test_statistics_and_final_touch_are_the_module_names(calls, monkeypatch):
    fig = draw(FRAME)
    assert calls["stats"] == [((FRAME,), {})]
    assert calls["modify"][1] == {} and calls["modify"][0][0] is fig

    done = object()
    monkeypatch.setattr(solo, "_modify_fig_config", lambda figure: done)
    assert plot(FRAME) is done


@pytest.mark.parametrize(
    "kwargs, title",
    [
        ({}, "백테스트 결과: 005930, 2023-01-02~2023-01-06"),
        ({"title": None}, "백테스트 결과: 005930, 2023-01-02~2023-01-06"),
        ({"title": ""}, ""),
        ({"title": "내 전략"}, "내 전략"),
    ],
)
def test_title(kwargs, title):
    assert (plot(FRAME, **kwargs).layout.title.text or "") == title


@pytest.mark.parametrize(
    "height, width, message",
    [
        (0, None, "height: 양수가 아님"),
        (-1, 600, "height: 양수가 아님"),
        (800, 0, "width: 양수가 아님"),
        (None, -5, "width: 양수가 아님"),
        (0, 0, "height: 양수가 아님"),
    ],
)
def test_sizes_must_be_positive(height, width, message):
    with pytest.raises(ValueError) as error:
        plot(FRAME, height=height, width=width)
    assert str(error.value) == message


def test_sizes_pass_to_the_layout():
    layout = plot(FRAME, None, None, 600).layout
    assert (layout.height, layout.width) == (None, 600)


@pytest.mark.parametrize(
    "args, kwargs, message",
    [
        ((), {}, "backtest_plot_stock_daily() takes at least 1 positional argument (0 given)"),
        ((None, None, 800, None, 1), {}, "backtest_plot_stock_daily() takes at most 4 positional arguments (5 given)"),
        ((None,), {"size": 1}, "backtest_plot_stock_daily() got an unexpected keyword argument 'size'"),
        ((None, None), {"title": "x"}, "backtest_plot_stock_daily() got multiple values for keyword argument 'title'"),
        # the entry tests come first, in parameter order, before the frame is looked at
        ((None,), {"title": 5}, "Argument 'title' has incorrect type (expected str, got int)"),
        ((None,), {"title": 5, "height": "800"}, "Argument 'title' has incorrect type (expected str, got int)"),
        ((None,), {"height": True}, "Argument 'height' has incorrect type (expected int, got bool)"),
        ((None,), {"height": 800.0}, "Argument 'height' has incorrect type (expected int, got float)"),
        ((None,), {"height": "800"}, "Argument 'height' has incorrect type (expected int, got str)"),
        ((None,), {"height": 1.0, "width": 1.0}, "Argument 'height' has incorrect type (expected int, got float)"),
        ((None,), {"width": np.int64(5)}, "Argument 'width' has incorrect type (expected int, got numpy.int64)"),
    ],
)
def test_refused_arguments(args, kwargs, message):
    with pytest.raises(TypeError) as error:
        plot(*args, **kwargs)
    assert str(error.value) == message


def test_declaration():
    assert plot.__defaults__ == (None, 800, None)
    assert plot.__annotations__ == {"df_result": "pd.DataFrame", "title": "Optional[str]",
                                    "height": "Optional[int]", "width": "Optional[int]", "return": "go.Figure"}
    assert plot.__doc__.strip().splitlines()[0] == "백테스트 결과를 챠트로 시각화하는 함수"
    assert isinstance(plot(FRAME), go.Figure)


@pytest.mark.parametrize(
    "frame, error",
    [
        pytest.param(FRAME.iloc[:0], KeyError, id="empty frame"),
        pytest.param(FRAME.iloc[1:], KeyError, id="no label 0"),
        pytest.param(FRAME.drop(columns=["SYMBOL"]), KeyError, id="no SYMBOL"),
        pytest.param(FRAME.drop(columns=["DATE"]), KeyError, id="no DATE"),
        pytest.param(FRAME.assign(DATE="2023-01-02"), AttributeError, id="DATE not a date-time column"),
    ],
)
def test_frame_errors_come_before_the_size_tests(frame, error):
    with pytest.raises(error):
        plot(frame, height=-1, width=0)


def test_a_missing_column_among_the_others_propagates():
    with pytest.raises(KeyError, match="HIGHWATERMARK"):
        plot(FRAME.drop(columns=["HIGHWATERMARK"]))


def test_a_frame_of_the_real_backtest(market):
    frame = backtest({"2023-01-02": 100, "2023-02-15": -60}, 10_000_000, broker_fee_percent=0.015)
    fig = draw(frame)
    assert fig.layout.title.text == "백테스트 결과: 005930, 2023-01-02~2023-03-31"
    assert [len(t.x) for t in fig.data] == [len(frame), 1, 1] + [len(frame)] * 5 + [1, 2]
    assert values(fig.data[4].y) == frame["STOCK_VALUE"].tolist()


def test_the_holding_value_is_read_before_the_holding():
    with pytest.raises(KeyError) as raised:
        plot(AGGREGATE.drop(columns=["STOCK_VALUE", "POSITION"]))
    assert raised.value.args == ("STOCK_VALUE",)
