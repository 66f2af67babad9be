// providers/imports/CsvTimestampParsing.cpp
#include "providers/imports/CsvTimestampParsing.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

#include <date/date.h>

#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"
#include "providers/imports/ImportNameInference.hpp"

namespace tav::providers::imports {

namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::minutes;
using std::chrono::seconds;

constexpr long long MIN_EPOCH_US = -62135596800LL * 1'000'000;         // 0001-01-01
constexpr long long MAX_EPOCH_US = 253402300799LL * 1'000'000 + 999'999;  // 9999-12-31T23:59:59.999999

bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_alpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::optional<ImportDateTime> make_datetime(int y, int m, int d, long long time_us,
                                            std::optional<seconds> offset) noexcept {
    const date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(m)},
                                   date::day{static_cast<unsigned>(d)}};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31 || !ymd.ok()) {
        return std::nullopt;
    }
    const auto day = date::local_days{ymd};
    return ImportDateTime{core::LocalTime{day.time_since_epoch()} + microseconds{time_us}, offset};
}

//! Reads the text left to right; every reader leaves the position unchanged on failure.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    [[nodiscard]] bool at_end() const noexcept { return pos_ >= text_.size(); }
    [[nodiscard]] char peek() const noexcept { return at_end() ? '\0' : text_[pos_]; }
    void skip() noexcept { ++pos_; }
    bool accept(char c) noexcept {
        if (peek() == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    void skip_blanks() noexcept {
        while (peek() == ' ' || peek() == '\t') {
            ++pos_;
        }
    }
    //! Digits as a number and their count (0 when none).
    std::pair<int, int> number(int max_digits = 9) noexcept {
        int value = 0;
        int count = 0;
        while (count < max_digits && is_ascii_digit(peek())) {
            value = value * 10 + (peek() - '0');
            ++pos_;
            ++count;
        }
        return {value, count};
    }
    std::string_view word() noexcept {
        const std::size_t start = pos_;
        while (is_alpha(peek())) {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }
    [[nodiscard]] std::size_t position() const noexcept { return pos_; }
    void rewind(std::size_t position) noexcept { pos_ = position; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

int month_from_name(std::string_view word) {
    static constexpr std::array<std::string_view, 12> NAMES{"january", "february", "march",     "april",
                                                             "may",     "june",     "july",      "august",
                                                             "september", "october", "november", "december"};
    const std::string lower = ascii_lower(word);
    if (lower.size() < 3) {
        return 0;
    }
    for (std::size_t i = 0; i < NAMES.size(); ++i) {
        if (lower == NAMES[i] || lower == NAMES[i].substr(0, 3) || (i == 8 && lower == "sept")) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

int full_year(int value, int digits) noexcept {
    if (digits == 2) {
        return value < 69 ? 2000 + value : 1900 + value;  // as strptime's %y
    }
    return value;
}

struct DateParts {
    int year = 0;
    int month = 0;
    int day = 0;
};

//! "2024-01-02", "03/04/2024", "3.4.24", "02-Jan-2024", "2 Jan 2024", "Jan 2, 2024", "20240102".
std::optional<DateParts> scan_date(Scanner& in, DateOrder order) {
    const std::size_t start = in.position();
    if (is_alpha(in.peek())) {
        const int month = month_from_name(in.word());
        in.skip_blanks();
        const auto [day, day_digits] = in.number(2);
        in.accept(',');
        in.skip_blanks();
        const auto [year, year_digits] = in.number(4);
        if (month == 0 || day_digits == 0 || (year_digits != 4 && year_digits != 2)) {
            in.rewind(start);
            return std::nullopt;
        }
        return DateParts{full_year(year, year_digits), month, day};
    }
    const auto [first, first_digits] = in.number(8);
    if (first_digits == 8) {
        return DateParts{first / 10000, first / 100 % 100, first % 100};
    }
    if (first_digits == 0 || first_digits > 4) {
        in.rewind(start);
        return std::nullopt;
    }
    const char separator = in.peek();
    if (separator == '/' || separator == '-' || separator == '.' || separator == ' ') {
        in.skip();
    } else {
        in.rewind(start);
        return std::nullopt;
    }
    if (separator == ' ') {
        in.skip_blanks();
    }
    if (is_alpha(in.peek())) {  // "02-Jan-2024", "2 Jan 2024"
        const int month = month_from_name(in.word());
        if (!in.accept(separator)) {
            in.skip_blanks();
        }
        in.skip_blanks();
        const auto [year, year_digits] = in.number(4);
        if (month == 0 || first_digits > 2 || (year_digits != 4 && year_digits != 2)) {
            in.rewind(start);
            return std::nullopt;
        }
        return DateParts{full_year(year, year_digits), month, first};
    }
    if (separator == ' ') {
        in.rewind(start);
        return std::nullopt;
    }
    const auto [second, second_digits] = in.number(2);
    if (second_digits == 0 || !in.accept(separator)) {
        in.rewind(start);
        return std::nullopt;
    }
    const auto [third, third_digits] = in.number(4);
    if (first_digits == 4) {
        if (third_digits == 0 || third_digits > 2) {
            in.rewind(start);
            return std::nullopt;
        }
        return DateParts{first, second, third};
    }
    if (first_digits > 2 || (third_digits != 4 && third_digits != 2)) {
        in.rewind(start);
        return std::nullopt;
    }
    // Dotted dates are day-first where no order was chosen (02.01.2024 is 2
    // January where dots are written), which is also why detection never asks
    // about their order; a chosen order holds for every separator.
    const bool day_leads =
        order == DateOrder::DAY_FIRST || (order == DateOrder::USUAL && separator == '.');
    int day = day_leads ? first : second;
    int month = day_leads ? second : first;
    if (month > 12 && day <= 12) {
        std::swap(day, month);
    }
    return DateParts{full_year(third, third_digits), month, day};
}

//! "09:30", "09:30:15", "09:30:15.250", " 9:30 PM"; microseconds since midnight.
std::optional<long long> scan_time(Scanner& in) {
    const std::size_t start = in.position();
    const auto [hour, hour_digits] = in.number(2);
    if (hour_digits == 0 || !in.accept(':')) {
        in.rewind(start);
        return std::nullopt;
    }
    const auto [minute, minute_digits] = in.number(2);
    if (minute_digits != 2) {
        in.rewind(start);
        return std::nullopt;
    }
    int second = 0;
    long long fraction_us = 0;
    if (in.accept(':')) {
        const auto [s, s_digits] = in.number(2);
        if (s_digits != 2) {
            in.rewind(start);
            return std::nullopt;
        }
        second = s;
        if (in.accept('.') || in.accept(',')) {
            long long scale = 100000;
            int digits = 0;
            while (is_ascii_digit(in.peek())) {
                if (scale > 0) {
                    fraction_us += (in.peek() - '0') * scale;
                    scale /= 10;
                }
                in.skip();
                ++digits;
            }
            if (digits == 0) {
                in.rewind(start);
                return std::nullopt;
            }
        }
    }
    int h = hour;
    const std::size_t before_meridiem = in.position();
    in.skip_blanks();
    const std::string meridiem = ascii_lower(in.word());
    if (meridiem == "am" || meridiem == "pm") {
        if (h < 1 || h > 12) {
            in.rewind(start);
            return std::nullopt;
        }
        h = h % 12 + (meridiem == "pm" ? 12 : 0);
    } else {
        in.rewind(before_meridiem);
    }
    if (h > 23 || minute > 59 || second > 59) {
        in.rewind(start);
        return std::nullopt;
    }
    return ((h * 60LL + minute) * 60 + second) * 1'000'000 + fraction_us;
}

//! "Z", "UTC", "GMT", "+05:30", "+0530", "-04", "UTC+01:00".
std::optional<seconds> scan_offset(Scanner& in) {
    const std::size_t start = in.position();
    if (in.accept('Z') || in.accept('z')) {
        return seconds{0};
    }
    bool named = false;
    if (is_alpha(in.peek())) {
        const std::string name = ascii_lower(in.word());
        if (name != "utc" && name != "gmt") {
            in.rewind(start);
            return std::nullopt;
        }
        named = true;
    }
    const char sign = in.peek();
    if (sign != '+' && sign != '-') {
        if (named) {
            return seconds{0};
        }
        in.rewind(start);
        return std::nullopt;
    }
    in.skip();
    auto [hh, hh_digits] = in.number(2);
    int mm = 0;
    if (in.accept(':')) {
        const auto [m, m_digits] = in.number(2);
        if (m_digits != 2) {
            in.rewind(start);
            return std::nullopt;
        }
        mm = m;
    } else {
        const auto [m, m_digits] = in.number(2);
        if (m_digits == 2) {
            mm = m;
        } else if (m_digits != 0) {
            in.rewind(start);
            return std::nullopt;
        }
    }
    if (hh_digits == 0 || hh > 23 || mm > 59) {
        in.rewind(start);
        return std::nullopt;
    }
    const seconds magnitude = hours{hh} + minutes{mm};
    return sign == '-' ? -magnitude : magnitude;
}

}  // namespace

bool is_compact_tick_timestamp(std::string_view text) noexcept {
    if (text.size() < 15) {
        return false;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        if (!is_ascii_digit(text[i])) {
            return false;
        }
    }
    std::size_t i = 8;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    if (i == 8 || (text.size() - i != 9 && text.size() - i != 6)) {
        return false;
    }
    for (; i < text.size(); ++i) {
        if (!is_ascii_digit(text[i])) {
            return false;
        }
    }
    return true;
}

TimestampParseOptions TimestampParseOptions::from_options(const ImportOptions& options) {
    TimestampParseOptions out;
    const std::string order = ascii_lower(core::trim_ascii(options.metadata_text("date_order")));
    if (order == "day-month-year") {
        out.date_order = DateOrder::DAY_FIRST;
    } else if (order == "month-day-year") {
        out.date_order = DateOrder::MONTH_FIRST;
    }
    const std::string unit = ascii_lower(core::trim_ascii(options.metadata_text("unix_unit")));
    if (unit == "seconds") {
        out.unix_unit = EpochUnit::SECONDS;
    } else if (unit == "milliseconds") {
        out.unix_unit = EpochUnit::MILLISECONDS;
    } else if (unit == "microseconds") {
        out.unix_unit = EpochUnit::MICROSECONDS;
    }
    out.timestamp_format = options.metadata_text("timestamp_format");
    if (core::trim_ascii(out.timestamp_format).empty()) {
        out.timestamp_format.clear();
    }
    return out;
}

std::optional<ImportDateTime> parse_compact_tick_timestamp(std::string_view text) noexcept {
    text = core::trim_ascii(text);
    if (!is_compact_tick_timestamp(text)) {
        return std::nullopt;
    }
    auto digits = [&](std::size_t at, std::size_t count) {
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            value = value * 10 + (text[at + i] - '0');
        }
        return value;
    };
    // Nine digits of time for ticks (with milliseconds), six for bars.
    std::size_t t = 8;
    while (text[t] == ' ' || text[t] == '\t') {
        ++t;
    }
    const bool with_millis = text.size() - t == 9;
    const int hour = digits(t, 2);
    const int minute = digits(t + 2, 2);
    const int second = digits(t + 4, 2);
    const int milli = with_millis ? digits(t + 6, 3) : 0;
    if (hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    const long long time_us = ((hour * 60LL + minute) * 60 + second) * 1'000'000 + milli * 1000LL;
    return make_datetime(digits(0, 4), digits(4, 2), digits(6, 2), time_us, std::nullopt);
}

std::optional<ImportDateTime> parse_free_form_datetime(std::string_view text, DateOrder order) {
    text = core::trim_ascii(text);
    if (text.empty()) {
        return std::nullopt;
    }
    if (const auto iso = core::parse_iso_datetime(text)) {
        return ImportDateTime{iso->local_us(), iso->utc_offset};
    }
    Scanner in(text);
    const auto date = scan_date(in, order);
    if (!date) {
        return std::nullopt;
    }
    long long time_us = 0;
    std::optional<seconds> offset;
    if (!in.at_end()) {
        if (!in.accept('T')) {
            in.accept(',');
            in.skip_blanks();
        }
        if (const auto time = scan_time(in)) {
            time_us = *time;
        }
        in.skip_blanks();
        offset = scan_offset(in);
        in.skip_blanks();
        if (!in.at_end()) {
            return std::nullopt;
        }
    }
    return make_datetime(date->year, date->month, date->day, time_us, offset);
}

std::optional<ImportDateTime> parse_with_format(std::string_view text, const std::string& format) {
    std::string pattern = format;
    // %S reads a fraction by itself at microsecond resolution, so "%S.%f" is "%S".
    for (std::size_t at = pattern.find("%S.%f"); at != std::string::npos; at = pattern.find("%S.%f")) {
        pattern.erase(at + 2, 3);
    }
    if (pattern.find("%f") != std::string::npos) {
        return std::nullopt;  // a fraction not right after the seconds: no value can match
    }
    const bool with_offset = pattern.find("%z") != std::string::npos;
    const std::string value(core::trim_ascii(text));
    auto attempt = [&](const std::string& fmt) -> std::optional<ImportDateTime> {
        std::istringstream in(value);
        date::local_time<microseconds> local{};
        minutes offset{0};
        in >> date::parse(fmt, local, offset);
        if (in.fail() || in.peek() != std::char_traits<char>::eof()) {
            return std::nullopt;
        }
        const auto since = local.time_since_epoch().count();
        if (since < MIN_EPOCH_US || since > MAX_EPOCH_US) {
            return std::nullopt;
        }
        return ImportDateTime{core::LocalTime{local.time_since_epoch()},
                              with_offset ? std::optional<seconds>(offset) : std::nullopt};
    };
    if (auto parsed = attempt(pattern)) {
        return parsed;
    }
    if (with_offset) {  // "+05:30" as well as "+0530"
        std::string colon = pattern;
        colon.replace(colon.find("%z"), 2, "%Ez");
        return attempt(colon);
    }
    return std::nullopt;
}

std::optional<ImportDateTime> epoch_datetime(double value, EpochUnit unit) noexcept {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    double us = value;
    switch (unit) {
        case EpochUnit::SECONDS: us = value * 1e6; break;
        case EpochUnit::MILLISECONDS: us = value * 1e3; break;
        case EpochUnit::MICROSECONDS: break;
        case EpochUnit::NANOSECONDS: us = std::floor(value / 1e3); break;
    }
    if (!(us >= static_cast<double>(MIN_EPOCH_US) && us <= static_cast<double>(MAX_EPOCH_US))) {
        return std::nullopt;
    }
    // An epoch number names one instant whatever zone the file was written in.
    return ImportDateTime{core::LocalTime{microseconds{std::llround(us)}}, seconds{0}};
}

TimestampColumnParser::TimestampColumnParser(TimestampParseOptions options)
    : options_(std::move(options)), date_order_(options_.date_order) {}

void TimestampColumnParser::observe(std::string_view value) {
    ++observed_;
    if (!options_.timestamp_format.empty()) {
        return;  // the format decides alone
    }
    if (all_numeric_) {
        const auto number = core::parse_double(value);
        if (number && std::isfinite(*number)) {
            max_magnitude_ = std::max(max_magnitude_, std::fabs(std::trunc(*number)));
        } else {
            all_numeric_ = false;
        }
    }
    if (all_compact_ && !is_compact_tick_timestamp(core::trim_ascii(value))) {
        all_compact_ = false;
    }
    if (!any_free_form_ && !all_compact_) {
        any_free_form_ = parse_free_form_datetime(value, options_.date_order).has_value();
    }
}

void TimestampColumnParser::decide() {
    if (!options_.timestamp_format.empty()) {
        rule_ = Rule::FORMAT;
    } else if (observed_ > 0 && all_numeric_) {
        rule_ = Rule::EPOCH;
        if (options_.unix_unit) {
            unit_ = *options_.unix_unit;
        } else if (max_magnitude_ >= 1e17) {
            unit_ = EpochUnit::NANOSECONDS;
        } else if (max_magnitude_ >= 1e14) {
            unit_ = EpochUnit::MICROSECONDS;
        } else if (max_magnitude_ >= 1e11) {
            unit_ = EpochUnit::MILLISECONDS;
        } else {
            unit_ = EpochUnit::SECONDS;
        }
    } else if (observed_ > 0 && all_compact_) {
        rule_ = Rule::COMPACT;
    } else {
        rule_ = Rule::FREE_FORM;
        date_order_ = any_free_form_ ? options_.date_order : DateOrder::DAY_FIRST;
    }
}

std::optional<ImportDateTime> TimestampColumnParser::parse(std::string_view value) const {
    switch (rule_) {
        case Rule::FORMAT: return parse_with_format(value, options_.timestamp_format);
        case Rule::EPOCH: {
            const auto number = core::parse_double(value);
            return number ? epoch_datetime(*number, unit_) : std::nullopt;
        }
        case Rule::COMPACT: return parse_compact_tick_timestamp(value);
        case Rule::FREE_FORM: return parse_free_form_datetime(value, date_order_);
    }
    return std::nullopt;
}

std::vector<std::optional<ImportDateTime>> parse_datetime_values(const std::vector<std::string>& values,
                                                                 const TimestampParseOptions& options) {
    TimestampColumnParser parser(options);
    for (const auto& value : values) {
        parser.observe(value);
    }
    parser.decide();
    std::vector<std::optional<ImportDateTime>> out;
    out.reserve(values.size());
    for (const auto& value : values) {
        out.push_back(parser.parse(value));
    }
    return out;
}

std::string utc_offset_name(seconds offset) {
    if (offset == seconds{0}) {
        return "UTC";
    }
    const long long total = offset.count();
    const long long magnitude = total < 0 ? -total : total;
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "UTC%c%02lld:%02lld", total < 0 ? '-' : '+', magnitude / 3600,
                  magnitude / 60 % 60);
    return buffer;
}

std::string timestamp_timezone_name(const std::vector<std::optional<ImportDateTime>>& timestamps) {
    int present = 0;
    for (const auto& timestamp : timestamps) {
        if (!timestamp) {
            continue;
        }
        if (timestamp->utc_offset) {
            return utc_offset_name(*timestamp->utc_offset);
        }
        if (++present == 10) {
            break;
        }
    }
    return {};
}

}  // namespace tav::providers::imports
