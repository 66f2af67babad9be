// storage/DataManager.cpp
//
// The loader works column by column in three passes: read every row's fields
// (times as parsed, numbers for the epoch check, prices) straight into a
// candle series, then decide what the time column is (epoch numbers need the
// whole column to pick their unit), then drop, sort and de-duplicate through
// one index permutation. A row costs no allocation; a file already in time
// order with complete, distinct, final times is never sorted nor copied: the
// series read is the one returned. A check of a file (check_csv_file) reads
// its rows through the same row reader and the same decisions on the time
// column, keeping tallies instead of rows.
#include "storage/DataManager.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "core/CsvReader.hpp"
#include "core/Errors.hpp"
#include "core/FreshColumns.hpp"
#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "storage/candle_number_text.hpp"
#include "storage/candle_timeframe_inference.hpp"
#include "storage/volume_capability.hpp"

namespace tav::storage {
namespace {

using core::trim_ascii;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t US_PER_DAY = 86'400'000'000LL;

enum TimeKind : std::uint8_t { MISSING = 0, NAIVE = 1, AWARE = 2 };

//! The loader's working columns, one entry per input row. The prices and
//! volumes are views of a series read from text or handed over.
struct Columns {
    std::vector<std::int64_t> us;  //!< epoch microseconds (wall-clock digits for naive times)
    std::vector<std::uint8_t> kind;
    std::span<const double> open, high, low, close, volume;
    bool has_volume = false;

