#include "engine.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ostrel::engine {

const char *Fault::what() const noexcept {
    switch (kind) {
        case nan_to_int: return "cannot convert float NaN to integer";
        case infinity_to_int: return "cannot convert float infinity to integer";
        case out_of_range: return "Python int too large to convert to C long";
    }
    return "backtest arithmetic fault";
}

namespace {

// a + b, a - b and a * b in T, or the overflow Python reports when a result cannot be stored.
[[noreturn]] void overflow() { throw Fault(Fault::out_of_range); }
template <class T> T checked_add(T a, T b) { T r; if (__builtin_add_overflow(a, b, &r)) overflow(); return r; }
template <class T> T checked_sub(T a, T b) { T r; if (__builtin_sub_overflow(a, b, &r)) overflow(); return r; }
template <class T> T checked_mul(T a, T b) { T r; if (__builtin_mul_overflow(a, b, &r)) overflow(); return r; }

}  // namespace

int64_t add(int64_t a, int64_t b) { return checked_add(a, b); }
int64_t sub(int64_t a, int64_t b) { return checked_sub(a, b); }
int64_t mul(int64_t a, int64_t b) { return checked_mul(a, b); }

int64_t neg(int64_t a) { return sub(0, a); }

int64_t abs_(int64_t a) { return a < 0 ? neg(a) : a; }

namespace {

// A double that is already whole, as an int64; beyond int64 Python would carry a larger int
// that no int64 column can take.
int64_t whole(double x) {
    if (std::isnan(x)) throw Fault(Fault::nan_to_int);
    if (std::isinf(x)) throw Fault(Fault::infinity_to_int);
    if (!(x >= -0x1p63 && x < 0x1p63)) throw Fault(Fault::out_of_range);
    return static_cast<int64_t>(x);
}

// The cash of a day is worked out wider than int64, as Python's integers are unbounded: on the
// first day, whose cash before the trade is the starting cash, a trade too large for any int64
// column can still be refused by the loan test and leave the day bookable. What is kept must
// then fit int64.
using Wide = __int128;

Wide wadd(Wide a, Wide b) { return checked_add(a, b); }
Wide wsub(Wide a, Wide b) { return checked_sub(a, b); }
Wide wmul(Wide a, Wide b) { return checked_mul(a, b); }

int64_t narrow(Wide v) {
    if (v < INT64_MIN || v > INT64_MAX) throw Fault(Fault::out_of_range);
    return static_cast<int64_t>(v);
}

// Python's true division of two integers taken as doubles (as numpy divides two int64 sums),
// never a floating division by zero.
double ratio(Wide num, Wide den) {
    if (den == 0) return num == 0 ? std::nan("") : (num > 0 ? HUGE_VAL : -HUGE_VAL);
    return static_cast<double>(num) / static_cast<double>(den);
}

// Each product in IEEE double from left to right: the whole amount times the percentage, then
// times the double nearest 0.01; rounded up, never to the nearest unit.
Wide charge(Wide abs_amount, double percent) {
    const double x = static_cast<double>(abs_amount) * percent * 0.01;
    if (std::isnan(x)) throw Fault(Fault::nan_to_int);
    if (std::isinf(x)) throw Fault(Fault::infinity_to_int);
    const double up = std::ceil(x);
    if (!(up >= -0x1p126 && up < 0x1p126)) throw Fault(Fault::out_of_range);
    return static_cast<Wide>(up);
}

struct Cash {
    Wide trade_price = 0, fee = 0, trade_tax = 0, cashflow = 0, cash = 0;
};

// `cash_from_column`: the cash before the trade was read from the result frame, an int64 scalar,
// so adding the day's cash flow to it is int64 arithmetic: a flow beyond int64 cannot be added
// at all, and a sum beyond it (which numpy would wrap) is refused the same way.
Cash calculate_cash(int64_t qty, int64_t price, int64_t prev_cash, bool cash_from_column, const Costs &costs,
                    Sink &sink) {
    Cash c;
    if (qty > 0) c.trade_price = wadd(price, wmul(costs.slippage_tick, sink.tick(price, true)));
    else if (qty < 0) c.trade_price = wsub(price, wmul(costs.slippage_tick, sink.tick(price, false)));
    const Wide amount = wmul(qty, c.trade_price);
    const Wide abs_amount = amount < 0 ? wsub(0, amount) : amount;
    // Formed also without a trade: a NaN percentage fails every day, as 0 × NaN is NaN.
    const Wide broker = charge(abs_amount, costs.broker_fee_percent);
    const Wide exchange = charge(abs_amount, costs.exchange_fee_percent);
    c.fee = wadd(broker, exchange);
    if (qty < 0) c.trade_tax = charge(abs_amount, costs.trade_tax_percent);
    c.cashflow = wsub(wsub(wsub(0, amount), c.fee), c.trade_tax);
    if (cash_from_column) c.cash = add(prev_cash, narrow(c.cashflow));
    else c.cash = wadd(prev_cash, c.cashflow);
    return c;
}

// Sum of QTY × TRADE_PRICE over sum of QTY: the average price after a trade.
double average_price(const std::vector<Lot> &lots) {
    if (lots.empty()) return 0.0;
    Wide value = 0, qty = 0;
    for (const Lot &l : lots) {
        value = wadd(value, wmul(l.qty, l.trade_price));
        qty = wadd(qty, l.qty);
    }
    return ratio(value, qty);
}

}  // namespace

