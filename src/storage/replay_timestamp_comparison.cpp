#include "storage/replay_timestamp_comparison.hpp"

#include <cmath>
#include <string>

#include "core/TimeZones.hpp"

namespace tav::storage {

namespace {

using namespace std::chrono;

// The start value read as a timestamp: either a wall clock or an instant.
struct StartValue {
    std::optional<core::LocalTimeNs> naive;
    std::optional<core::UtcTimeNs> instant;
};

[[noreturn]] void refuse(const std::string& message) {
    throw ReplayTimestampNormalizationError(message);
}

[[noreturn]] void refuse_missing() {
    refuse("Replay start timestamp is missing or non-finite.");
}

[[noreturn]] void refuse_invalid(const TimeValue& value) {
    refuse("Replay start value " + value.repr() + " is not a valid timestamp.");
}

// Timestamps live at nanoseconds; a value beyond their range (before 1677 or
// after 2262) is not a valid timestamp rather than a silently wrapped one.
template <class Clock>
std::optional<time_point<Clock, nanoseconds>> to_ns(time_point<Clock, core::Microseconds> t) noexcept {
    long long ns = 0;
    if (__builtin_mul_overflow(t.time_since_epoch().count(), 1000LL, &ns)) {
        return std::nullopt;
    }
    return time_point<Clock, nanoseconds>{nanoseconds{ns}};
}

StartValue read_start(const TimeValue& value) {
    struct Visitor {
        const TimeValue& value;

        StartValue operator()(std::monostate) const { refuse_missing(); }
        StartValue operator()(const std::string& text) const {
            const auto trimmed = core::trim_ascii(text);
            if (trimmed.empty()) {
                refuse_missing();
            }
            const auto parsed = core::parse_iso_datetime(trimmed);
            if (!parsed) {
                refuse_invalid(value);
            }
            if (parsed->utc_offset) {
                const auto instant = parsed->utc_ns();
                if (!instant) {
                    refuse_invalid(value);
                }
                return {std::nullopt, instant};
            }
            const auto naive = parsed->local_ns();
            if (!naive) {
                refuse_invalid(value);
            }
            return {naive, std::nullopt};
        }
        StartValue operator()(const TimeValue::Date& day) const {
            return naive(core::LocalTime{local_days{day}.time_since_epoch()});
        }
        StartValue operator()(core::LocalTime local) const { return naive(local); }
        StartValue operator()(core::UtcTime instant) const {
            const auto ns = to_ns(instant);
            if (!ns) {
                refuse_invalid(value);
            }
            return {std::nullopt, *ns};
        }
        StartValue operator()(core::UtcTimeNs instant) const { return {std::nullopt, instant}; }
        StartValue operator()(const OffsetDateTime& offset_value) const {
            const auto local = to_ns(offset_value.local);
            if (!local) {
                refuse_invalid(value);
            }
            long long ns = 0;
            if (__builtin_sub_overflow(local->time_since_epoch().count(),
                                       duration_cast<nanoseconds>(offset_value.utc_offset).count(), &ns)) {
                refuse_invalid(value);
            }
            return {std::nullopt, core::from_epoch_ns(ns)};
        }
        StartValue operator()(std::int64_t) const { refuse_invalid(value); }
        StartValue operator()(double number) const {
            if (!std::isfinite(number)) {
                refuse_missing();
            }
            refuse_invalid(value);
        }

        StartValue naive(core::LocalTime local) const {
            const auto ns = to_ns(local);
            if (!ns) {
                refuse_invalid(value);
            }
            return {*ns, std::nullopt};
        }
    };
    return std::visit(Visitor{value}, value.storage());
}

const date::time_zone& known_zone(std::string_view name) {
    const auto* zone = core::find_zone(name);
    if (zone == nullptr) {
        refuse("Replay dataset timezone '" + std::string(name) + "' is not recognized.");
    }
    return *zone;
}

// The first non-blank name decides, valid or not.
const date::time_zone* source_zone(const SeriesZoneNames& zones, std::string_view column_zone) {
    const std::string_view candidates[] = {
        zones.dataset_timezone,
        zones.replay_context ? zones.replay_context->timezone_name : std::string_view{},
        zones.calendar_timezone,
        zones.environment_timezone,
        column_zone,
    };
    for (const auto candidate : candidates) {
        const auto name = core::trim_ascii(candidate);
        if (!name.empty()) {
            return &known_zone(name);
        }
    }
    return nullptr;
}

std::string wall_clock_text(core::LocalTimeNs local) {
    return core::format_iso_naive(floor<core::Microseconds>(local), core::IsoPrecision::SECONDS, ' ');
}

}  // namespace

SeriesTimestamp normalize_timestamp_for_series(const TimeValue& value, const TimestampColumn& timestamp_series,
                                               const SeriesZoneNames& zones) {
    if (!timestamp_series.holds_datetimes) {
        refuse("Replay timestamp column has non-datetime dtype " + std::string(timestamp_series.dtype) + ".");
    }
    const StartValue start = read_start(value);
    const auto column_zone_name = core::trim_ascii(timestamp_series.timezone_name);
    const date::time_zone* source = source_zone(zones, column_zone_name);
    const date::time_zone* target = column_zone_name.empty() ? nullptr : &known_zone(column_zone_name);

    if (start.naive) {
        if (target == nullptr) {
            return SeriesTimestamp{*start.naive, {}, nullptr};
        }
        // A zoned column always yields a source zone: its own name is the last candidate.
        const auto instant = core::local_to_utc(*start.naive, *source, core::LocalTimePolicy::REJECT);
        if (!instant) {
            refuse("Replay start time " + wall_clock_text(*start.naive) +
                   " is ambiguous or does not exist in timezone " + source->name() + ".");
        }
        return SeriesTimestamp{{}, *instant, target};
    }
    if (target != nullptr) {
        return SeriesTimestamp{{}, *start.instant, target};
    }
    if (source == nullptr) {
        refuse("Timezone-aware replay start cannot be compared with a naive dataset timestamp column.");
    }
    return SeriesTimestamp{core::utc_to_local(*start.instant, *source), {}, nullptr};
}

}  // namespace tav::storage