    void reserve(std::size_t rows) {
        core::reserve_fresh_column(us, rows);
        core::reserve_fresh_column(kind, rows);
    }
    void view_prices(const core::CandleSeries& series) {
        open = series.opens();
        high = series.highs();
        low = series.lows();
        close = series.closes();
        volume = series.volumes();
    }
};

// --- Time text ---------------------------------------------------------------

struct ParsedTime {
    std::int64_t us = 0;
    bool aware = false;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

//! Reads 1..max_digits digits at `pos`; the count read, 0 for none.
std::size_t read_number(std::string_view text, std::size_t pos, std::size_t max_digits, int& out) {
    std::size_t n = 0;
    out = 0;
    while (pos + n < text.size() && n < max_digits && is_digit(text[pos + n])) {
        out = out * 10 + (text[pos + n] - '0');
        ++n;
    }
    return n;
}

bool read_fixed(std::string_view text, std::size_t pos, std::size_t digits, int& out) {
    return pos + digits <= text.size() && read_number(text, pos, digits, out) == digits;
}

//! The forms ISO 8601 does not cover: dates with "/" or "." separators (year
//! first, day first with ".", month first with "/" unless the first number
//! cannot be a month), compact YYYYMMDD, times HH:MM[:SS[.f]] or HHMMSS after
//! "T" or blanks, and an offset "Z", "+HH", "+HHMM" or "+HH:MM".
std::optional<ParsedTime> parse_other_time_forms(std::string_view text) {
    int year = 0;
    int month = 0;
    int day = 0;
    std::size_t pos = 0;
    if (text.size() >= 8 && read_fixed(text, 0, 8, year) && (text.size() == 8 || !is_digit(text[8]))) {
        day = year % 100;
        month = (year / 100) % 100;
        year /= 10000;
        pos = 8;
    } else {
        int a = 0;
        int b = 0;
        int c = 0;
        const std::size_t na = read_number(text, 0, 4, a);
        if (na == 0 || na >= text.size()) {
            return std::nullopt;
        }
        const char separator = text[na];
        if (separator != '-' && separator != '/' && separator != '.') {
            return std::nullopt;
        }
        const std::size_t nb = read_number(text, na + 1, 2, b);
        if (nb == 0 || na + 1 + nb >= text.size() || text[na + 1 + nb] != separator) {
            return std::nullopt;
        }
        const std::size_t start_c = na + 2 + nb;
        const std::size_t nc = read_number(text, start_c, 4, c);
        if (nc == 0) {
            return std::nullopt;
        }
        pos = start_c + nc;
        if (na == 4 && nc <= 2) {
            year = a, month = b, day = c;
        } else if (na <= 2 && nc == 4) {
            year = c;
            const bool day_first = separator != '/' || a > 12;
            month = day_first ? b : a;
            day = day_first ? a : b;
        } else {
            return std::nullopt;
        }
    }
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok()) {
        return std::nullopt;
    }
    std::int64_t time_us = 0;
    std::int64_t offset_us = 0;
    bool aware = false;
    if (pos < text.size()) {
        if (text[pos] == 'T') {
            ++pos;
        } else if (text[pos] == ' ') {
            while (pos < text.size() && text[pos] == ' ') {
                ++pos;
            }
        } else {
            return std::nullopt;
        }
        int hour = 0;
        int minute = 0;
        int second = 0;
        if (read_fixed(text, pos, 2, hour) && pos + 2 < text.size() && text[pos + 2] == ':') {
            if (!read_fixed(text, pos + 3, 2, minute)) {
                return std::nullopt;
            }
            pos += 5;
            if (pos < text.size() && text[pos] == ':') {
                if (!read_fixed(text, pos + 1, 2, second)) {
                    return std::nullopt;
                }
                pos += 3;
            }
        } else if (read_fixed(text, pos, 6, hour) && (pos + 6 == text.size() || !is_digit(text[pos + 6]))) {
            second = hour % 100;
            minute = (hour / 100) % 100;
            hour /= 10000;
            pos += 6;
        } else {
            return std::nullopt;
        }
        if (hour > 23 || minute > 59 || second > 59) {
            return std::nullopt;
        }
        time_us = ((hour * 60LL + minute) * 60LL + second) * 1'000'000LL;
        if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
            ++pos;
            std::int64_t scale = 100'000;
            std::size_t digits = 0;
            while (pos < text.size() && is_digit(text[pos])) {
                time_us += (text[pos] - '0') * scale;
                scale /= 10;
                ++pos;
                ++digits;
            }
            if (digits == 0) {
                return std::nullopt;
            }
        }
        while (pos < text.size() && text[pos] == ' ') {
            ++pos;
        }
        if (pos < text.size()) {
            aware = true;
            if (text[pos] == 'Z' && pos + 1 == text.size()) {
                pos += 1;
            } else if (text[pos] == '+' || text[pos] == '-') {
                const int sign = text[pos] == '-' ? -1 : 1;
                int off_h = 0;
                int off_m = 0;
                if (!read_fixed(text, pos + 1, 2, off_h)) {
                    return std::nullopt;
                }
                pos += 3;
                if (pos < text.size() && text[pos] == ':') {
                    ++pos;
                }
                if (pos < text.size()) {
                    if (!read_fixed(text, pos, 2, off_m)) {
                        return std::nullopt;
                    }
                    pos += 2;
                }
                if (off_h > 23 || off_m > 59) {
                    return std::nullopt;
                }
                offset_us = sign * (off_h * 60LL + off_m) * 60'000'000LL;
            } else {
                return std::nullopt;
            }
            if (pos != text.size()) {
                return std::nullopt;
            }
        }
    }
    const std::int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
    return ParsedTime{days * US_PER_DAY + time_us - offset_us, aware};
}

//! Two digits at `p` as a number; -1 when either is no digit.
int two_digits(const char* p) {
    const unsigned high = static_cast<unsigned char>(p[0]) - static_cast<unsigned>('0');
    const unsigned low = static_cast<unsigned char>(p[1]) - static_cast<unsigned>('0');
    return high < 10 && low < 10 ? static_cast<int>(high * 10 + low) : -1;
}

//! The two layouts exports write most, "YYYY-MM-DD HH:MM:SS" (or with "T")
//! and "YYYYMMDD HHMMSS", read at fixed places: the wall-clock microseconds
//! when every field is in its range, exactly what parse_time_text gives such a
//! text (a naive time). Anything else, false: the general readers decide.
//! Inlined, as parse_time_text is, into both readers of rows (the load and the
//! check): GCC keeps them out of line once they have two callers, and a load
//! of text times ran up to 8 % slower.
[[gnu::always_inline]] inline bool read_fixed_layout_time(std::string_view text, std::int64_t& us) {
    const char* const p = text.data();
    int century = -1;
    int year_in_century = -1;
    int month = -1;
    int day = -1;
    int hour = -1;
    int minute = -1;
    int second = -1;
    if (text.size() == 19 && p[4] == '-' && p[7] == '-' && (p[10] == ' ' || p[10] == 'T') && p[13] == ':' &&
        p[16] == ':') {
        century = two_digits(p);
        year_in_century = two_digits(p + 2);
        month = two_digits(p + 5);
        day = two_digits(p + 8);
        hour = two_digits(p + 11);
        minute = two_digits(p + 14);
        second = two_digits(p + 17);
    } else if (text.size() == 15 && p[8] == ' ') {
        century = two_digits(p);
        year_in_century = two_digits(p + 2);
        month = two_digits(p + 4);
        day = two_digits(p + 6);
        hour = two_digits(p + 9);
        minute = two_digits(p + 11);
        second = two_digits(p + 13);
    } else {
        return false;
    }
    if ((century | year_in_century | month | day | hour | minute | second) < 0 || hour > 23 || minute > 59 ||
        second > 59) {
        return false;
    }
    const int year = century * 100 + year_in_century;
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    if (year < 1 || !date.ok()) {
        return false;
    }
    const std::int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
    us = days * US_PER_DAY + ((hour * 60LL + minute) * 60LL + second) * 1'000'000LL;
    return true;
}

[[gnu::always_inline]] inline std::optional<ParsedTime> parse_time_text(std::string_view text) {
    if (const auto iso = core::parse_iso_datetime(text)) {
        if (iso->utc_offset) {
            return ParsedTime{iso->utc_us().time_since_epoch().count(), true};
        }
        return ParsedTime{iso->local_us().time_since_epoch().count(), false};
    }
    return parse_other_time_forms(text);
}

//! A time field read as a number, for the epoch check.
std::optional<long double> parse_epoch_number(std::string_view text) {
    std::int64_t integer = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), integer);
    if (error == std::errc() && end == text.data() + text.size()) {
        return static_cast<long double>(integer);
    }
    if (text.empty() || !(is_digit(text.front()) || text.front() == '-' || text.front() == '+' || text.front() == '.')) {
        return std::nullopt;  // cheap refusal of date texts before the full number reader
    }
    const auto real = parse_candle_number(text);
    if (!real || !std::isfinite(*real)) {
        return std::nullopt;
    }
    return static_cast<long double>(*real);
}

