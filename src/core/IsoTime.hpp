// core/IsoTime.hpp
//
// ISO 8601 text of times, read and written without iostreams, locales or
// allocation, because readers run once per row of large CSV files.
//
// Reading is lenient in the ways real files are: a date alone
// ("2024-01-02"), or a date and a time joined by "T" or any other single
// character ("2024-01-02 03:04"), seconds optional, a fraction of 1 to 9 digits
// ("." or ","), and an optional offset "Z", "+HH", "+HHMM", "+HH:MM" or
// "+HH:MM:SS". Nothing else: no week dates, no ordinal dates, no surrounding
// blanks (callers trim).
//
// Writing always uses the full form "YYYY-MM-DDTHH:MM:SS[.fff[fff]]" and, for
// instants, the offset "+00:00" (never "Z"). A precision CUTS the fraction;
// it never rounds, so a written time is never later than the instant itself.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>



#include "core/UtcTime.hpp"

namespace tav::core {

//! A wall-clock date-time at the nanosecond resolution of tick records.
using LocalTimeNs = std::chrono::local_time<Nanoseconds>;

//! What an ISO date-time text says, before any zone is applied.
//! The day and the time of day are kept apart because nanoseconds since 1970
//! overflow beyond the years 1677..2262, while the texts cover 0001..9999.
struct IsoDateTime {
    std::chrono::local_days day{};                 //!< the calendar date
    Nanoseconds time_of_day{0};             //!< since midnight, < 24 h
    bool has_time = false;                  //!< false for a date alone (midnight)
    std::optional<std::chrono::seconds> utc_offset;  //!< local minus UTC; empty for a naive text

    //! The wall-clock time, cut to microseconds.
    [[nodiscard]] LocalTime local_us() const noexcept {
        return LocalTime{day.time_since_epoch()} + std::chrono::floor<Microseconds>(time_of_day);
    }
    //! The wall-clock time at full resolution; nullopt outside the nanosecond range.
    [[nodiscard]] std::optional<LocalTimeNs> local_ns() const noexcept;
    //! The instant, cut to microseconds; a naive text counts as UTC.
    [[nodiscard]] UtcTime utc_us() const noexcept {
        return UtcTime{local_us().time_since_epoch() - utc_offset.value_or(std::chrono::seconds{0})};
    }
    //! The instant at full resolution (naive counts as UTC); nullopt outside the nanosecond range.
    [[nodiscard]] std::optional<UtcTimeNs> utc_ns() const noexcept;
};

//! A count of microseconds since 1970 split into its day and the time since that
//! midnight. Unlike `floor<days>`, this holds for every representable count,
//! including those within a day of the ends of the range.
struct DaySplit {
    std::chrono::days day;
    Microseconds time_of_day;
};

[[nodiscard]] constexpr DaySplit split_day(Microseconds since_epoch) noexcept {
    constexpr long long US_PER_DAY = 86'400'000'000;
    long long day = since_epoch.count() / US_PER_DAY;
    long long rest = since_epoch.count() % US_PER_DAY;
    if (rest < 0) {
        rest += US_PER_DAY;
        --day;
    }
    return {std::chrono::days{day}, Microseconds{rest}};
}

//! Reads an ISO date or date-time; nullopt for anything else (including blanks around it).
[[nodiscard]] std::optional<IsoDateTime> parse_iso_datetime(std::string_view text) noexcept;

//! Reads a time of day "HH:MM", "HH:MM:SS" or "HH:MM:SS.fffffffff"; the time since midnight,
//! or nullopt.
[[nodiscard]] std::optional<Nanoseconds> parse_iso_time_of_day(std::string_view text) noexcept;

//! `text` without leading and trailing ASCII white space.
[[nodiscard]] std::string_view trim_ascii(std::string_view text) noexcept;

//! How much of the fraction of a second a writer keeps.
enum class IsoPrecision {
    SECONDS,       //!< none
    MILLISECONDS,  //!< three digits, cut
    MICROSECONDS,  //!< six digits
    AUTO,          //!< six digits when the fraction is non-zero, none otherwise
};

//! Room that every writer below needs at `out`.
inline constexpr std::size_t ISO_TEXT_CAPACITY = 48;

//! Writes "YYYY-MM-DDTHH:MM:SS[.f]+00:00" to `out` (at least ISO_TEXT_CAPACITY chars);
//! returns the length. No terminating zero.
std::size_t write_iso_utc(char* out, UtcTime instant, IsoPrecision precision = IsoPrecision::SECONDS,
                          char separator = 'T') noexcept;

//! Writes the naive form "YYYY-MM-DDTHH:MM:SS[.f]" to `out`; returns the length.
std::size_t write_iso_naive(char* out, LocalTime local, IsoPrecision precision = IsoPrecision::SECONDS,
                            char separator = 'T') noexcept;

//! ISO text of an instant with the offset "+00:00", for example "2024-01-02T03:04:05+00:00".
[[nodiscard]] std::string format_iso_utc(UtcTime instant, IsoPrecision precision = IsoPrecision::SECONDS,
                                         char separator = 'T');

//! ISO text of a wall-clock time without offset, for example "2024-01-02T03:04:05".
[[nodiscard]] std::string format_iso_naive(LocalTime local, IsoPrecision precision = IsoPrecision::SECONDS,
                                           char separator = 'T');

//! "YYYY-MM-DD" of a day.
[[nodiscard]] std::string format_iso_date(std::chrono::sys_days day);
[[nodiscard]] inline std::string format_iso_date(std::chrono::local_days day) {
    return format_iso_date(std::chrono::sys_days{day.time_since_epoch()});
}

//! The day of exactly "YYYY-MM-DD" (four, two and two digits) naming a real
//! calendar day; nullopt for anything else.
[[nodiscard]] std::optional<std::chrono::sys_days> parse_iso_date(std::string_view text) noexcept;

//! "YYYY-MM-DD" and the hour "HH" of an instant, joined by `separator`
//! ("2024-01-02 03"), as hour labels and hour file names show them.
[[nodiscard]] std::string format_iso_hour(UtcTime instant, char separator);

}  // namespace tav::core
