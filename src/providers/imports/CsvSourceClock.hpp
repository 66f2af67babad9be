// providers/imports/CsvSourceClock.hpp
//
// The clock of an import's source: naive times read in the zone the user (or
// the source) names become UTC instants, and the zone the stored dataset then
// keeps. The confirmation shows a source's dates through the same rules the
// import stores them by.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <date/tz.h>

#include "providers/imports/ImportRecords.hpp"
#include "storage/RecordTimestamp.hpp"

namespace tav::providers::imports {

//! A record's timestamp: an aware value as its instant, a naive one as its wall clock.
[[nodiscard]] storage::RecordTimestamp record_timestamp(const ImportDateTime& value);

//! "+05:30", "UTC-05:00", "GMT+1": a fixed offset from UTC (local minus UTC).
[[nodiscard]] std::optional<std::chrono::seconds> fixed_utc_offset(std::string_view text);

//! Naive times read in a named zone or a fixed offset become UTC instants. A
//! repeated autumn hour is read as standard time, a skipped spring hour with
//! the offset before the change. One zone lookup per local hour.
class CsvSourceClock {
public:
    explicit CsvSourceClock(std::string_view zone_name);

    //! False for UTC, an empty name and a name that is no zone.
    [[nodiscard]] bool converts() const noexcept { return zone_ != nullptr || fixed_.has_value(); }
    //! An aware value as it is; a naive one as an instant of this clock (as it is when it does not convert).
    [[nodiscard]] storage::RecordTimestamp stamp(const ImportDateTime& value) const;
    //! The same instant as an aware value with offset zero.
    [[nodiscard]] ImportDateTime utc(const ImportDateTime& value) const {
        return value.utc_offset || !converts() ? value : ImportDateTime::from_timestamp(stamp(value));
    }

private:
    std::chrono::seconds offset_at(core::LocalTime wall_clock) const;

    const date::time_zone* zone_ = nullptr;
    std::optional<std::chrono::seconds> fixed_;
    mutable std::chrono::local_time<std::chrono::hours> hour_{};
    mutable std::chrono::seconds offset_{0};
    mutable bool cached_ = false;
};

//! The zone a dataset of naive source times read in the options' zone is
//! stored with: an Indian exchange's own, an exchange chosen with its local
//! zone that zone, forex and everything else UTC.
[[nodiscard]] std::string stored_timezone(const ImportOptions& options);

}  // namespace tav::providers::imports