//! A price field's value; NaN (a missing price) for a refused text.
double parse_price(std::string_view text) {
    double value = NaN;
    (void)read_candle_number(text, value);
    return value;
}

int year_of(std::int64_t us) {
    const auto day = core::split_day(core::Microseconds{us}).day;
    return static_cast<int>(std::chrono::year_month_day{std::chrono::sys_days{day}}.year());
}

// --- Epoch numbers -----------------------------------------------------------

enum class EpochUnit { SECONDS, MILLISECONDS, MICROSECONDS, NANOSECONDS };

long double micros_per_unit(EpochUnit unit) {
    switch (unit) {
        case EpochUnit::SECONDS: return 1e6L;
        case EpochUnit::MILLISECONDS: return 1e3L;
        case EpochUnit::MICROSECONDS: return 1.0L;
        case EpochUnit::NANOSECONDS: return 1e-3L;
    }
    return 1.0L;
}

//! `value` in `unit` as microseconds, before rounding.
long double scaled_to_us(long double value, EpochUnit unit) {
    // Division keeps whole nanosecond counts exact (1e-3 has no exact binary form).
    return unit == EpochUnit::NANOSECONDS ? value / 1000.0L : value * micros_per_unit(unit);
}

//! Whether scaled microseconds lie in the nanosecond range of table
//! timestamps (about 1677..2262), outside which such tables refuse them.
bool in_timestamp_range(long double us) {
    constexpr long double LIMIT_US = 9.223372036854775807e15L;
    return std::fabs(us) <= LIMIT_US;
}

//! The microseconds of `value` in `unit`, or nothing outside the range of table timestamps.
std::optional<std::int64_t> epoch_to_us(long double value, EpochUnit unit) {
    const long double us = scaled_to_us(value, unit);
    if (!in_timestamp_range(us)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::floor(us));
}

//! The earliest and latest of a column's times that are present, for the
//! loader's 1970..2100 check.
class TimeBounds {
public:
    void add(std::int64_t us) noexcept {
        earliest_ = std::min(earliest_, us);
        latest_ = std::max(latest_, us);
        any_ = true;
    }
    [[nodiscard]] bool empty() const noexcept { return !any_; }
    [[nodiscard]] int first_year() const { return year_of(earliest_); }
    [[nodiscard]] int last_year() const { return year_of(latest_); }
    //! Whether every time falls in 1970..2100 (an empty column does).
    [[nodiscard]] bool in_supported_years() const { return !any_ || (first_year() >= 1970 && last_year() <= 2100); }

private:
    std::int64_t earliest_ = std::numeric_limits<std::int64_t>::max();
    std::int64_t latest_ = std::numeric_limits<std::int64_t>::min();
    bool any_ = false;
};

//! What the unit of a column of epoch numbers is picked from, gathered number
//! by number, so that a reader which keeps no row picks the unit a reader of
//! the whole column picks: the largest magnitude, and the least and greatest
//! of the numbers that make an instant in each unit (the instants follow the
//! numbers' order, so those two bound them all). The units are declared from
//! the coarsest, and a number that makes an instant in one makes one in each
//! finer unit (its microseconds are no larger there): the numbers are kept by
//! the coarsest unit they fit.
class EpochUnitVote {
public:
    //! Counts a present number. Bit `1 << unit` of the result is set for each
    //! unit in which it makes an instant (see epoch_to_us).
    unsigned add(long double number) {
        largest_ = std::max(largest_, std::fabs(number));
        std::size_t coarsest = 0;
        while (coarsest < UNITS && !in_timestamp_range(scaled_to_us(number, static_cast<EpochUnit>(coarsest)))) {
            ++coarsest;
        }
        if (coarsest == UNITS) {
            return 0;
        }
        Fitting& fitting = fitting_[coarsest];
        fitting.least = fitting.any ? std::min(fitting.least, number) : number;
        fitting.greatest = fitting.any ? std::max(fitting.greatest, number) : number;
        fitting.any = true;
        return (ALL_UNITS << coarsest) & ALL_UNITS;
    }

