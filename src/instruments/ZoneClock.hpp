// instruments/ZoneClock.hpp
//
// Wall clock and instants of one time zone, quick for the zones replay data
// mostly uses. Loaders convert every row of a file, and a zone-database lookup
// per row dominates them, yet most market zones (UTC, Asia/Kolkata, ...) have
// kept one offset for decades. The clock finds the zone's last offset period
// once; when that period never ends, every time well inside it converts with
// plain arithmetic. Anything else takes the database's answer.
//
// A wall-clock time that a daylight-saving change repeats reads as its first
// occurrence, one that it skips with the offset in force before the change.
// Trivially copyable; safe to share between threads.
#pragma once

#include <chrono>
#include <optional>

#include <date/tz.h>

#include "core/UtcTime.hpp"

namespace tav::instruments {

class ZoneClock {
public:
    //! A clock without a zone; only `zone()` may be asked.
    ZoneClock() noexcept = default;
    //! `zone` may be null (an unknown zone name), leaving a clock without a zone.
    explicit ZoneClock(const date::time_zone* zone);

    [[nodiscard]] const date::time_zone* zone() const noexcept { return zone_; }
    //! The offset (local minus UTC) of the zone's never-ending last period, if it has one.
    [[nodiscard]] std::optional<std::chrono::seconds> steady_offset() const noexcept;

    //! The instant of a wall-clock time. Requires a zone.
    [[nodiscard]] core::UtcTime to_utc(core::LocalTime local) const;
    //! The wall-clock time of an instant. Requires a zone.
    [[nodiscard]] core::LocalTime to_local(core::UtcTime instant) const;

private:
    const date::time_zone* zone_ = nullptr;
    bool steady_ = false;
    // Instants in [steady_from_, steady_until_) convert with `offset_`; the bounds keep
    // two days' distance from the period's start so a wall-clock time near it can
    // never belong to the period before.
    core::UtcTime steady_from_{};
    core::UtcTime steady_until_{};
    core::Microseconds offset_{0};
};

}  // namespace tav::instruments