int64_t ceil_int(double x) {
    if (std::isnan(x) || std::isinf(x)) return whole(x);
    return whole(std::ceil(x));
}

int64_t trunc_int(double x) {
    if (std::isnan(x) || std::isinf(x)) return whole(x);
    return whole(std::trunc(x));
}

Row step(Ledger &ledger, const Day &day, const Costs &costs, Sink &sink) {
    Row r{};
    r.date = day.date;
    r.price = day.price;
    r.order = day.order;

    // Opening values.
    int64_t prev_position = 0;
    double prev_avg_price = 0.0;
    if (!ledger.lots.empty()) {
        Wide hist = 0;
        for (const Lot &l : ledger.lots) {
            prev_position = add(prev_position, l.qty);
            hist = wadd(hist, l.hist_value);
        }
        prev_avg_price = ratio(hist, prev_position);
    }
    const int64_t prev_cash = ledger.has_rows ? ledger.cash : day.init_cash;
    const int64_t prev_total_value = ledger.has_rows ? ledger.total_value : day.init_cash;
    const int64_t prev_profit = ledger.has_rows ? ledger.profit : 0;
    r.prev_position = prev_position;

    // The quantity.
    int64_t qty = day.order;
    if (day.trade_close) {
        sink.close_out();
        qty = neg(prev_position);
    }
    int64_t position = add(prev_position, qty);
    if (position < 0) {
        // The whole order is dropped, never filled up to the holding.
        sink.refuse_short();
        qty = 0;
        position = prev_position;
    }

    Cash wide = calculate_cash(qty, day.price, prev_cash, ledger.has_rows, costs, sink);
    // Tested on the cash after fees and tax whatever the quantity: cash carried in below 0
    // refuses a day without a trade too. The second result is not tested again.
    if (wide.cash < 0 && !sink.loans_allowed()) {
        sink.refuse_loan();
        qty = 0;
        position = prev_position;
        wide = calculate_cash(qty, day.price, prev_cash, ledger.has_rows, costs, sink);
    }
    struct {
        int64_t trade_price, fee, trade_tax, cashflow, cash;
    } c{narrow(wide.trade_price), narrow(wide.fee), narrow(wide.trade_tax), narrow(wide.cashflow), narrow(wide.cash)};

    // Lots and realised profit.
    double avg_price = prev_avg_price;
    int64_t real_profit = 0, slippage = 0;
    if (qty > 0) {
        Lot lot;
        lot.date = day.date;
        lot.symbol = day.symbol;
        lot.qty = qty;
        lot.trade_price = c.trade_price;
        lot.hist_value = mul(qty, c.trade_price);
        lot.fee = c.fee;
        ledger.lots.insert(ledger.lots.begin(), std::move(lot));
        avg_price = average_price(ledger.lots);
        real_profit = neg(c.fee);
        slippage = abs_(mul(sub(c.trade_price, day.price), qty));
    } else if (qty < 0) {
        // First in, first out: the oldest lot gives its shares first; at most the last lot
        // visited keeps shares, with its fee rescaled to them.
        int64_t qty_remain = qty;
        int64_t buy_value = 0;
        size_t used_up = 0;
        for (size_t k = 0; k < ledger.lots.size(); ++k) {
            Lot &q = ledger.lots[k];
            const int64_t left = add(q.qty, qty_remain);
            if (left > 0) {
                const int64_t old_qty = q.qty;
                q.qty = left;
                q.hist_value = mul(left, q.trade_price);
                const double new_ratio = ratio(left, old_qty);
                q.fee = trunc_int(new_ratio * static_cast<double>(q.fee));
                buy_value = add(buy_value, mul(abs_(qty_remain), q.trade_price));
                sink.sold_from(k, q, false);
                break;
            }
            ++used_up;
            sink.sold_from(k, q, true);
            if (left == 0) {
                buy_value = add(buy_value, mul(abs_(qty_remain), q.trade_price));
                break;
            }
            qty_remain = add(qty_remain, q.qty);
            buy_value = add(buy_value, mul(q.qty, q.trade_price));
        }
        ledger.lots.erase(ledger.lots.begin(), ledger.lots.begin() + static_cast<std::ptrdiff_t>(used_up));
        avg_price = average_price(ledger.lots);
        real_profit = sub(c.cashflow, buy_value);
        slippage = abs_(mul(sub(day.price, c.trade_price), qty));
    }
    // Every day ends with the lots in date order, a missing date last. Among equal dates a
    // bought lot stays first, as the frame's sort leaves a short run of lots.
    auto key = [](const Lot &l) { return l.date == nat ? INT64_MAX : l.date; };
    std::stable_sort(ledger.lots.begin(), ledger.lots.end(), [&](const Lot &a, const Lot &b) { return key(a) < key(b); });

    // Valuation.
    const double hist_product = static_cast<double>(position) * avg_price;
    r.hist_value = trunc_int(hist_product);
    r.stock_value = mul(position, day.price);
    r.unreal_profit = sub(r.stock_value, r.hist_value);
    r.total_value = add(c.cash, r.stock_value);
    const int64_t value_change = sub(r.total_value, prev_total_value);
    if (ledger.has_rows)
        r.highwatermark = ledger.highwatermark > r.total_value ? ledger.highwatermark : r.total_value;
    else
        r.highwatermark = day.init_cash;  // the first row is not compared
    r.drawdown = sub(r.highwatermark, r.total_value);
    r.profit = add(prev_profit, value_change);

    r.qty = qty;
    r.trade_price = c.trade_price;
    r.position = position;
    r.avg_price = avg_price;
    r.fee = c.fee;
    r.trade_tax = c.trade_tax;
    r.slippage = slippage;
    r.cashflow = c.cashflow;
    r.cash = c.cash;
    r.real_profit = real_profit;

    ledger.has_rows = true;
    ledger.cash = r.cash;
    ledger.total_value = r.total_value;
    ledger.profit = r.profit;
    ledger.highwatermark = r.highwatermark;
    return r;
}

