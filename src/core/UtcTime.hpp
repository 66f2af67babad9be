// core/UtcTime.hpp
//
// The project's instants. Every runtime time is a UTC instant at microsecond
// resolution; tick files carry nanoseconds, which become `UtcTime` by cutting
// (never rounding) the sub-microsecond part.
#pragma once

#include <chrono>

namespace tav::core {

using Microseconds = std::chrono::microseconds;
using Nanoseconds = std::chrono::nanoseconds;

//! A canonical UTC instant.
using UtcTime = std::chrono::sys_time<Microseconds>;
//! A UTC instant at the nanosecond resolution of tick records.
using UtcTimeNs = std::chrono::sys_time<Nanoseconds>;
//! A wall-clock date-time without a zone ("naive").
using LocalTime = std::chrono::local_time<Microseconds>;

//! Cuts a nanosecond instant to microseconds, toward negative infinity.
[[nodiscard]] constexpr UtcTime to_utc_time(UtcTimeNs t) noexcept {
    return std::chrono::floor<Microseconds>(t);
}

[[nodiscard]] constexpr UtcTimeNs to_utc_time_ns(UtcTime t) noexcept {
    return std::chrono::time_point_cast<Nanoseconds>(t);
}

//! Epoch microseconds of an instant.
[[nodiscard]] constexpr long long epoch_us(UtcTime t) noexcept {
    return t.time_since_epoch().count();
}

[[nodiscard]] constexpr UtcTime from_epoch_us(long long us) noexcept {
    return UtcTime{Microseconds{us}};
}

//! Epoch nanoseconds of an instant.
[[nodiscard]] constexpr long long epoch_ns(UtcTimeNs t) noexcept {
    return t.time_since_epoch().count();
}

[[nodiscard]] constexpr UtcTimeNs from_epoch_ns(long long ns) noexcept {
    return UtcTimeNs{Nanoseconds{ns}};
}

}  // namespace tav::core
