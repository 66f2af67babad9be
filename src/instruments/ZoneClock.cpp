// instruments/ZoneClock.cpp
#include "instruments/ZoneClock.hpp"

#include "core/TimeZones.hpp"

namespace tav::instruments {

using namespace std::chrono;

namespace {

// Far enough that no market data reaches it, near enough that microseconds do not overflow.
constexpr sys_days CLOCK_LIMIT_LOW{year{1} / January / 1};
constexpr sys_days CLOCK_LIMIT_HIGH{year{9999} / December / 31};
// The system zone files list transitions up to 2037 only, so a period that holds
// the start of 2037 and never ends means the zone has stopped changing its offset.
constexpr sys_days STEADY_PROBE{year{2037} / January / 1};

}  // namespace

ZoneClock::ZoneClock(const date::time_zone* zone) : zone_(zone) {
    if (zone_ == nullptr) {
        return;
    }
    const date::sys_info last = zone_->get_info(sys_seconds{STEADY_PROBE});
    if (last.end < CLOCK_LIMIT_HIGH) {
        return;  // the zone still changes its offset (daylight saving goes on)
    }
    const sys_seconds begin = last.begin < CLOCK_LIMIT_LOW ? sys_seconds{CLOCK_LIMIT_LOW} : last.begin;
    steady_ = true;
    steady_from_ = begin + days{2};
    steady_until_ = CLOCK_LIMIT_HIGH;
    offset_ = last.offset;
}

std::optional<seconds> ZoneClock::steady_offset() const noexcept {
    if (!steady_) {
        return std::nullopt;
    }
    return duration_cast<seconds>(offset_);
}

core::UtcTime ZoneClock::to_utc(core::LocalTime local) const {
    if (steady_) {
        const core::UtcTime candidate{local.time_since_epoch() - offset_};
        if (candidate >= steady_from_ && candidate < steady_until_) {
            return candidate;
        }
    }
    return *core::local_to_utc(local, *zone_, core::LocalTimePolicy::EARLIER);
}

core::LocalTime ZoneClock::to_local(core::UtcTime instant) const {
    if (steady_ && instant >= steady_from_ && instant < steady_until_) {
        return core::LocalTime{instant.time_since_epoch() + offset_};
    }
    return core::utc_to_local(instant, *zone_);
}

}  // namespace tav::instruments
