// storage/replay_timezone.hpp
//
// Canonical instants: every time the running system keeps is a UTC instant at
// microsecond resolution (`core::UtcTime`). The functions here turn boundary
// values into canonical instants, measure intervals between them, write them
// for persistence, and show them in the replay time zone the user chose.
//
// Rules that hold for all of them:
// - A naive date-time (no zone) means UTC; its clock is never shifted.
// - Text is trimmed and read as ISO 8601 ("Z" counts as "+00:00"); a date
//   text alone means midnight UTC. A bare date value is not a date-time.
// - Finer table timestamps are cut (never rounded) to microseconds.
// - An empty or unknown replay zone means UTC.
//
// Thread safety: everything is pure apart from two process-wide warn-once
// label sets (guarded) and the logger "ovt.canonical_time".
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <date/tz.h>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/UtcTime.hpp"
#include "storage/TimeValue.hpp"

namespace tav::storage {

//! A boundary value that cannot be represented as a canonical instant.
class CanonicalTimestampError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

//! Name of the module's logger.
inline constexpr std::string_view CANONICAL_TIME_LOGGER = "ovt.canonical_time";

//! Default pattern of `replay_display_text`.
inline constexpr std::string_view DEFAULT_DISPLAY_FORMAT = "%Y-%m-%d %H:%M";

//! The replay time zone argument: a zone name, a zone, or nothing (UTC).
//! A parameter type: it views the name it was given, so do not keep it.
class ReplayZoneArg {
public:
    ReplayZoneArg() noexcept = default;
    ReplayZoneArg(std::string_view name) noexcept : name_(name) {}
    ReplayZoneArg(const char* name) noexcept : name_(name == nullptr ? std::string_view{} : std::string_view{name}) {}
    ReplayZoneArg(const std::string& name) noexcept : name_(name) {}
    ReplayZoneArg(const date::time_zone* zone) noexcept : zone_(zone) {}
    ReplayZoneArg(const date::time_zone& zone) noexcept : zone_(&zone) {}

    [[nodiscard]] const date::time_zone* zone() const noexcept { return zone_; }
    [[nodiscard]] std::string_view name() const noexcept { return name_; }

private:
    const date::time_zone* zone_ = nullptr;
    std::string_view name_;
};

//! The reference day of a clock-time conversion: a date, or a date-time
//! (a canonical instant; a naive one counts as UTC).
class ClockReference {
public:
    ClockReference(std::chrono::year_month_day day) noexcept : day_(day) {}
    ClockReference(date::year_month_day day) noexcept
        : day_(std::chrono::year{static_cast<int>(day.year())} / static_cast<unsigned>(day.month()) /
               static_cast<unsigned>(day.day())) {}
    template <class D>
        requires std::is_convertible_v<D, core::Microseconds>
    ClockReference(std::chrono::sys_time<D> instant) noexcept : instant_(instant) {}
    template <class D>
        requires std::is_convertible_v<D, core::Microseconds>
    ClockReference(std::chrono::local_time<D> naive) noexcept : instant_(core::UtcTime{naive.time_since_epoch()}) {}

    //! The date, when the reference is one.
    [[nodiscard]] const std::optional<std::chrono::year_month_day>& day() const noexcept { return day_; }
    //! The instant, when the reference is a date-time.
    [[nodiscard]] const std::optional<core::UtcTime>& instant() const noexcept { return instant_; }

private:
    std::optional<std::chrono::year_month_day> day_;
    std::optional<core::UtcTime> instant_;
};

//! Whether `require_canonical_utc_datetime` lets nothing through.
enum class AllowNone : bool { NO = false, YES = true };

//! A date-time shown in the replay time zone.
using ReplayDateTime = date::zoned_time<core::Microseconds, const date::time_zone*>;

//! The zone of `value`: UTC for nothing, an empty name or a name the zone database does not know.
[[nodiscard]] const date::time_zone& replay_zone(ReplayZoneArg value) noexcept;

//! The canonical instant of `value`, or nothing for an empty, unparsable or unsupported value.
[[nodiscard]] std::optional<core::UtcTime> canonical_utc_datetime(const TimeValue& value) noexcept;

//! The canonical instant of `value`. `source` names the boundary ("Record.field") in
//! messages. Logs one WARNING per label for naive values.
//! Throws CanonicalTimestampError for unparsable text or a value that is not a date-time.
[[nodiscard]] core::UtcTime require_canonical_utc_datetime(const TimeValue& value, std::string_view source);

//! As above; with AllowNone::YES, nothing gives nothing instead of an error.
[[nodiscard]] std::optional<core::UtcTime> require_canonical_utc_datetime(const TimeValue& value,
                                                                          std::string_view source,
                                                                          AllowNone allow_none);

//! `close_time` minus `entry_time` (may be negative), both required canonical under
//! "{source}.entry_time" and "{source}.close_time". Throws CanonicalTimestampError.
[[nodiscard]] core::Microseconds canonical_utc_duration(const TimeValue& entry_time, const TimeValue& close_time,
                                                        std::string_view source);

//! `latest` minus `previous`, or nothing when either is invalid or the difference overflows;
//! the first failure per label logs one WARNING. Never throws.
[[nodiscard]] std::optional<core::Microseconds> canonical_utc_delta(const TimeValue& latest,
                                                                    const TimeValue& previous,
                                                                    std::string_view source) noexcept;

//! The instant of `value` in the replay time zone, or nothing when unparsable.
[[nodiscard]] std::optional<ReplayDateTime> replay_display_datetime(const TimeValue& value,
                                                                    ReplayZoneArg replay_timezone) noexcept;

//! ISO text with the offset "+00:00", for example "2024-01-02T03:04:05+00:00"; the precision
//! cuts the fraction. Empty text when `value` is unparsable.
[[nodiscard]] std::string canonical_utc_iso(const TimeValue& value,
                                            core::IsoPrecision timespec = core::IsoPrecision::SECONDS);

//! `value` in the replay time zone, formatted with the strftime-style pattern (see
//! core/TimeFormat.hpp); empty text when unparsable.
[[nodiscard]] std::string replay_display_text(const TimeValue& value, ReplayZoneArg replay_timezone,
                                              std::string_view format_text = DEFAULT_DISPLAY_FORMAT);

//! "HH:MM" in the replay zone of the UTC clock time `value` on the reference's UTC date.
//! Throws core::ValueError "Invalid replay time: {value}" for an unreadable clock time.
[[nodiscard]] std::string utc_time_to_replay_time(std::string_view value, ReplayZoneArg replay_timezone,
                                                  const ClockReference& reference);

//! "HH:MM" in UTC of the replay-zone clock time `value` on the reference's date in the
//! replay zone; gaps and overlaps take the offset before the transition.
//! Throws core::ValueError "Invalid replay time: {value}" for an unreadable clock time.
[[nodiscard]] std::string replay_time_to_utc_time(std::string_view value, ReplayZoneArg replay_timezone,
                                                  const ClockReference& reference);

}  // namespace tav::storage
