// core/TimeZones.hpp
//
// Zone lookup over the system zone database and the one place where wall-clock
// times are turned into instants. Local times that fall into a daylight-saving
// gap (the clock jumps forward, the time never happens) or overlap (the clock
// goes back, the time happens twice) are never resolved silently: the caller
// picks a policy.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <date/tz.h>

#include "core/UtcTime.hpp"

namespace tav::core {

//! The zone of a database name, or nullptr when the database does not know it.
//! Lookups are cached (also the misses, up to a bound); safe from any thread.
[[nodiscard]] const date::time_zone* find_zone(std::string_view name) noexcept;

//! The UTC zone; always present (falls back to "Etc/UTC" and its aliases).
[[nodiscard]] const date::time_zone& utc_zone() noexcept;

//! How a wall-clock time in a daylight-saving gap or overlap becomes an instant.
enum class LocalTimePolicy {
    REJECT,   //!< no instant for a gap or an overlap
    EARLIER,  //!< the offset in force before the transition, for gap and overlap alike
};

//! Offset from UTC (local minus UTC) for a wall-clock second in `zone`;
//! nullopt when `policy` is REJECT and the time is in a gap or an overlap.
[[nodiscard]] std::optional<std::chrono::seconds> local_offset(std::chrono::local_seconds local, const date::time_zone& zone,
                                                               LocalTimePolicy policy);

//! Offset from UTC (local minus UTC) in force at a UTC second in `zone`.
[[nodiscard]] std::chrono::seconds utc_offset(std::chrono::sys_seconds instant, const date::time_zone& zone);

//! The zone's abbreviation in force at a UTC second ("EST", "EDT", "UTC", "+0530", ...).
[[nodiscard]] std::string zone_abbreviation(std::chrono::sys_seconds instant, const date::time_zone& zone);

// Note: `std::chrono::local_time` (used by the whole project) and the zone
// library's own `date::local_time` are distinct types; the functions here take
// the standard one and convert inside.

//! The instant of a wall-clock time in `zone`; nullopt when REJECT meets a gap or an overlap.
template <class Duration>
[[nodiscard]] std::optional<std::chrono::sys_time<std::common_type_t<Duration, std::chrono::seconds>>>
local_to_utc(std::chrono::local_time<Duration> local, const date::time_zone& zone, LocalTimePolicy policy) {
    const auto offset = local_offset(std::chrono::floor<std::chrono::seconds>(local), zone, policy);
    if (!offset) {
        return std::nullopt;
    }
    return std::chrono::sys_time<std::common_type_t<Duration, std::chrono::seconds>>{local.time_since_epoch() - *offset};
}

//! The wall-clock time of an instant in `zone`.
template <class Duration>
[[nodiscard]] std::chrono::local_time<std::common_type_t<Duration, std::chrono::seconds>> utc_to_local(
    std::chrono::sys_time<Duration> instant, const date::time_zone& zone) {
    const auto offset = utc_offset(std::chrono::floor<std::chrono::seconds>(instant), zone);
    return std::chrono::local_time<std::common_type_t<Duration, std::chrono::seconds>>{instant.time_since_epoch() + offset};
}

}  // namespace tav::core