    //! The first unit, in the order the magnitude suggests, in which some number
    //! makes an instant and all those instants fall in 1970..2100; else the last tried.
    [[nodiscard]] EpochUnit unit() const {
        using U = EpochUnit;
        std::array<U, 4> order{U::SECONDS, U::MILLISECONDS, U::MICROSECONDS, U::NANOSECONDS};
        if (largest_ >= 1e17L) {
            order = {U::NANOSECONDS, U::MICROSECONDS, U::MILLISECONDS, U::SECONDS};
        } else if (largest_ >= 1e14L) {
            order = {U::MICROSECONDS, U::MILLISECONDS, U::NANOSECONDS, U::SECONDS};
        } else if (largest_ >= 1e11L) {
            order = {U::MILLISECONDS, U::SECONDS, U::MICROSECONDS, U::NANOSECONDS};
        }
        for (const U unit : order) {
            if (const TimeBounds made = bounds(unit); !made.empty() && made.in_supported_years()) {
                return unit;
            }
        }
        return order.back();
    }

    //! The bounds of the instants the numbers make in `unit`.
    [[nodiscard]] TimeBounds bounds(EpochUnit unit) const {
        TimeBounds made;
        for (std::size_t coarsest = 0; coarsest <= static_cast<std::size_t>(unit); ++coarsest) {
            if (const Fitting& fitting = fitting_[coarsest]; fitting.any) {
                made.add(*epoch_to_us(fitting.least, unit));
                made.add(*epoch_to_us(fitting.greatest, unit));
            }
        }
        return made;
    }

private:
    static constexpr std::size_t UNITS = 4;
    static constexpr unsigned ALL_UNITS = (1U << UNITS) - 1;
    struct Fitting {
        long double least = 0;
        long double greatest = 0;
        bool any = false;
    };
    long double largest_ = 0;
    std::array<Fitting, UNITS> fitting_;
};

// --- Shared normalisation ----------------------------------------------------

void debug_line(bool enabled, const char* label, const std::string& value) {
    if (enabled) {
        std::printf("[TIME_DEBUG] %s: %s\n", label, value.c_str());
    }
}

std::string debug_time_text(std::int64_t us, std::uint8_t kind) {
    if (kind == MISSING) {
        return "NaT";
    }
    return kind == AWARE ? core::format_iso_utc(core::from_epoch_us(us), core::IsoPrecision::AUTO, ' ')
                         : core::format_iso_naive(core::LocalTime{core::Microseconds{us}}, core::IsoPrecision::AUTO,
                                                  ' ');
}

//! Refuses years outside 1970..2100 among `times`.
void check_time_range(const TimeBounds& times, bool debug) {
    if (times.empty()) {
        return;
    }
    const int min_year = times.first_year();
    const int max_year = times.last_year();
    debug_line(debug, "min year", std::to_string(min_year));
    debug_line(debug, "max year", std::to_string(max_year));
    if (min_year < 1970 || max_year > 2100) {
        throw core::ValueError("Time column contains unsupported dates outside 1970-2100: " +
                               std::to_string(min_year) + "-" + std::to_string(max_year) +
                               ". Check timestamp unit or CSV format.");
    }
}

//! Refuses years outside 1970..2100 among the times that are present.
void check_time_range(const Columns& columns, bool debug) {
    TimeBounds times;
    for (std::size_t i = 0; i < columns.us.size(); ++i) {
        if (columns.kind[i] != MISSING) {
            times.add(columns.us[i]);
        }
    }
    check_time_range(times, debug);
}

//! Whether a row's prices are all there: a row without one is skipped.
bool complete_prices(double open, double high, double low, double close) noexcept {
    return !std::isnan(open) && !std::isnan(high) && !std::isnan(low) && !std::isnan(close);
}

//! The complete rows of `columns` in time order, the last row of each time
//! kept. `first_skipped` learns the input row index of the first incomplete row.
template <typename Complete>
core::CandleSeries copy_in_order(const Columns& columns, CandleCsvReadReport* report, std::size_t* first_skipped,
                                 const Complete& complete) {
    const std::size_t rows = columns.us.size();
    std::vector<std::uint32_t> order;
    order.reserve(rows);
    bool sorted = true;
    for (std::size_t i = 0; i < rows; ++i) {
        if (!complete(i)) {
            if (report != nullptr && report->skipped_rows++ == 0 && first_skipped != nullptr) {
                *first_skipped = i;
            }
            continue;
        }
        if (!order.empty() && columns.us[i] < columns.us[order.back()]) {
            sorted = false;
        }
        order.push_back(static_cast<std::uint32_t>(i));
    }
    if (!sorted) {
        std::stable_sort(order.begin(), order.end(),
                         [&us = columns.us](std::uint32_t a, std::uint32_t b) { return us[a] < us[b]; });
    }

    core::CandleSeries series;
    series.reserve(order.size());
    if (columns.has_volume) {
        series.add_volume_column();
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::uint32_t i = order[k];
        if (k + 1 < order.size() && columns.us[order[k + 1]] == columns.us[i]) {
            continue;  // a later row of the same time replaces this one
        }
        std::optional<double> volume;
        if (columns.has_volume && !std::isnan(columns.volume[i])) {
            volume = columns.volume[i];
        }
        series.append(core::from_epoch_us(columns.us[i]), columns.open[i], columns.high[i], columns.low[i],
                      columns.close[i], volume);
    }
    return series;
}

