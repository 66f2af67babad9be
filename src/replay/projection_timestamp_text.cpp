// replay/projection_timestamp_text.cpp
#include "replay/projection_timestamp_text.hpp"

#include <chrono>
#include <cstdint>

#include "replay/candle_timeframes.hpp"

namespace tav::replay {

namespace {

char* put_digits(char* out, std::int64_t value, int width) noexcept {
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

}  // namespace

std::size_t write_timestamp_text(char* out, core::UtcTime t, bool zone_aware) noexcept {
    constexpr std::int64_t US_PER_DAY = 86'400'000'000;
    const std::int64_t us = core::epoch_us(t);
    const std::int64_t day = floor_div(us, US_PER_DAY);
    std::int64_t of_day = us - day * US_PER_DAY;
    const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{day}}};
    char* p = out;
    int year = static_cast<int>(ymd.year());
    if (year < 0) {
        *p++ = '-';
        year = -year;
    }
    p = put_digits(p, year, year > 9999 ? 5 : 4);
    *p++ = '-';
    p = put_digits(p, static_cast<unsigned>(ymd.month()), 2);
    *p++ = '-';
    p = put_digits(p, static_cast<unsigned>(ymd.day()), 2);
    *p++ = ' ';
    const std::int64_t fraction = of_day % 1'000'000;
    of_day /= 1'000'000;
    p = put_digits(p, of_day / 3600, 2);
    *p++ = ':';
    p = put_digits(p, of_day / 60 % 60, 2);
    *p++ = ':';
    p = put_digits(p, of_day % 60, 2);
    if (fraction != 0) {
        *p++ = '.';
        p = put_digits(p, fraction, 6);
    }
    if (zone_aware) {
        for (const char c : {'+', '0', '0', ':', '0', '0'}) {
            *p++ = c;
        }
    }
    return static_cast<std::size_t>(p - out);
}

std::string timestamp_text(std::optional<core::UtcTime> t, bool zone_aware) {
    if (!t) {
        return {};
    }
    char buffer[TIMESTAMP_TEXT_CAPACITY];
    return std::string(buffer, write_timestamp_text(buffer, *t, zone_aware));
}

}  // namespace tav::replay
