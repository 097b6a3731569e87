#include "engine.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace ostrel::engine {

const char *Fault::what() const noexcept {
    switch (kind) {
        case nan_to_int: return "cannot convert float NaN to integer";
        case infinity_to_int: return "cannot convert float infinity to integer";
        case out_of_range: return "Python int too large to convert to C long";
        case int_to_float: return "int too large to convert to float";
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

// Python's true division of two integers taken as doubles (as numpy divides two int64 sums),
// never a floating division by zero.
double ratio(Wide num, Wide den) {
    if (den == 0) return num == 0 ? std::nan("") : (num > 0 ? HUGE_VAL : -HUGE_VAL);
    return static_cast<double>(num) / static_cast<double>(den);
}

// The integers of the cash calculation, exact as far as a fee can be formed from them: an amount
// must become a double, so nothing that survives that is wider than 2^1024 and the limbs of a
// `Whole` hold every sum of it. A result wider than the limbs would be an amount no double
// holds, and fails as that conversion does.
struct Big {
    bool negative = false;
    std::array<uint32_t, Whole::limbs> m{};

    Big() = default;
    Big(int64_t v) : Big(Whole(v)) {}  // NOLINT
    explicit Big(const Whole &w) : negative(w.negative), m(w.magnitude) {
        if (w.beyond) throw Fault(Fault::int_to_float);
        if (zero()) negative = false;
    }
    bool zero() const {
        for (uint32_t limb : m)
            if (limb) return false;
        return true;
    }
    bool below_zero() const { return negative && !zero(); }
    size_t bit_length() const {
        for (size_t i = m.size(); i-- > 0;)
            if (m[i]) return i * 32 + static_cast<size_t>(32 - __builtin_clz(m[i]));
        return 0;
    }
    bool bit(size_t i) const { return (m[i / 32] >> (i % 32)) & 1u; }
};

int compare_magnitude(const Big &a, const Big &b) {
    for (size_t i = a.m.size(); i-- > 0;)
        if (a.m[i] != b.m[i]) return a.m[i] < b.m[i] ? -1 : 1;
    return 0;
}

Big operator-(Big a) {
    a.negative = !a.negative && !a.zero();
    return a;
}

Big operator+(const Big &a, const Big &b) {
    Big r;
    if (a.negative == b.negative) {
        uint64_t carry = 0;
        for (size_t i = 0; i < r.m.size(); ++i) {
            carry += static_cast<uint64_t>(a.m[i]) + b.m[i];
            r.m[i] = static_cast<uint32_t>(carry);
            carry >>= 32;
        }
        if (carry) throw Fault(Fault::int_to_float);
        r.negative = a.negative && !r.zero();
        return r;
    }
    const bool a_larger = compare_magnitude(a, b) >= 0;
    const Big &big = a_larger ? a : b, &small = a_larger ? b : a;
    int64_t borrow = 0;
    for (size_t i = 0; i < r.m.size(); ++i) {
        int64_t d = static_cast<int64_t>(big.m[i]) - small.m[i] - borrow;
        borrow = d < 0;
        r.m[i] = static_cast<uint32_t>(d + (borrow << 32));
    }
    r.negative = big.negative && !r.zero();
    return r;
}

Big operator-(const Big &a, const Big &b) { return a + -b; }

Big operator*(const Big &a, int64_t b) {
    const uint64_t u = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
    const uint32_t parts[2] = {static_cast<uint32_t>(u), static_cast<uint32_t>(u >> 32)};
    Big r;
    for (size_t j = 0; j < 2; ++j) {
        if (!parts[j]) continue;
        uint64_t carry = 0;
        for (size_t i = 0; i < a.m.size(); ++i) {
            if (i + j >= r.m.size()) {
                if (a.m[i] || carry) throw Fault(Fault::int_to_float);
                continue;
            }
            carry += static_cast<uint64_t>(a.m[i]) * parts[j] + r.m[i + j];
            r.m[i + j] = static_cast<uint32_t>(carry);
            carry >>= 32;
        }
        if (carry) throw Fault(Fault::int_to_float);
    }
    r.negative = (a.negative != (b < 0)) && !r.zero();
    return r;
}

std::optional<int64_t> as_int64(const Big &v) {
    if (v.bit_length() > 64) return std::nullopt;
    const uint64_t u = (static_cast<uint64_t>(v.m[1]) << 32) | v.m[0];
    if (v.negative ? u > uint64_t{1} << 63 : u > uint64_t{INT64_MAX}) return std::nullopt;
    return v.negative ? static_cast<int64_t>(0 - u) : static_cast<int64_t>(u);
}

// float() of the integer: rounded to nearest, ties to even, and refused when that is beyond the
// largest double. The 64 leading bits with a sticky bit for the rest round as the whole would.
double to_double(const Big &v) {
    const size_t n = v.bit_length();
    uint64_t top = 0;
    size_t shift = 0;
    if (n <= 64) {
        top = (static_cast<uint64_t>(v.m[1]) << 32) | v.m[0];
    } else {
        shift = n - 64;
        for (size_t i = 0; i < 64; ++i) top |= static_cast<uint64_t>(v.bit(shift + i)) << i;
        bool sticky = false;
        for (size_t i = 0; i < shift && !sticky; ++i) sticky = v.bit(i);
        top |= sticky ? 1u : 0u;
    }
    const double x = std::ldexp(static_cast<double>(top), static_cast<int>(shift));
    if (std::isinf(x)) throw Fault(Fault::int_to_float);
    return v.negative ? -x : x;
}

// The integer of a whole finite double, as math.ceil gives it.
Big big_of_double(double x) {
    if (x > -0x1p63 && x < 0x1p63) return Big(static_cast<int64_t>(x));
    int e = 0;
    const double f = std::frexp(std::fabs(x), &e);
    const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(f, 53));
    Big r;
    const size_t shift = static_cast<size_t>(e - 53);
    for (size_t i = 0; i < 53; ++i)
        if ((mantissa >> i) & 1u) r.m[(shift + i) / 32] |= 1u << ((shift + i) % 32);
    r.negative = x < 0;
    return r;
}

// Each product in IEEE double from left to right: the whole amount times the percentage, then
// times the double nearest 0.01; rounded up, never to the nearest unit.
double charge_of(double abs_amount, double percent) {
    const double x = abs_amount * percent * 0.01;
    if (std::isnan(x)) throw Fault(Fault::nan_to_int);
    if (std::isinf(x)) throw Fault(Fault::infinity_to_int);
    return std::ceil(x);
}

// The common day on __int128, exact as long as nothing leaves it; a day where something would is
// worked out again on Big.
struct Wider {};

struct Fast {
    Wide v = 0;

    Fast() = default;
    Fast(int64_t x) : v(x) {}  // NOLINT
    explicit Fast(const Whole &w) {
        if (w.beyond) throw Wider{};
        for (size_t i = 3; i < w.magnitude.size(); ++i)
            if (w.magnitude[i]) throw Wider{};
        const Wide m = (static_cast<Wide>(w.magnitude[2]) << 64) | (static_cast<Wide>(w.magnitude[1]) << 32) |
                       w.magnitude[0];
        v = w.negative ? -m : m;
    }
    bool below_zero() const { return v < 0; }
};

Fast operator+(Fast a, Fast b) {
    Fast r;
    if (__builtin_add_overflow(a.v, b.v, &r.v)) throw Wider{};
    return r;
}
Fast operator-(Fast a, Fast b) {
    Fast r;
    if (__builtin_sub_overflow(a.v, b.v, &r.v)) throw Wider{};
    return r;
}
Fast operator-(Fast a) { return Fast() - a; }
Fast operator*(Fast a, int64_t b) {
    Fast r;
    if (__builtin_mul_overflow(a.v, static_cast<Wide>(b), &r.v)) throw Wider{};
    return r;
}
std::optional<int64_t> as_int64(Fast a) {
    if (a.v < INT64_MIN || a.v > INT64_MAX) return std::nullopt;
    return static_cast<int64_t>(a.v);
}
// Both round to nearest: a conversion from __int128 as from any integer.
double to_double(Fast a) { return static_cast<double>(a.v); }
Fast fast_of_double(double x) {
    if (!(x > -0x1p126 && x < 0x1p126)) throw Wider{};
    Fast r;
    r.v = static_cast<Wide>(x);
    return r;
}

Big of_double(Big *, double x) { return big_of_double(x); }
Fast of_double(Fast *, double x) { return fast_of_double(x); }

template <class N>
int64_t narrow(const N &v) {
    if (auto fits = as_int64(v)) return *fits;
    throw Fault(Fault::out_of_range);
}

template <class N>
struct CashOf {
    N trade_price, fee, trade_tax, cashflow, cash;
};

// `cash_from_column`: the cash before the trade was read from the result frame, an int64 scalar,
// so adding the day's cash flow to it is int64 arithmetic: a flow beyond int64 cannot be added
// at all, and a sum beyond it (which numpy would wrap) is refused the same way.
// `qty_from_column`: a close-out sells the holding summed from the position frame, an int64
// scalar, so the amount and every flow formed from it are int64 arithmetic too.
template <class N>
CashOf<N> calculate_cash(int64_t qty, int64_t tick, bool qty_from_column, int64_t price, int64_t prev_cash,
                         bool cash_from_column, const Costs &costs) {
    auto whole = [](double x) { return of_double(static_cast<N *>(nullptr), x); };
    CashOf<N> c;
    if (qty != 0) {
        try {
            // The tick counts only here: any number of ticks times a tick of 0 is no shift.
            const N shift = tick == 0 ? N() : N(costs.slippage_tick) * tick;
            c.trade_price = qty > 0 ? N(price) + shift : N(price) - shift;
        } catch (const Fault &) {
            // A price wider than the limbs: int64 cannot take it, nor can a double its amount.
            throw Fault(qty_from_column ? Fault::out_of_range : Fault::int_to_float);
        }
    }
    // Formed also without a trade: a NaN percentage fails every day, as 0 × NaN is NaN.
    auto charge = [&](double abs_amount) {
        const N broker = whole(charge_of(abs_amount, costs.broker_fee_percent));
        const N exchange = whole(charge_of(abs_amount, costs.exchange_fee_percent));
        c.fee = broker + exchange;
        if (qty < 0) c.trade_tax = whole(charge_of(abs_amount, costs.trade_tax_percent));
    };
    if (qty_from_column) {
        const int64_t amount = mul(qty, narrow(c.trade_price));
        charge(static_cast<double>(abs_(amount)));
        const int64_t cashflow = sub(sub(neg(amount), narrow(c.fee)), narrow(c.trade_tax));
        c.cashflow = cashflow;
        c.cash = add(prev_cash, cashflow);
        return c;
    }
    const N amount = c.trade_price * qty;
    charge(to_double(amount.below_zero() ? -amount : amount));
    c.cashflow = -amount - c.fee - c.trade_tax;
    if (cash_from_column) c.cash = add(prev_cash, narrow(c.cashflow));
    else c.cash = N(prev_cash) + c.cashflow;
    return c;
}

// The day's cash as it will be kept, each value nullopt where int64 cannot keep it; whether it
// fails is decided only once the loan test has chosen the calculation that stands.
struct Cash {
    std::optional<int64_t> trade_price, fee, trade_tax, cashflow, cash;
    bool below_zero = false;
};

int64_t kept(std::optional<int64_t> v) {
    if (!v) throw Fault(Fault::out_of_range);
    return *v;
}

template <class N>
Cash settle(const CashOf<N> &c) {
    return {as_int64(c.trade_price), as_int64(c.fee), as_int64(c.trade_tax), as_int64(c.cashflow), as_int64(c.cash),
            c.cash.below_zero()};
}

// The tick is asked for once, and only for a trade.
Cash day_cash(int64_t qty, bool qty_from_column, int64_t price, int64_t prev_cash, bool cash_from_column,
              const Costs &costs, Sink &sink) {
    const int64_t tick = qty != 0 ? sink.tick(price, qty > 0) : 0;
    try {
        return settle(calculate_cash<Fast>(qty, tick, qty_from_column, price, prev_cash, cash_from_column, costs));
    } catch (const Wider &) {
        return settle(calculate_cash<Big>(qty, tick, qty_from_column, price, prev_cash, cash_from_column, costs));
    }
}

// Sum of QTY × TRADE_PRICE over sum of QTY: the average price after a trade.
double average_price(const std::vector<Lot> &lots) {
    if (lots.empty()) return 0.0;
    Wide value = 0, qty = 0;
    for (const Lot &l : lots) {
        value = wadd(value, checked_mul<Wide>(l.qty, l.trade_price));
        qty = wadd(qty, l.qty);
    }
    return ratio(value, qty);
}

}  // namespace

