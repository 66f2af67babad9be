// core/TimeFormat.hpp
//
// strftime-style formatting of a wall-clock date-time, independent of the
// process locale: names are English and digits are ASCII whatever the user's
// system settings say, so labels and exported texts are the same everywhere.
//
// Directives: %Y %m %d %H %M %S %y %b %B %a %A %j %p %I %f %z %Z %%.
// %f is microseconds (6 digits, cut); %z is "+HHMM" ("+HHMMSS" when the offset
// has seconds) and empty without an offset; %Z is the abbreviation handed in.
// An unknown directive is copied as written, and so is a lone trailing "%".
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/UtcTime.hpp"

namespace tav::core {

//! The wall-clock fields a pattern can show, with the zone facts for %z and %Z.
struct TimeFormatFields {
    LocalTime local{};                               //!< the wall-clock time
    std::optional<std::chrono::seconds> utc_offset;  //!< for %z; empty for a naive time
    std::string_view zone_abbreviation;              //!< for %Z ("EST", "UTC", ...)
};

//! Appends `local` formatted with `pattern` to `out`.
void append_time_format(std::string& out, std::string_view pattern, const TimeFormatFields& fields);

//! `local` formatted with `pattern`.
[[nodiscard]] std::string format_time(std::string_view pattern, const TimeFormatFields& fields);

//! A naive wall-clock time formatted with `pattern` (%z and %Z empty).
[[nodiscard]] inline std::string format_time(std::string_view pattern, LocalTime local) {
    return format_time(pattern, TimeFormatFields{local, std::nullopt, {}});
}

}  // namespace tav::core
