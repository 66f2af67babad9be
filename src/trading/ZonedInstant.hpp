// trading/ZonedInstant.hpp
//
// An instant seen in one time zone: what an exchange calls its close or a
// square-off deadline. The instant is the value (equality and order compare
// instants only, as aware times do); the zone only decides the wall clock
// and the ISO text, "2026-01-05T15:15:00+05:30".
#pragma once

#include <chrono>
#include <compare>
#include <string>

#include <date/tz.h>

#include "core/UtcTime.hpp"

namespace tav::trading {

struct ZonedInstant {
    core::UtcTime instant{};
    //! Null means UTC.
    const date::time_zone* zone = nullptr;

    [[nodiscard]] core::LocalTime local() const;
    [[nodiscard]] std::chrono::seconds utc_offset() const;
    //! "YYYY-MM-DDTHH:MM:SS[.ffffff]+HH:MM" with the zone's offset at the instant.
    [[nodiscard]] std::string iso_text() const;

    friend bool operator==(const ZonedInstant& a, const ZonedInstant& b) noexcept { return a.instant == b.instant; }
    friend auto operator<=>(const ZonedInstant& a, const ZonedInstant& b) noexcept { return a.instant <=> b.instant; }
};

//! The zone of a database name. Throws core::ValueError "Unknown time zone '{name}'.".
[[nodiscard]] const date::time_zone& require_zone(std::string_view name);

}  // namespace tav::trading