Whole::Whole(int64_t v) : negative(v < 0) {
    const uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    magnitude[0] = static_cast<uint32_t>(u);
    magnitude[1] = static_cast<uint32_t>(u >> 32);
}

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

    // Python's sum of the lots' QTY is an int64 scalar; nothing held sums to the int 0.
    const bool qty_from_column = day.trade_close && !ledger.lots.empty();
    Cash wide = day_cash(qty, qty_from_column, day.price, prev_cash, ledger.has_rows, costs, sink);
    // Tested on the cash after fees and tax whatever the quantity: cash carried in below 0
    // refuses a day without a trade too. The second result is not tested again.
    if (wide.below_zero && !sink.loans_allowed()) {
        sink.refuse_loan();
        qty = 0;
        position = prev_position;
        wide = day_cash(qty, false, day.price, prev_cash, ledger.has_rows, costs, sink);
    }
    struct {
        int64_t trade_price, fee, trade_tax, cashflow, cash;
    } c{kept(wide.trade_price), kept(wide.fee), kept(wide.trade_tax), kept(wide.cashflow), kept(wide.cash)};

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

bool midnight_fits(int64_t days) { return days >= day_of(INT64_MIN + 1) + 1 && days <= day_of(INT64_MAX); }

CivilDay civil_from_days(int64_t days) {
    // Any day of an int64 of nanoseconds, or a date object's, is far from the ends of int64.
    int64_t z = days + 719468;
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

std::string iso_day(int64_t days) {
    CivilDay c = civil_from_days(days);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(c.year), c.month, c.day);
    return buf;
}

}  // namespace ostrel::engine
