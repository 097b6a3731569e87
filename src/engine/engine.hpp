// One trading day of a single-stock backtest, booked at the close: the quantity actually
// traded (close-out, short-sale and loan refusals), fill price, fees and tax, first-in-first-out
// lots, realised and unrealised profit, valuation, high-water mark and drawdown.
//
// Plain C++: the caller supplies the price tick and receives the refusals and notices through a
// `Sink`, in the order a day produces them. Arithmetic that leaves int64, or a NaN or infinite
// amount that would become an integer, throws `Fault` at the step where it happens.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace ostrel::engine {

// Why a day could not be booked; the caller raises the interpreter's own error for it.
struct Fault : std::exception {
    enum Kind { nan_to_int, infinity_to_int, out_of_range, int_to_float };
    Kind kind;
    explicit Fault(Kind k) : kind(k) {}
    const char *what() const noexcept override;
};

// Nanoseconds since the epoch, as a datetime64[ns] column holds them; `nat` for a missing date.
// No midnight is INT64_MIN: the earliest value a column can hold, INT64_MIN + 1, falls on a day
// whose midnight lies before it.
inline constexpr int64_t nat = INT64_MIN;

// A whole number of any size, as the interpreter's int holds it: sign and magnitude in 32-bit
// limbs, least significant first. A magnitude wider than the limbs is only marked `beyond`: times
// any tick but 0 it makes an amount wider than any double, which no fee can be formed from.
struct Whole {
    static constexpr size_t limbs = 36;
    bool negative = false;
    bool beyond = false;
    std::array<uint32_t, limbs> magnitude{};

    Whole() = default;
    Whole(int64_t v);  // NOLINT: an int64 is a whole number
};

struct Lot {
    int64_t date = nat;
    int64_t symbol = 0;  // the caller's key of the lot's symbol; the engine only carries it
    int64_t qty = 0;
    int64_t trade_price = 0;
    int64_t hist_value = 0;
    int64_t fee = 0;
};

// What the result frame and the position frame hold between two days.
struct Ledger {
    bool has_rows = false;
    int64_t cash = 0;  // of the last row; the same for the three values below
    int64_t total_value = 0;
    int64_t profit = 0;
    int64_t highwatermark = 0;
    std::vector<Lot> lots;  // oldest buy first
};

struct Costs {
    double broker_fee_percent = 0.0;
    double exchange_fee_percent = 0.0;
    double trade_tax_percent = 0.0;
    Whole slippage_tick = 0;  // unbounded: it counts only on a day that trades
};

struct Day {
    int64_t date = nat;
    int64_t symbol = 0;  // key of the day's symbol, given to a new lot
    int64_t price = 0;
    int64_t order = 0;
    bool trade_close = false;
    int64_t init_cash = 0;  // read only while the ledger has no rows
};

// One row of the result frame, in column order (DATE and SYMBOL are the day's).
struct Row {
    int64_t date;
    int64_t price, order, qty, trade_price, position;
    double avg_price;
    int64_t fee, trade_tax, slippage, cashflow, cash, hist_value, stock_value, total_value;
    int64_t real_profit, unreal_profit, profit, highwatermark, drawdown;
    int64_t prev_position;  // not a column: shown in the day's log line
};

class Sink {
public:
    virtual ~Sink() = default;
    virtual void close_out() = 0;
    virtual void refuse_short() = 0;
    // The price tick at `price`, for a move up or (up false) down.
    virtual int64_t tick(int64_t price, bool up) = 0;
    virtual void refuse_loan() = 0;
    // Asked only when the day would end with cash below 0.
    virtual bool loans_allowed() = 0;
    // A sell changed lot k of the lots the day started with: its new quantity, book value and fee
    // when it keeps shares, or `used_up`.
    virtual void sold_from(size_t, const Lot &, bool /*used_up*/) {}
};

// Books the day onto the ledger and returns its row.
Row step(Ledger &ledger, const Day &day, const Costs &costs, Sink &sink);

// The per-day log line is "[" date "] 종목: " symbol, then the tail: the holdings and
// quantities. The caller puts the symbol's own text between the two.
std::string day_line_head(const std::string &date);
std::string day_line_tail(const Row &row);

// `value` as Python's format(value, "6,") writes it.
std::string grouped6(int64_t value);

// Calendar days, counted from 1970-01-01.
struct CivilDay { int64_t year; unsigned month, day; };
CivilDay civil_from_days(int64_t days);
int64_t days_from_civil(int64_t y, unsigned m, unsigned d);
std::string iso_day(int64_t days);  // "%Y-%m-%d"
inline constexpr int64_t ns_per_day = 86'400'000'000'000;
// The day that `ns` falls on (floor division).
int64_t day_of(int64_t ns);
// Whether the day's midnight is a datetime64[ns] value: the first day of the range starts before
// its earliest value.
bool midnight_fits(int64_t days);

// Checked int64 arithmetic and the float-to-integer conversions of Python.
int64_t add(int64_t a, int64_t b);
int64_t sub(int64_t a, int64_t b);
int64_t mul(int64_t a, int64_t b);
int64_t neg(int64_t a);
int64_t abs_(int64_t a);
int64_t ceil_int(double x);   // math.ceil
int64_t trunc_int(double x);  // int()

}  // namespace ostrel::engine
