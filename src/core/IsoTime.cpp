#include "core/IsoTime.hpp"

#include <cstdint>
#include <limits>

namespace tav::core {

namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

constexpr bool is_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// Reads exactly `n` digits at `p`; -1 when any of them is not a digit.
constexpr int read_digits(const char* p, int n) noexcept {
    int value = 0;
    for (int i = 0; i < n; ++i) {
        if (!is_digit(p[i])) {
            return -1;
        }
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

// Reads "HH:MM[:SS[.f{1,9}]]" from the front of `text`, stopping before anything
// else; returns the characters consumed (0 on failure).
std::size_t read_clock(std::string_view text, Nanoseconds& out) noexcept {
    if (text.size() < 5 || text[2] != ':') {
        return 0;
    }
    const int hour = read_digits(text.data(), 2);
    const int minute = read_digits(text.data() + 3, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        return 0;
    }
    std::size_t pos = 5;
    int second = 0;
    std::int64_t fraction_ns = 0;
    if (pos < text.size() && text[pos] == ':') {
        if (text.size() < pos + 3) {
            return 0;
        }
        second = read_digits(text.data() + pos + 1, 2);
        if (second < 0 || second > 59) {
            return 0;
        }
        pos += 3;
        if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
            ++pos;
            int digits = 0;
            while (pos < text.size() && is_digit(text[pos])) {
                if (++digits > 9) {
                    return 0;
                }
                fraction_ns = fraction_ns * 10 + (text[pos] - '0');
                ++pos;
            }
            if (digits == 0) {
                return 0;
            }
            for (int i = digits; i < 9; ++i) {
                fraction_ns *= 10;
            }
        }
    }
    out = hours{hour} + minutes{minute} + seconds{second} + Nanoseconds{fraction_ns};
    return pos;
}

// Reads a whole offset text "Z", "+HH", "+HHMM", "+HH:MM" or "+HH:MM:SS".
std::optional<seconds> read_offset(std::string_view text) noexcept {
    if (text == "Z") {
        return seconds{0};
    }
    if (text.size() < 3 || (text[0] != '+' && text[0] != '-')) {
        return std::nullopt;
    }
    const int sign = text[0] == '-' ? -1 : 1;
    const char* p = text.data() + 1;
    int hour = read_digits(p, 2);
    int minute = 0;
    int second = 0;
    switch (text.size()) {
        case 3: break;                                          // +HH
        case 5: minute = read_digits(p + 2, 2); break;          // +HHMM
        case 6:                                                 // +HH:MM
            minute = p[2] == ':' ? read_digits(p + 3, 2) : -1;
            break;
        case 9:                                                 // +HH:MM:SS
            minute = p[2] == ':' ? read_digits(p + 3, 2) : -1;
            second = p[5] == ':' ? read_digits(p + 6, 2) : -1;
            break;
        default: return std::nullopt;
    }
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    return seconds{sign * (hour * 3600 + minute * 60 + second)};
}

// Nanoseconds since 1970 of a day, or nullopt beyond the representable range.
std::optional<Nanoseconds> day_ns(std::chrono::local_days day, Nanoseconds time_of_day) noexcept {
    // Days are checked first so the multiplication below cannot overflow.
    constexpr std::int64_t NS_PER_DAY = 86'400'000'000'000;
    constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
    const std::int64_t days = day.time_since_epoch().count();
    if (days > MAX / NS_PER_DAY - 1 || days < MIN / NS_PER_DAY + 1) {
        return std::nullopt;
    }
    const std::int64_t base = days * NS_PER_DAY;
    const std::int64_t tod = time_of_day.count();
    if ((tod > 0 && base > MAX - tod) || (tod < 0 && base < MIN - tod)) {
        return std::nullopt;
    }
    return Nanoseconds{base + tod};
}

char* put2(char* out, unsigned value) noexcept {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
    return out + 2;
}

char* put_year(char* out, int year) noexcept {
    if (year >= 0 && year <= 9999) {
        const auto y = static_cast<unsigned>(year);
        out = put2(out, y / 100);
        return put2(out, y % 100);
    }
    // Outside the four-digit years: a sign and as many digits as needed.
    if (year < 0) {
        *out++ = '-';
    }
    unsigned y = static_cast<unsigned>(year < 0 ? -static_cast<long>(year) : year);
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + y % 10);
        y /= 10;
    } while (y != 0);
    while (n < 4) {
        digits[n++] = '0';
    }
    while (n > 0) {
        *out++ = digits[--n];
    }
    return out;
}

char* put_date(char* out, std::chrono::year_month_day ymd) noexcept {
    out = put_year(out, static_cast<int>(ymd.year()));
    *out++ = '-';
    out = put2(out, static_cast<unsigned>(ymd.month()));
    *out++ = '-';
    return put2(out, static_cast<unsigned>(ymd.day()));
}