std::string grouped6(int64_t value) {
    const bool negative = value < 0;
    // Through unsigned: the magnitude of INT64_MIN has no int64.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string digits;
    int n = 0;
    do {
        if (n > 0 && n % 3 == 0) digits.push_back(',');
        digits.push_back(static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
        ++n;
    } while (magnitude > 0);
    if (negative) digits.push_back('-');
    while (digits.size() < 6) digits.push_back(' ');
    return {digits.rbegin(), digits.rend()};
}

std::string day_line_head(const std::string &date) { return "[" + date + "] 종목: "; }

std::string day_line_tail(const Row &row) {
    std::string line;
    line.reserve(96);
    line += ", 주문전 보유수량: ";
    line += grouped6(row.prev_position);
    line += " 주문수량: ";
    line += grouped6(row.order);
    line += ", 매매수량: ";
    line += grouped6(row.qty);
    line += ", 주문후 보유수량: ";
    line += grouped6(row.position);
    return line;
}

// Howard Hinnant's civil calendar algorithms (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int64_t day_of(int64_t ns) {
    int64_t q = ns / ns_per_day;
    if (ns % ns_per_day < 0) --q;
    return q;
}

CivilDay civil_day(int64_t ns) {
    int64_t z = day_of(ns) + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

std::string iso_date(int64_t ns) {
    CivilDay c = civil_day(ns);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(c.year), c.month, c.day);
    return buf;
}

}  // namespace ostrel::engine