//! Steps from the canonical-UTC conversion on: drops incomplete rows, sorts,
//! keeps the last row of each time, attaches context and volume capability.
//! `first_skipped` learns the input row index of the first incomplete row.
//! `read`, the series the columns view, is taken over, its times set to the
//! final ones, when its rows are complete and in strict time order (what
//! copy_in_order would copy it to).
core::CandleSeries finish(Columns& columns, const LoaderReplayContext* context, core::SeriesAttributes attributes,
                          CandleCsvReadReport* report = nullptr, std::size_t* first_skipped = nullptr,
                          core::CandleSeries* read = nullptr) {
    const std::size_t rows = columns.us.size();
    if (context != nullptr) {
        for (std::size_t i = 0; i < rows; ++i) {
            if (columns.kind[i] == NAIVE) {
                columns.us[i] =
                    core::epoch_us(context->canonical_timestamp(core::LocalTime{core::Microseconds{columns.us[i]}}));
                columns.kind[i] = AWARE;
            }
        }
    }

    const auto complete = [&columns](std::size_t i) {
        return columns.kind[i] != MISSING &&
               complete_prices(columns.open[i], columns.high[i], columns.low[i], columns.close[i]);
    };
    bool take_read = read != nullptr && read->size() == rows;
    for (std::size_t i = 0; i < rows && take_read; ++i) {
        take_read = complete(i) && (i == 0 || columns.us[i - 1] < columns.us[i]);
    }
    if (take_read) {
        // Epoch numbers and context conversions settle times after the read.
        const auto read_times = read->times();
        for (std::size_t i = 0; i < rows; ++i) {
            const core::UtcTime time = core::from_epoch_us(columns.us[i]);
            if (read_times[i] != time) {
                core::CandleRow row = read->row(i);
                row.time = time;
                read->set_row(i, row);
            }
        }
    }
    core::CandleSeries series =
        take_read ? std::move(*read) : copy_in_order(columns, report, first_skipped, complete);

    for (auto& [key, value] : attributes) {
        series.set_attribute(key, std::move(value));
    }
    std::optional<VolumeCapability> capability;
    if (context != nullptr) {
        series.set_attribute(std::string(REPLAY_CONTEXT_ATTRIBUTE), context->to_dict());
        capability = context->declared_volume_capability();
    }
    apply_volume_capability(series, capability ? *capability : infer_legacy_volume_capability(series));
    if (series.empty()) {
        throw core::ValueError(std::string(NO_VALID_CANDLE_ROWS_MESSAGE));
    }
    return series;
}

