#include "storage/replay_timezone.hpp"

#include <mutex>
#include <set>

#include <spdlog/logger.h>

#include "core/Log.hpp"
#include "core/TimeFormat.hpp"
#include "core/TimeZones.hpp"

namespace tav::storage {

namespace {

using namespace std::chrono;

// A label set that only grows while the process runs; the labels name code
// paths, not data, so it stays small.
class WarnOnceSet {
public:
    //! True the first time `label` is seen.
    bool first_time(std::string_view label) {
        std::lock_guard lock(mutex_);
        if (labels_.find(label) != labels_.end()) {
            return false;
        }
        labels_.emplace(label);
        return true;
    }

private:
    std::mutex mutex_;
    std::set<std::string, std::less<>> labels_;
};

WarnOnceSet& naive_warnings() {
    static WarnOnceSet labels;
    return labels;
}

WarnOnceSet& interval_warnings() {
    static WarnOnceSet labels;
    return labels;
}

spdlog::logger& canonical_logger() {
    static const auto logger = core::get_logger(CANONICAL_TIME_LOGGER);
    return *logger;
}

void warn(const std::string& message) {
    canonical_logger().log(spdlog::level::warn, spdlog::string_view_t(message.data(), message.size()));
}

enum class ReadKind { INSTANT, NAIVE, UNPARSABLE_TEXT, NOT_DATETIME };

struct Reading {
    ReadKind kind = ReadKind::NOT_DATETIME;
    core::UtcTime instant{};   // INSTANT and NAIVE (tagged as UTC)
    core::LocalTime naive{};   // NAIVE: the clock as given
};

Reading naive_reading(core::LocalTime local) noexcept {
    return {ReadKind::NAIVE, core::UtcTime{local.time_since_epoch()}, local};
}

Reading read_value(const TimeValue& value) noexcept {
    struct Visitor {
        Reading operator()(std::monostate) const noexcept { return {}; }
        Reading operator()(const std::string& text) const noexcept {
            const auto parsed = core::parse_iso_datetime(core::trim_ascii(text));
            if (!parsed) {
                return {ReadKind::UNPARSABLE_TEXT};
            }
            if (!parsed->utc_offset) {
                return naive_reading(parsed->local_us());
            }
            return {ReadKind::INSTANT, parsed->utc_us()};
        }
        Reading operator()(const TimeValue::Date&) const noexcept { return {}; }
        Reading operator()(core::LocalTime local) const noexcept { return naive_reading(local); }
        Reading operator()(core::UtcTime instant) const noexcept { return {ReadKind::INSTANT, instant}; }
        Reading operator()(core::UtcTimeNs instant) const noexcept {
            return {ReadKind::INSTANT, core::to_utc_time(instant)};
        }
        Reading operator()(const OffsetDateTime& value) const noexcept {
            long long us = 0;
            if (__builtin_sub_overflow(value.local.time_since_epoch().count(),
                                       duration_cast<core::Microseconds>(value.utc_offset).count(), &us)) {
                return {};  // no instant can stand for it
            }
            return {ReadKind::INSTANT, core::from_epoch_us(us)};
        }
        Reading operator()(std::int64_t) const noexcept { return {}; }
        Reading operator()(double) const noexcept { return {}; }
    };
    return std::visit(Visitor{}, value.storage());
}

core::UtcTime require_reading(const TimeValue& value, std::string_view source) {
    const Reading reading = read_value(value);
    switch (reading.kind) {
        case ReadKind::INSTANT:
            return reading.instant;
        case ReadKind::NAIVE:
            if (naive_warnings().first_time(source)) {
                warn("Read a time without a zone offset as UTC; source=" + std::string(source) +
                     " value=" + core::format_iso_naive(reading.naive, core::IsoPrecision::AUTO) +
                     " (later ones from this source are read the same way without a note)");
            }
            return reading.instant;
        case ReadKind::UNPARSABLE_TEXT:
            throw CanonicalTimestampError("Invalid runtime timestamp from " + std::string(source) + ": " +
                                          value.repr() + ". Expected ISO UTC datetime.");
        case ReadKind::NOT_DATETIME:
            break;
    }
    throw CanonicalTimestampError("Invalid runtime timestamp from " + std::string(source) + ": " + value.repr() +
                                  " (" + std::string(value.type_name()) + ").");
}

core::Microseconds checked_difference(core::UtcTime later, core::UtcTime earlier, std::string_view source) {
    long long us = 0;
    if (__builtin_sub_overflow(later.time_since_epoch().count(), earlier.time_since_epoch().count(), &us)) {
        throw CanonicalTimestampError("Canonical UTC interval from " + std::string(source) + " is out of range.");
    }
    return core::Microseconds{us};
}

std::string label(std::string_view source, std::string_view role) {
    std::string out;
    out.reserve(source.size() + role.size());
    out.append(source).append(role);
    return out;
}

std::string clock_text(core::Microseconds since_epoch_of_local) {
    const auto local = core::LocalTime{since_epoch_of_local};
    const auto minutes_of_day = floor<minutes>(local - floor<days>(local)).count();
    std::string out(5, ':');
    out[0] = static_cast<char>('0' + minutes_of_day / 600);
    out[1] = static_cast<char>('0' + minutes_of_day / 60 % 10);
    out[3] = static_cast<char>('0' + minutes_of_day % 60 / 10);
    out[4] = static_cast<char>('0' + minutes_of_day % 10);
    return out;
}

core::Microseconds read_clock_time(std::string_view value) {
    const auto time_of_day = core::parse_iso_time_of_day(core::trim_ascii(value));
    if (!time_of_day) {
        throw core::ValueError("Invalid replay time: " + repr_text(value));
    }
    return floor<core::Microseconds>(*time_of_day);
}

}  // namespace

const date::time_zone& replay_zone(ReplayZoneArg value) noexcept {
    if (value.zone() != nullptr) {
        return *value.zone();
    }
    if (value.name().empty()) {
        return core::utc_zone();
    }
    const auto* zone = core::find_zone(value.name());
    return zone != nullptr ? *zone : core::utc_zone();
}

std::optional<core::UtcTime> canonical_utc_datetime(const TimeValue& value) noexcept {
    const Reading reading = read_value(value);
    if (reading.kind == ReadKind::INSTANT || reading.kind == ReadKind::NAIVE) {
        return reading.instant;
    }
    return std::nullopt;
}

core::UtcTime require_canonical_utc_datetime(const TimeValue& value, std::string_view source) {
    return require_reading(value, source);
}

std::optional<core::UtcTime> require_canonical_utc_datetime(const TimeValue& value, std::string_view source,
                                                            AllowNone allow_none) {
    if (allow_none == AllowNone::YES && value.is_none()) {
        return std::nullopt;
    }
    return require_reading(value, source);
}

core::Microseconds canonical_utc_duration(const TimeValue& entry_time, const TimeValue& close_time,
                                          std::string_view source) {
    const auto entry = require_reading(entry_time, label(source, ".entry_time"));
    const auto close = require_reading(close_time, label(source, ".close_time"));
    return checked_difference(close, entry, source);
}

std::optional<core::Microseconds> canonical_utc_delta(const TimeValue& latest, const TimeValue& previous,
                                                      std::string_view source) noexcept {
    try {
        try {
            const auto later = require_reading(latest, label(source, ".latest"));
            const auto earlier = require_reading(previous, label(source, ".previous"));
            return checked_difference(later, earlier, source);
        } catch (const std::exception& error) {
            if (interval_warnings().first_time(source)) {
                warn("Cannot calculate canonical UTC interval; source=" + std::string(source) +
                     " latest=" + latest.repr() + " previous=" + previous.repr() + " error=" + error.what());
            }
        }
    } catch (...) {
        // Only an allocation failure while warning lands here; the answer is still "no interval".
    }
    return std::nullopt;
}

std::optional<ReplayDateTime> replay_display_datetime(const TimeValue& value, ReplayZoneArg replay_timezone) noexcept {
    const auto instant = canonical_utc_datetime(value);
    if (!instant) {
        return std::nullopt;
    }
    try {
        return ReplayDateTime(&replay_zone(replay_timezone), *instant);
    } catch (...) {
        // The zone's data could not be loaded; such an instant cannot be displayed.
        return std::nullopt;
    }
}

std::string canonical_utc_iso(const TimeValue& value, core::IsoPrecision timespec) {
    const auto instant = canonical_utc_datetime(value);
    if (!instant) {
        return {};
    }
    return core::format_iso_utc(*instant, timespec);
}

std::string replay_display_text(const TimeValue& value, ReplayZoneArg replay_timezone, std::string_view format_text) {
    const auto instant = canonical_utc_datetime(value);
    if (!instant) {
        return {};
    }
    const auto& zone = replay_zone(replay_timezone);
    const auto info = zone.get_info(floor<seconds>(*instant));
    long long local_us = 0;
    if (__builtin_add_overflow(instant->time_since_epoch().count(),
                               duration_cast<core::Microseconds>(info.offset).count(), &local_us)) {
        return {};  // no wall clock exists for it
    }
    const core::TimeFormatFields fields{core::LocalTime{core::Microseconds{local_us}}, info.offset, info.abbrev};
    return core::format_time(format_text, fields);
}

std::string utc_time_to_replay_time(std::string_view value, ReplayZoneArg replay_timezone,
                                    const ClockReference& reference) {
    const auto time_of_day = read_clock_time(value);
    const auto& zone = replay_zone(replay_timezone);
    const sys_days day = reference.day() ? sys_days{*reference.day()} : floor<days>(*reference.instant());
    const core::UtcTime instant = day + time_of_day;
    return clock_text(core::utc_to_local(instant, zone).time_since_epoch());
}

std::string replay_time_to_utc_time(std::string_view value, ReplayZoneArg replay_timezone,
                                    const ClockReference& reference) {
    const auto time_of_day = read_clock_time(value);
    const auto& zone = replay_zone(replay_timezone);
    const local_days day = reference.day() ? local_days{*reference.day()}
                                           : floor<days>(core::utc_to_local(*reference.instant(), zone));
    const core::LocalTime local = day + time_of_day;
    // EARLIER never refuses, so the optional always holds an instant.
    const auto instant = core::local_to_utc(local, zone, core::LocalTimePolicy::EARLIER);
    return clock_text(instant->time_since_epoch());
}

}  // namespace tav::storage
