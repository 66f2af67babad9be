#include "core/TimeFormat.hpp"

#include <array>
#include <cstdint>

#include "core/IsoTime.hpp"



namespace tav::core {

namespace {

constexpr std::array<std::string_view, 12> MONTHS = {"January", "February", "March",     "April",   "May",      "June",
                                                     "July",    "August",   "September", "October", "November", "December"};
// Monday first, as the calendar code numbers weekdays.
constexpr std::array<std::string_view, 7> WEEKDAYS = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                      "Friday", "Saturday", "Sunday"};

void put_number(std::string& out, std::int64_t value, int width) {
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    std::uint64_t v = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (negative) {
        out.push_back('-');
    }
    for (int i = n; i < width; ++i) {
        out.push_back('0');
    }
    while (n > 0) {
        out.push_back(digits[--n]);
    }
}

}  // namespace

void append_time_format(std::string& out, std::string_view pattern, const TimeFormatFields& fields) {
    const auto [day_count, since_midnight] = split_day(fields.local.time_since_epoch());
    const std::chrono::local_days day{day_count};
    const std::chrono::year_month_day ymd{day};
    const auto secs = std::chrono::floor<std::chrono::seconds>(since_midnight).count();
    const auto micros = (since_midnight - std::chrono::seconds{secs}).count();
    const int hour = static_cast<int>(secs / 3600);
    const int year = static_cast<int>(ymd.year());
    const unsigned month = static_cast<unsigned>(ymd.month());
    // ISO weekday: Monday 1 .. Sunday 7.
    const unsigned weekday = std::chrono::weekday{day}.iso_encoding();
    const auto day_of_year = (day - std::chrono::local_days{ymd.year() / std::chrono::January / 1}).count() + 1;

    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '%' || i + 1 == pattern.size()) {
            out.push_back(c);
            continue;
        }
        const char directive = pattern[++i];
        switch (directive) {
            case 'Y': put_number(out, year, 4); break;
            case 'y': put_number(out, ((year % 100) + 100) % 100, 2); break;
            case 'm': put_number(out, month, 2); break;
            case 'd': put_number(out, static_cast<unsigned>(ymd.day()), 2); break;
            case 'H': put_number(out, hour, 2); break;
            case 'I': put_number(out, hour % 12 == 0 ? 12 : hour % 12, 2); break;
            case 'M': put_number(out, secs / 60 % 60, 2); break;
            case 'S': put_number(out, secs % 60, 2); break;
            case 'f': put_number(out, micros, 6); break;
            case 'p': out.append(hour < 12 ? "AM" : "PM"); break;
            case 'j': put_number(out, day_of_year, 3); break;
            case 'B': out.append(MONTHS[month - 1]); break;
            case 'b': out.append(MONTHS[month - 1].substr(0, 3)); break;
            case 'A': out.append(WEEKDAYS[weekday - 1]); break;
            case 'a': out.append(WEEKDAYS[weekday - 1].substr(0, 3)); break;
            case 'Z': out.append(fields.zone_abbreviation); break;
            case 'z':
                if (fields.utc_offset) {
                    auto offset = fields.utc_offset->count();
                    out.push_back(offset < 0 ? '-' : '+');
                    offset = offset < 0 ? -offset : offset;
                    put_number(out, offset / 3600, 2);
                    put_number(out, offset / 60 % 60, 2);
                    if (offset % 60 != 0) {
                        put_number(out, offset % 60, 2);
                    }
                }
                break;
            case '%': out.push_back('%'); break;
            default:
                out.push_back('%');
                out.push_back(directive);
                break;
        }
    }
}

std::string format_time(std::string_view pattern, const TimeFormatFields& fields) {
    std::string out;
    out.reserve(pattern.size() + 16);
    append_time_format(out, pattern, fields);
    return out;
}

}  // namespace tav::core