std::string lower_trimmed(std::string_view text) {
    std::string out(trim_ascii(text));
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::optional<std::size_t> find_column(const std::vector<std::string>& names, std::string_view name) {
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(it - names.begin());
}

//! The line on which data row `row` (0 for the first after the header) starts.
std::int64_t line_of_data_row(std::string_view text, std::size_t row) {
    core::CsvReader reader(text);
    for (std::size_t seen = 0; reader.next();) {
        if (seen++ == row + 1) {
            return reader.line();
        }
    }
    return reader.line();
}

// Bytes of mapped text read between two hand-backs of the pages behind the reader.
constexpr std::size_t CSV_TEXT_RELEASE_STEP = std::size_t{4} << 20;

//! One row of a candle CSV as the loader reads it.
struct CandleCsvRow {
    //! The time text, trimmed; a date and a time column joined by a blank.
    std::string_view raw_time;
    //! Whether every non-blank time so far, this one included, reads as a
    //! number: the column may hold epoch numbers, whose unit only the whole
    //! column decides, and `number` is this row's time (otherwise `number`
    //! and `has_number` are left from an earlier row).
    bool numeric_time = true;
    //! Whether this row's time is the first text of the column: the numbers
    //! before it are no readable date-times.
    bool turned_text = false;
    long double number = 0;  //!< 0 for a blank time
    bool has_number = false;
    //! The time read as text once the column is text; kind MISSING for a
    //! blank or unreadable one, and always while the column is numeric.
    std::int64_t us = 0;
    std::uint8_t kind = MISSING;
    //! The candle as the series takes it: the time above, prices NaN when
    //! missing or refused, no volume also for a refused or "nan" one. Made
    //! here, its volume before the prices are read, and handed over by
    //! reference: an optional volume built just before the series' call was
    //! loaded back before its stores were done, a stall on every row.
    core::CandleRow candle;
    std::int64_t line = 0;  //!< the 1-based line on which the row starts
};

//! Reads a candle CSV row by row as the loader does, for the loader itself and
//! for a check that keeps no row: the header's columns first (a header without
//! the required ones raises), then each row's time field, prices and volume.
//! `source`, when given, is the file `text` views: the pages the reader has
//! passed are handed back as it goes.
class CandleCsvRows {
public:
    CandleCsvRows(std::string_view text, core::MappedFile* source) : reader_(text), source_(source) {
        std::vector<std::string> names;
        if (reader_.next()) {
            for (std::size_t i = 0; i < reader_.size(); ++i) {
                names.push_back(lower_trimmed(reader_.field(i)));
            }
        }
        const std::size_t header_end = reader_.offset();
        pending_ = reader_.next();

        // Joined date and time.
        std::vector<std::string> roles = names;
        const auto bracket_date = find_column(names, "<date>");
        const auto bracket_time = find_column(names, "<time>");
        const auto plain_date = find_column(names, "date");
        const auto plain_time = find_column(names, "time");
        if (bracket_date && bracket_time) {
            join_date_ = bracket_date;
            join_time_ = bracket_time;
        } else if (plain_date && plain_time && pending_) {
            const std::string_view first = reader_.field(*plain_time);
            if (first.find(':') != std::string_view::npos && first.find_first_of("-/") == std::string_view::npos) {
                join_date_ = plain_date;
                join_time_ = plain_time;
            }
        }
        if (join_date_) {
            roles[*join_date_].clear();
            roles[*join_time_].clear();
        }

        // Aliases.
        for (auto& role : roles) {
            if (role == "datetime" || role == "timestamp") {
                role = "time";
            } else if (role == "<open>" || role == "<high>" || role == "<low>" || role == "<close>") {
                role = role.substr(1, role.size() - 2);
            }
        }
        if (!join_date_ && !find_column(roles, "time")) {
            for (auto& role : roles) {
                if (role == "date" || role == "<date>") {
                    role = "time";
                }
            }
        }

        std::string missing;
        for (std::size_t k = 0; k < REQUIRED_COLUMNS.size(); ++k) {
            index_[k] = (k == 0 && join_date_) ? join_time_ : find_column(roles, REQUIRED_COLUMNS[k]);
            if (!index_[k]) {
                missing += (missing.empty() ? "" : ", ") + std::string(REQUIRED_COLUMNS[k]);
            }
        }
        if (!missing.empty()) {
            throw core::ValueError(std::string(MISSING_COLUMNS_MESSAGE_PREFIX) + missing);
        }
        volume_index_ = find_column(roles, "volume");
        if (pending_) {
            const std::size_t first_row_bytes = std::max<std::size_t>(reader_.offset() - header_end, 8);
            estimated_rows_ = text.size() / first_row_bytes + 16;
        }
    }

    [[nodiscard]] bool has_volume() const noexcept { return volume_index_.has_value(); }
    //! The rows of the text at about its first row's length: a size to reserve.
    [[nodiscard]] std::size_t estimated_rows() const noexcept { return estimated_rows_; }
    //! Whether every non-blank time read so far is a number, and whether any is.
    [[nodiscard]] bool numeric_times() const noexcept { return numeric_times_; }
    [[nodiscard]] bool any_number() const noexcept { return any_number_; }

    //! Calls `visit(row)` with each row in turn. Throws as core::CsvReader::next does.
    template <typename Visit>
    void read_rows(const Visit& visit) {
        // One row for them all: made afresh for each, it was cleared whole
        // for each, a tenth of the cost of a row.
        CandleCsvRow row;
        for (bool more = pending_; more; more = reader_.next()) {
            read_row(row);
            visit(static_cast<const CandleCsvRow&>(row));
            if (source_ != nullptr && reader_.offset() - released_ >= CSV_TEXT_RELEASE_STEP) {
                released_ = reader_.offset();  // the row is read; nothing before it is looked at again
                source_->release_before(released_);
            }
        }
        pending_ = false;
    }

private:
    //! The current record's fields into `row`. The long double `number` is
    //! set only where it is read: stored twice per row, it made a load of
    //! epoch numbers twice as slow.
    [[gnu::always_inline]] void read_row(CandleCsvRow& row) {
        row.turned_text = false;
        row.us = 0;
        row.kind = MISSING;
        row.candle.volume.reset();
        if (join_date_) {
            joined_.assign(trim_ascii(reader_.field(*join_date_)));
            joined_.push_back(' ');
            joined_.append(trim_ascii(reader_.field(*join_time_)));
            row.raw_time = joined_;
        } else {
            row.raw_time = trim_ascii(reader_.field(*index_[0]));
        }
        const std::string_view raw = row.raw_time;
        if (numeric_times_) {
            const auto number = raw.empty() ? std::optional<long double>(0.0L) : parse_epoch_number(raw);
            if (number) {
                row.number = *number;
                row.has_number = !raw.empty();
                any_number_ = any_number_ || row.has_number;
            } else {
                numeric_times_ = false;
                row.turned_text = true;
            }
        }
        row.numeric_time = numeric_times_;
        if (!numeric_times_ && !raw.empty()) {
            if (read_fixed_layout_time(raw, row.us)) {
                row.kind = NAIVE;
            } else if (const auto parsed = parse_time_text(raw)) {
                row.us = parsed->us;
                row.kind = parsed->aware ? AWARE : NAIVE;
            }
        }
        if (volume_index_) {
            double volume = NaN;
            (void)read_candle_number(reader_.field(*volume_index_), volume);
            if (!std::isnan(volume)) {
                row.candle.volume = volume;
            }
        }
        row.candle.open = parse_price(reader_.field(*index_[1]));
        row.candle.high = parse_price(reader_.field(*index_[2]));
        row.candle.low = parse_price(reader_.field(*index_[3]));
        row.candle.close = parse_price(reader_.field(*index_[4]));
        row.candle.time = core::from_epoch_us(row.us);
        row.line = reader_.line();
    }

    core::CsvReader reader_;
    core::MappedFile* source_;
    bool pending_ = false;  //!< the first row is read with the header
    std::optional<std::size_t> join_date_;
    std::optional<std::size_t> join_time_;
    std::array<std::optional<std::size_t>, 5> index_;
    std::optional<std::size_t> volume_index_;
    std::size_t estimated_rows_ = 0;
    bool numeric_times_ = true;
    bool any_number_ = false;
    std::size_t released_ = 0;
    std::string joined_;
};

//! `source`, when given, is the file `text` views: the pages the reader has
//! passed are handed back as it goes, so a load does not hold the whole text
//! beside the series it builds.
core::CandleSeries normalize_csv(std::string_view text, const LoaderReplayContext* context, bool debug,
                                 CandleCsvReadReport* report, core::MappedFile* source = nullptr) {
    if (report != nullptr) {
        *report = {};
    }
    CandleCsvRows rows(text, source);
    Columns columns;
    columns.has_volume = rows.has_volume();
    core::CandleSeries read;
    if (rows.estimated_rows() > 0) {
        columns.reserve(rows.estimated_rows());
        read.reserve(rows.estimated_rows());
    }
    if (columns.has_volume) {
        read.add_volume_column();
    }

    std::vector<long double> numbers;          // while every present value is a number
    std::vector<std::uint8_t> number_present;  // blank fields are no numbers
    std::string first_raw;
    rows.read_rows([&](const CandleCsvRow& row) {
        if (debug && columns.us.empty()) {
            first_raw = std::string(row.raw_time);
        }
        if (row.turned_text) {
            // The column is date-time text after all, and the numbers seen
            // so far are no readable date-times.
            std::vector<long double>().swap(numbers);
            std::vector<std::uint8_t>().swap(number_present);
        } else if (row.numeric_time) {
            numbers.push_back(row.number);
            number_present.push_back(row.has_number ? 1 : 0);
        }
        columns.us.push_back(row.us);
        columns.kind.push_back(row.kind);
        read.append(row.candle);
    });
    columns.view_prices(read);

    const bool epoch = rows.numeric_times() && rows.any_number();
    if (epoch) {
        // Epoch numbers carry no zone: they become naive times. The vote runs
        // over the kept numbers in a loop of its own: inside the row loop it
        // made a load of epoch seconds about 70 % slower.
        EpochUnitVote vote;
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            if (number_present[i] != 0) {
                (void)vote.add(numbers[i]);
            }
        }
        const EpochUnit unit = vote.unit();
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const auto us = number_present[i] != 0 ? epoch_to_us(numbers[i], unit) : std::nullopt;
            columns.us[i] = us.value_or(0);
            columns.kind[i] = us ? NAIVE : MISSING;
        }
    }
    if (debug) {
        debug_line(true, "input column type", epoch ? "epoch numbers" : "text");
        debug_line(true, "first raw time", first_raw);
        if (!columns.us.empty()) {
            debug_line(true, "first parsed time", debug_time_text(columns.us.front(), columns.kind.front()));
            debug_line(true, "last parsed time", debug_time_text(columns.us.back(), columns.kind.back()));
        }
    }
    check_time_range(columns, debug);
    std::size_t first_skipped = 0;
    const auto locate_first_skipped = [&] {
        if (report != nullptr && report->skipped_rows > 0) {
            report->first_skipped_line = line_of_data_row(text, first_skipped);
        }
    };
    try {
        core::CandleSeries series = finish(columns, context, {}, report, &first_skipped, &read);
        locate_first_skipped();
        return series;
    } catch (const core::ValueError&) {
        locate_first_skipped();
        throw;
    }
}

