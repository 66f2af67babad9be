// storage/replay_timestamp_comparison.hpp
//
// The single rule by which a replay start time chosen by the user is made
// comparable with the timestamp column of a loaded dataset, whatever zone
// conventions the column and the value carry. The column is never changed;
// only the start value is moved into the column's convention:
// - naive value, naive column: unchanged;
// - naive value, zoned column: read as wall clock in the source zone;
// - zoned value, zoned column: converted to the column's zone;
// - zoned value, naive column: the wall clock of the source zone.
// The source zone is the first non-blank name among the dataset zone, the
// replay context's zone, the calendar zone, the environment zone and the
// column's own zone; that first name decides even when it is invalid, so a
// misconfigured dataset fails loudly instead of falling through to another zone.
#pragma once

#include <optional>
#include <string_view>

#include <date/tz.h>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/UtcTime.hpp"
#include "storage/TimeValue.hpp"

namespace tav::storage {

//! A replay start time that cannot be compared with a dataset's timestamp column.
//! The message is shown to the user as it is.
class ReplayTimestampNormalizationError : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

//! What the normalisation needs to know of a timestamp column.
struct TimestampColumn {
    bool holds_datetimes = true;              //!< false for numbers, text, mixed objects
    std::string_view dtype = "datetime64[ns]";  //!< element type name for messages ("object", "float64", ...)
    std::string_view timezone_name{};         //!< the column's zone; empty for a naive column
};

//! The part of a replay context that matters here.
struct ReplayContextZone {
    std::string_view timezone_name{};
};

//! The zone names a caller knows, in the order they are consulted (all optional).
struct SeriesZoneNames {
    std::string_view dataset_timezone{};
    std::optional<ReplayContextZone> replay_context{};
    std::string_view calendar_timezone{};
    std::string_view environment_timezone{};
};

//! A start time in the convention of a column: a naive wall-clock time for a naive
//! column (`zone` null), or an instant with the column's zone.
struct SeriesTimestamp {
    core::LocalTimeNs naive{};                //!< meaningful when `zone` is null
    core::UtcTimeNs instant{};                //!< meaningful when `zone` is set
    const date::time_zone* zone = nullptr;    //!< the column's zone

    [[nodiscard]] bool is_naive() const noexcept { return zone == nullptr; }
    friend bool operator==(const SeriesTimestamp&, const SeriesTimestamp&) = default;
};

//! `value` (a date-time, a table timestamp or ISO text) made comparable with the column.
//! Throws ReplayTimestampNormalizationError with a message for the user.
[[nodiscard]] SeriesTimestamp normalize_timestamp_for_series(const TimeValue& value,
                                                             const TimestampColumn& timestamp_series,
                                                             const SeriesZoneNames& zones = {});

}  // namespace tav::storage
