// The chart of a finished single-stock backtest: stacked rows on one date axis, built from the
// result frame and the statistics the module's own scoring function gives for it.
#include "solo.hpp"

#include <initializer_list>

namespace ostrel::solo {

namespace {

using rt::Call;

// Docstring handed to the spec below; it is the text Python callers see, and it names the columns
// and the two chart layouts that the code below draws.
const char *const backtest_plot_stock_daily_doc = R"(백테스트 결과를 챠트로 시각화하는 함수

    가격과 매수/매도 시점, 잔고수량, 잔고가치, 실현손익, 총자산가치와 최고자산가치를 날짜축을
    공유하는 여러 행으로 그립니다. 통합(SYMBOL이 "TOTAL") 결과는 잔고가치, 실현손익,
    총자산가치의 3개 행만 그립니다.

    :param pd.DataFrame df_result: 백테스트 결과 데이터프레임
    :param Optional[str] title: 챠트 제목. None이면 "백테스트 결과: 종목코드, 시작일~종료일"
    :param Optional[int] height: 챠트 높이 (기본값 800)
    :param Optional[int] width: 챠트 너비. None이면 자동
    :return go.Figure: 백테스트 결과 챠트
    )";

// Argument positions for Call::arg; they must stay in the same order as the parameter list in
// backtest_plot_stock_daily_spec.
enum { DF_RESULT, TITLE, HEIGHT, WIDTH };

constexpr const char *black = "#000000";
constexpr const char *red = "#DC143C";   // buys, gains, the high-water mark, the best value
constexpr const char *blue = "#00008B";  // sells, losses, the maximum drawdown

// Bar widths are in milliseconds on a date axis.
constexpr long long five_days_ms = 432000000;
// The final profit bar is twice as wide as the daily realised-profit bars, so it stands out on the
// same axis.
constexpr long long ten_days_ms = 864000000;

// Takes a new reference returned by the C API; a null result means a Python exception is already
// set, and throwing python_error passes it to the caller.
nb::object check(PyObject *o) {
    if (!o) throw nb::python_error();
    return nb::steal(o);
}

// obj[key], with the same lookup rules as Python subscripting, so a missing column raises
// KeyError.
nb::object item(nb::handle obj, nb::handle key) { return check(PyObject_GetItem(obj.ptr(), key.ptr())); }
nb::object column(nb::handle df, const char *name) { return item(df, nb::str(name)); }
nb::object text_of(nb::handle o) { return check(PyObject_Str(o.ptr())); }

// Compares a Python value with a C integer through rt::compare, using one of the
// Py_LT/Py_LE/Py_EQ/Py_GT/Py_GE codes as op.
bool compare(nb::handle a, long long b, int op) { return rt::compare(a, nb::int_(b), op); }

// f"{value:<spec>}"
nb::object formatted(nb::handle value, const char *spec) {
    nb::str s(spec);
    // With spec "," an integer such as 1234567 becomes "1,234,567"; with an empty spec this gives
    // the same as str() for ordinary values.
    return check(PyObject_Format(value.ptr(), s.ptr()));
}

// Texts joined as an f-string joins its parts.
nb::object joined(std::initializer_list<nb::handle> parts) {
    nb::list texts;
    // Each part goes through format(part, ""), like an f-string field with no spec, so dates and
    // numbers can be mixed with literal text.
    for (nb::handle p : parts) texts.append(formatted(p, ""));
    return nb::str("").attr("join")(texts);
}

nb::list list_of(std::initializer_list<nb::handle> items) {
    nb::list l;
    for (nb::handle h : items) l.append(h);
    return l;
}

nb::list numbers(std::initializer_list<double> values) {
    nb::list l;
    for (double v : values) l.append(nb::float_(v));
    return l;
}

nb::list texts(std::initializer_list<const char *> values) {
    nb::list l;
    for (const char *v : values) l.append(nb::str(v));
    return l;
}

// Step line shape: each value holds flat until the next date, which suits balances that change
// only on trade days.
nb::dict hv_line() {
    nb::dict d;
    d["shape"] = "hv";
    return d;
}

nb::dict white_outline() {
    nb::dict d;
    d["color"] = "white";
    d["width"] = 1;
    return d;
}

nb::object backtest_plot_stock_daily(Call &c) {
    // Handles are borrowed from the call; title is a separately owned object because it may be
    // replaced by the default below.
    nb::handle df = c.arg(DF_RESULT);
    nb::object title = nb::borrow(c.arg(TITLE));
    nb::handle height = c.arg(HEIGHT);
    nb::handle width = c.arg(WIDTH);

    // The title uses the row labelled 0 through .loc, while the TOTAL check further down uses the
    // first row by position through .iloc.
    nb::object symbol = text_of(item(column(df, "SYMBOL").attr("loc"), nb::int_(0)));
    nb::object dates = column(df, "DATE").attr("dt").attr("strftime")("%Y-%m-%d");
    // Start and end are the first and last rows by position, so the title assumes the frame is in
    // date order; an empty frame raises here.
    nb::object start_date = item(dates.attr("iloc"), nb::int_(0));
    nb::object end_date = item(dates.attr("iloc"), nb::int_(-1));
    // Example default title: symbol 005930 over 2020-01-02..2020-12-30 gives the prefix, then
    // "005930, 2020-01-02~2020-12-30".
    if (title.is_none())
        title = joined({nb::str("백테스트 결과: "), symbol, nb::str(", "), start_date, nb::str("~"), end_date});

    // None skips the check; 0 or a negative value raises ValueError. The title and dates are read
    // first, so a malformed frame fails before a bad size does.
    if (!c.is_none(HEIGHT) && compare(height, 0, Py_LE)) rt::raise(PyExc_ValueError, "height: 양수가 아님");
    if (!c.is_none(WIDTH) && compare(width, 0, Py_LE)) rt::raise(PyExc_ValueError, "width: 양수가 아님");

    nb::object first_symbol = text_of(item(column(df, "SYMBOL").attr("iloc"), nb::int_(0)));
    const bool flag_total = first_symbol.equal(nb::str("TOTAL"));

    // Rows of the ordinary chart; the aggregate one keeps the last three.
    enum { PRICE_ROW = 1, POSITION_ROW, STOCK_VALUE_ROW, REAL_PROFIT_ROW, TOTAL_VALUE_ROW };
    // The aggregate chart has no price or position rows, so ordinary rows 3, 4 and 5 shift up by
    // two to become rows 1, 2 and 3.
    const int skipped = flag_total ? 2 : 0;
    auto row = [&](int ordinary) { return ordinary - skipped; };
    // The last subplot owns the visible date axis; its name follows the row count, xaxis3 for
    // three rows or xaxis5 for five.
    const char *bottom_axis = flag_total ? "xaxis3" : "xaxis5";

    nb::object fig;
    if (flag_total) {
        // Three rows whose heights add up to 1.0; the titles line up with the shifted rows 1..3.
        fig = c.global("make_subplots")(nb::arg("rows") = 3, nb::arg("cols") = 1, nb::arg("shared_xaxes") = true,
                                        nb::arg("vertical_spacing") = 0.05,
                                        nb::arg("row_heights") = numbers({0.3, 0.3, 0.4}),
                                        nb::arg("subplot_titles") = texts({"잔고가치", "실현손익", "총자산가치"}));
    } else {
        fig = c.global("make_subplots")(
            nb::arg("rows") = 5, nb::arg("cols") = 1, nb::arg("shared_xaxes") = true,
            nb::arg("vertical_spacing") = 0.05, nb::arg("row_heights") = numbers({0.2, 0.1, 0.2, 0.2, 0.3}),
            nb::arg("subplot_titles") = texts({"가격", "잔고수량", "잔고가치", "실현손익", "총자산가치"}));
    }

    nb::object go = c.global("go");

    nb::dict layout;
    layout["title"] = title;
    layout["height"] = height;
    layout["width"] = width;
    layout["title_x"] = 0.5;
    layout["title_y"] = 0.98;
    nb::dict margin;
    margin["t"] = 80;
    margin["l"] = 25;
    margin["r"] = 25;
    margin["b"] = 25;
    layout["margin"] = margin;
    layout["showlegend"] = false;
    layout["hovermode"] = "x unified";
    layout["uniformtext_minsize"] = 12;
    layout["uniformtext_mode"] = "show";
    nb::dict top_axis;
    top_axis["showticklabels"] = false;
    // Only the top axis's labels are turned off here and the bottom one is formatted; any middle
    // axes keep plotly's defaults.
    layout["xaxis1"] = top_axis;
    nb::dict date_axis;
    date_axis["showticklabels"] = true;
    date_axis["tickformat"] = "%Y-%m-%d";
    date_axis["hoverformat"] = "%Y-%m-%d";
    layout[bottom_axis] = date_axis;
    auto thousands = [] {
        nb::dict d;
        d["tickformat"] = ",d";
        return d;
    };
    // Comma-grouped integer ticks (",d") for the money rows; in the ordinary chart row 2 holds
    // share counts and gets its own dtick setting instead.
    layout["yaxis"] = thousands();
    if (flag_total) {
        layout["yaxis2"] = thousands();
        layout["yaxis3"] = thousands();
    } else {
        nb::dict whole_shares;
        whole_shares["dtick"] = "L1";
        layout["yaxis2"] = whole_shares;
        layout["yaxis3"] = thousands();
        layout["yaxis4"] = thousands();
        layout["yaxis5"] = thousands();
    }
    fig.attr("update_layout")(go.attr("Layout")(**layout));

    // Every trace goes into the single column; r is a 1-based subplot row.
    auto add = [&](nb::handle trace, int r) { fig.attr("add_trace")(trace, nb::arg("row") = r, nb::arg("col") = 1); };

    if (!flag_total) {
        add(go.attr("Scatter")(nb::arg("x") = column(df, "DATE"), nb::arg("y") = column(df, "PRICE"),
                               nb::arg("mode") = "lines", nb::arg("marker_color") = black, nb::arg("name") = "가격"),
            PRICE_ROW);

        auto fills = [&](int op, const char *symbol_name, const char *colour, const char *name) {
            // A Boolean mask over QTY: Py_GT picks buy rows and Py_LT picks sell rows; rows with
            // QTY equal to 0 get no marker.
            nb::object rows = check(PyObject_RichCompare(column(df, "QTY").ptr(), nb::int_(0).ptr(), op));
            nb::object x = item(column(df, "DATE"), rows);
            // Markers sit at the fill price of the trade, not the close, so they can sit off the
            // price line.
            nb::object y = item(column(df, "TRADE_PRICE"), rows);
            add(go.attr("Scatter")(nb::arg("x") = x, nb::arg("y") = y, nb::arg("mode") = "markers",
                                   nb::arg("marker_symbol") = symbol_name, nb::arg("marker_color") = colour,
                                   nb::arg("marker_size") = 12, nb::arg("marker_line") = white_outline(),
                                   nb::arg("name") = name),
                PRICE_ROW);
        };
        fills(Py_GT, "triangle-up", red, "매수");
        fills(Py_LT, "triangle-down", blue, "매도");

        add(go.attr("Scatter")(nb::arg("x") = column(df, "DATE"), nb::arg("y") = column(df, "POSITION"),
                               nb::arg("mode") = "lines", nb::arg("line") = hv_line(), nb::arg("line_color") = black,
                               nb::arg("fill") = "tozeroy", nb::arg("fillcolor") = "lightgray",
                               nb::arg("name") = "잔고수량"),
            POSITION_ROW);
    }

    // No line where nothing is held.
    nb::object stock_value = column(df, "STOCK_VALUE");
    // Where POSITION is 0 the value becomes NaN, which plotly leaves as a gap instead of drawing a
    // flat line at zero.
    nb::object flat = check(PyObject_RichCompare(column(df, "POSITION").ptr(), nb::int_(0).ptr(), Py_EQ));
    nb::object held_value = stock_value.attr("mask")(flat, c.global("np").attr("nan"));
    add(go.attr("Scatter")(nb::arg("x") = column(df, "DATE"), nb::arg("y") = held_value, nb::arg("mode") = "lines",
                           nb::arg("line") = hv_line(), nb::arg("line_color") = black, nb::arg("name") = "잔고가치"),
        row(STOCK_VALUE_ROW));

    nb::object real_profit = column(df, "REAL_PROFIT");
    nb::list labels, colours;
    nb::object it = check(PyObject_GetIter(real_profit.ptr()));
    // PyIter_Next returns null both at the end and on error; the check after the loop tells the
    // two apart.
    while (PyObject *next = PyIter_Next(it.ptr())) {
        nb::object v = nb::steal(next);
        // Zero profit gets an empty label so that only days with realised profit are annotated;
        // positive values are red and everything else, including zero, is blue.
        labels.append(compare(v, 0, Py_EQ) ? nb::object(nb::str("")) : formatted(v, ","));
        colours.append(compare(v, 0, Py_GT) ? red : blue);
    }
    if (PyErr_Occurred()) throw nb::python_error();
    add(go.attr("Bar")(nb::arg("x") = column(df, "DATE"), nb::arg("y") = real_profit, nb::arg("text") = labels,
                       nb::arg("textposition") = "outside", nb::arg("width") = five_days_ms,
                       nb::arg("marker_color") = colours, nb::arg("cliponaxis") = false, nb::arg("name") = "실현손익"),
        row(REAL_PROFIT_ROW));

    add(go.attr("Scatter")(nb::arg("x") = column(df, "DATE"), nb::arg("y") = column(df, "TOTAL_VALUE"),
                           nb::arg("mode") = "lines", nb::arg("line") = hv_line(), nb::arg("line_color") = black,
                           nb::arg("name") = "총자산가치"),
        row(TOTAL_VALUE_ROW));
    nb::dict dashed = hv_line();
    dashed["dash"] = "dash";
    add(go.attr("Scatter")(nb::arg("x") = column(df, "DATE"), nb::arg("y") = column(df, "HIGHWATERMARK"),
                           nb::arg("mode") = "lines", nb::arg("line") = dashed, nb::arg("line_color") = red,
                           nb::arg("name") = "최고자산가치"),
        row(TOTAL_VALUE_ROW));

    // Calls the module's scoring function through the module globals, so it must already be
    // defined there when the chart is drawn; the keys below must exist in its result.
    nb::object stats = c.global("backtest_stats_stock_daily")(df);
    auto stat = [&](const char *key) { return item(stats, nb::str(key)); };

    // Items are read in the order the traces take them.
    nb::object final_date = stat("END_DATE");
    nb::object profit = stat("PROFIT");
    nb::object init_cash = stat("INIT_CASH");
    // A profit of 0 takes the gain wording, but the colour test below uses a strict >, so that bar
    // is drawn blue.
    nb::object final_text = compare(profit, 0, Py_GE) ? joined({nb::str("최종수익: "), formatted(profit, ",")})
                                                       : joined({nb::str("최종손실: "), formatted(profit, ",")});
    // A single bar with its base at the starting cash: INIT_CASH 10,000,000 and PROFIT 1,500,000
    // give a bar from 10,000,000 to 11,500,000 at END_DATE.
    add(go.attr("Bar")(nb::arg("x") = list_of({final_date}), nb::arg("y") = list_of({profit}),
                       nb::arg("base") = list_of({init_cash}), nb::arg("width") = ten_days_ms,
                       nb::arg("marker_color") = texts({compare(profit, 0, Py_GT) ? red : blue}),
                       nb::arg("text") = list_of({final_text}), nb::arg("textposition") = "outside",
                       nb::arg("cliponaxis") = false, nb::arg("name") = "최종손익"),
        row(TOTAL_VALUE_ROW));

    // The drawdown marker sits at the best value plus the drawdown, as the two items give them.
    nb::object max_value_date = stat("MAX_VALUE_DATE");
    nb::object max_drawdown_date = stat("MAXDRAWDOWN_DATE");
    nb::object max_value = stat("MAX_VALUE");
    nb::object max_drawdown = stat("MAXDRAWDOWN");
    // Example: MAX_VALUE 12,000,000 with MAXDRAWDOWN -3,000,000 puts the down marker at 9,000,000;
    // the sum is taken as given, whatever the sign of the drawdown.
    nb::object bottom = check(PyNumber_Add(max_value.ptr(), max_drawdown.ptr()));
    nb::object best_text = joined({nb::str("최고자산가치: "), formatted(max_value, ",")});
    nb::object drawdown_text = joined({nb::str("MDD: "), formatted(max_drawdown, ",")});
    // Two points in one trace; the per-point lists pair the high-water mark with an up marker and
    // label above it, and the drawdown with a down marker and label below it.
    add(go.attr("Scatter")(nb::arg("x") = list_of({max_value_date, max_drawdown_date}),
                           nb::arg("y") = list_of({max_value, bottom}), nb::arg("mode") = "markers+text",
                           nb::arg("marker_symbol") = texts({"triangle-up", "triangle-down"}),
                           nb::arg("marker_color") = texts({red, blue}), nb::arg("marker_size") = 12,
                           nb::arg("marker_line") = white_outline(),
                           nb::arg("text") = list_of({best_text, drawdown_text}),
                           nb::arg("textposition") = texts({"top center", "bottom center"}),
                           nb::arg("cliponaxis") = false, nb::arg("name") = ""),
        row(TOTAL_VALUE_ROW));

    // Every row on the bottom row's date axis, so one hover line spans them all.
    fig.attr("update_traces")(nb::arg("xaxis") = flag_total ? "x3" : "x5");

    // The finished figure goes through the module's _modify_fig_config, and whatever that returns
    // is the function's result.
    return c.global("_modify_fig_config")(fig);
}

}  // namespace

// Name, docstring, parameters with annotations, checks and defaults, return annotation and body;
// height defaults to 800, while title and width default to None.
rt::FuncSpec backtest_plot_stock_daily_spec() {
    return {"backtest_plot_stock_daily",
            backtest_plot_stock_daily_doc,
            {{"df_result", "pd.DataFrame"},
             {"title", "Optional[str]", rt::Check::opt_str, rt::d_none()},
             {"height", "Optional[int]", rt::Check::opt_int, rt::d_int(800)},
             {"width", "Optional[int]", rt::Check::opt_int, rt::d_none()}},
            "go.Figure",
            backtest_plot_stock_daily};
}

}  // namespace ostrel::solo
