// trading/ZonedInstant.cpp
#include "trading/ZonedInstant.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/TimeZones.hpp"

namespace tav::trading {

core::LocalTime ZonedInstant::local() const {
    return core::LocalTime{instant.time_since_epoch() + utc_offset()};
}

std::chrono::seconds ZonedInstant::utc_offset() const {
    if (zone == nullptr) {
        return std::chrono::seconds{0};
    }
    return core::utc_offset(std::chrono::floor<std::chrono::seconds>(instant), *zone);
}

std::string ZonedInstant::iso_text() const {
    const long long offset = utc_offset().count();
    const long long magnitude = std::llabs(offset);
    std::string text = core::format_iso_naive(local(), core::IsoPrecision::AUTO);
    text += fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', magnitude / 3600, (magnitude / 60) % 60);
    if (magnitude % 60 != 0) {
        text += fmt::format(":{:02}", magnitude % 60);
    }
    return text;
}

const date::time_zone& require_zone(std::string_view name) {
    const date::time_zone* zone = core::find_zone(name);
    if (zone == nullptr) {
        throw core::ValueError(fmt::format("Unknown time zone '{}'.", name));
    }
    return *zone;
}

}  // namespace tav::trading