//! What a read's rows come to under one reading of its time column: how many
//! are skipped, the line of the first, and whether any is kept.
struct RowOutcome {
    std::size_t skipped = 0;
    std::int64_t first_skipped_line = 0;
    bool any_kept = false;

    void add(bool complete, std::int64_t line) noexcept {
        if (complete) {
            any_kept = true;
        } else if (skipped++ == 0) {
            first_skipped_line = line;
        }
    }
};

//! normalize_csv without a context and without the series: the same refusals
//! and the same report. Whether the time column holds epoch numbers, and in
//! which unit, is known only after its last row, so the rows are counted
//! under each reading the column may end with, and the one it ends with is
//! taken. Sorting and merging rows of one time never skip a row nor empty a
//! series, so they need not be done.
void check_csv(core::MappedFile& file, CandleCsvReadReport* report) {
    if (report != nullptr) {
        *report = {};
    }
    CandleCsvRows rows(file.text(), &file);
    EpochUnitVote vote;
    std::array<RowOutcome, 4> as_epoch;  // by unit
    TimeBounds text_times;
    RowOutcome as_text;
    rows.read_rows([&](const CandleCsvRow& row) {
        const bool priced = complete_prices(row.candle.open, row.candle.high, row.candle.low, row.candle.close);
        if (row.numeric_time) {
            const unsigned fits = row.has_number ? vote.add(row.number) : 0U;
            for (std::size_t unit = 0; unit < as_epoch.size(); ++unit) {
                as_epoch[unit].add(priced && ((fits >> unit) & 1U) != 0, row.line);
            }
            as_text.add(false, row.line);  // should the column turn out text, this row has no time
        } else {
            if (row.kind != MISSING) {
                text_times.add(row.us);
            }
            as_text.add(priced && row.kind != MISSING, row.line);
        }
    });
    // A column of blank times alone reads as numbers none of which is present.
    const EpochUnit unit = vote.unit();
    const bool epoch = rows.numeric_times();
    check_time_range(epoch ? vote.bounds(unit) : text_times, false);
    const RowOutcome& outcome = epoch ? as_epoch[static_cast<std::size_t>(unit)] : as_text;
    if (report != nullptr && outcome.skipped > 0) {
        report->skipped_rows = outcome.skipped;
        report->first_skipped_line = outcome.first_skipped_line;
    }
    if (!outcome.any_kept) {
        throw core::ValueError(std::string(NO_VALID_CANDLE_ROWS_MESSAGE));
    }
}

}  // namespace