char* put_local(char* out, LocalTime local, IsoPrecision precision, char separator) noexcept {
    const auto [day_count, since_midnight] = split_day(local.time_since_epoch());
    const std::chrono::year_month_day ymd{std::chrono::local_days{day_count}};
    const auto secs = std::chrono::floor<seconds>(since_midnight);
    const auto us = static_cast<unsigned>((since_midnight - secs).count());
    const auto s = static_cast<unsigned>(secs.count());

    out = put_date(out, ymd);
    *out++ = separator;
    out = put2(out, s / 3600);
    *out++ = ':';
    out = put2(out, s / 60 % 60);
    *out++ = ':';
    out = put2(out, s % 60);

    int digits = 0;
    switch (precision) {
        case IsoPrecision::SECONDS: digits = 0; break;
        case IsoPrecision::MILLISECONDS: digits = 3; break;
        case IsoPrecision::MICROSECONDS: digits = 6; break;
        case IsoPrecision::AUTO: digits = us != 0 ? 6 : 0; break;
    }
    if (digits > 0) {
        *out++ = '.';
        unsigned divisor = 100000;
        for (int i = 0; i < digits; ++i) {
            *out++ = static_cast<char>('0' + us / divisor % 10);
            divisor /= 10;
        }
    }
    return out;
}

}  // namespace

std::optional<LocalTimeNs> IsoDateTime::local_ns() const noexcept {
    const auto ns = day_ns(day, time_of_day);
    if (!ns) {
        return std::nullopt;
    }
    return LocalTimeNs{*ns};
}

std::optional<UtcTimeNs> IsoDateTime::utc_ns() const noexcept {
    const auto offset = Nanoseconds{utc_offset.value_or(seconds{0})};
    const auto ns = day_ns(day, time_of_day - offset);
    if (!ns) {
        return std::nullopt;
    }
    return UtcTimeNs{*ns};
}

std::optional<IsoDateTime> parse_iso_datetime(std::string_view text) noexcept {
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    const int year = read_digits(text.data(), 4);
    const int month = read_digits(text.data() + 5, 2);
    const int day = read_digits(text.data() + 8, 2);
    if (year < 1 || month < 1 || day < 1) {
        return std::nullopt;
    }
    const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                   std::chrono::day{static_cast<unsigned>(day)}};
    if (!ymd.ok()) {
        return std::nullopt;
    }
    IsoDateTime result;
    result.day = std::chrono::local_days{ymd};
    if (text.size() == 10) {
        return result;
    }
    // Any single character may join date and time; a digit there would make
    // "2024-01-0203:04" readable, which no writer produces on purpose.
    if (is_digit(text[10])) {
        return std::nullopt;
    }
    const auto rest = text.substr(11);
    const std::size_t used = read_clock(rest, result.time_of_day);
    if (used == 0) {
        return std::nullopt;
    }
    result.has_time = true;
    if (used < rest.size()) {
        result.utc_offset = read_offset(rest.substr(used));
        if (!result.utc_offset) {
            return std::nullopt;
        }
    }
    return result;
}

std::optional<Nanoseconds> parse_iso_time_of_day(std::string_view text) noexcept {
    Nanoseconds result{0};
    if (read_clock(text, result) != text.size() || text.empty()) {
        return std::nullopt;
    }
    return result;
}

std::string_view trim_ascii(std::string_view text) noexcept {
    // The blanks " \t\n\r\f\v": the space and the control bytes 0x09..0x0D.
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t first = 0;
    std::size_t end = text.size();
    while (first < end && blank(text[first])) {
        ++first;
    }
    if (first == end) {
        return {};
    }
    while (blank(text[end - 1])) {
        --end;
    }
    return text.substr(first, end - first);
}

std::size_t write_iso_utc(char* out, UtcTime instant, IsoPrecision precision, char separator) noexcept {
    char* end = put_local(out, LocalTime{instant.time_since_epoch()}, precision, separator);
    for (char c : {'+', '0', '0', ':', '0', '0'}) {
        *end++ = c;
    }
    return static_cast<std::size_t>(end - out);
}

std::size_t write_iso_naive(char* out, LocalTime local, IsoPrecision precision, char separator) noexcept {
    return static_cast<std::size_t>(put_local(out, local, precision, separator) - out);
}

std::string format_iso_utc(UtcTime instant, IsoPrecision precision, char separator) {
    char buffer[ISO_TEXT_CAPACITY];
    return std::string(buffer, write_iso_utc(buffer, instant, precision, separator));
}

std::string format_iso_naive(LocalTime local, IsoPrecision precision, char separator) {
    char buffer[ISO_TEXT_CAPACITY];
    return std::string(buffer, write_iso_naive(buffer, local, precision, separator));
}

std::optional<std::chrono::sys_days> parse_iso_date(std::string_view text) noexcept {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    const int year = read_digits(text.data(), 4);
    const int month = read_digits(text.data() + 5, 2);
    const int day = read_digits(text.data() + 8, 2);
    if (year < 0 || month < 0 || day < 0) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok()) {
        return std::nullopt;
    }
    return std::chrono::sys_days{date};
}

std::string format_iso_date(std::chrono::sys_days day) {
    char buffer[ISO_TEXT_CAPACITY];
    return std::string(buffer, put_date(buffer, std::chrono::year_month_day{day}));
}

std::string format_iso_hour(UtcTime instant, char separator) {
    const auto [day_count, since_midnight] = split_day(instant.time_since_epoch());
    char buffer[ISO_TEXT_CAPACITY];
    char* end = put_date(buffer, std::chrono::year_month_day{std::chrono::sys_days{day_count}});
    *end++ = separator;
    end = put2(end, static_cast<unsigned>(std::chrono::floor<std::chrono::hours>(since_midnight).count()));
    return std::string(buffer, end);
}

}  // namespace tav::core