core::CandleSeries DataManager::normalize_csv_text(std::string_view text, CandleCsvReadReport* report) const {
    return normalize_csv(text, replay_context.get(), debug_time_parsing, report);
}

core::CandleSeries DataManager::normalize_csv_file(core::MappedFile& file, CandleCsvReadReport* report) const {
    return normalize_csv(file.text(), replay_context.get(), debug_time_parsing, report, &file);
}

void DataManager::check_csv_file(core::MappedFile& file, CandleCsvReadReport* report) { check_csv(file, report); }

const core::CandleSeries& DataManager::load_csv(const std::filesystem::path& path) {
    core::MappedFile file(path);
    core::CandleSeries table = normalize_csv(file.text(), replay_context.get(), debug_time_parsing, nullptr, &file);
    std::string timeframe = infer_source_timeframe(table.times());
    std::string loaded_symbol = symbol_from_path(path);
    set_source_df(std::move(table));
    symbol = std::move(loaded_symbol);
    source_timeframe = std::move(timeframe);
    return *source_;
}

const core::CandleSeries& DataManager::set_dataframe(const core::CandleSeries& table, std::string table_symbol,
                                                     CandleTimeBasis basis) {
    Columns columns;
    columns.has_volume = table.has_volume();
    columns.reserve(table.size());
    const auto times = table.times();
    for (std::size_t i = 0; i < table.size(); ++i) {
        columns.us.push_back(core::epoch_us(times[i]));
        columns.kind.push_back(basis == CandleTimeBasis::UTC ? AWARE : NAIVE);
    }
    columns.view_prices(table);
    check_time_range(columns, debug_time_parsing);
    core::CandleSeries normalized = finish(columns, replay_context.get(), table.attributes());
    std::string timeframe = infer_source_timeframe(normalized.times());
    set_source_df(std::move(normalized));
    symbol = std::move(table_symbol);
    source_timeframe = std::move(timeframe);
    return *source_;
}

void DataManager::set_source_df(core::CandleSeries table) {
    source_ = std::make_shared<const core::CandleSeries>(std::move(table));
}

void DataManager::set_source_df(std::shared_ptr<const core::CandleSeries> table) {
    source_ = table ? std::move(table) : std::make_shared<const core::CandleSeries>();
}

void DataManager::clear_source_df() { set_source_df(core::CandleSeries{}); }

std::string DataManager::symbol_from_path(const std::filesystem::path& path) {
    const std::string stem = path.filename().stem().string();
    if (stem.empty()) {
        return "UNKNOWN";
    }
    std::string out = stem.substr(0, stem.find('_'));
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

}  // namespace tav::storage
