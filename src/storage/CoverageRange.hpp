// storage/CoverageRange.hpp
//
// Closed time ranges at nanosecond resolution, as the dataset catalogue counts
// coverage: a range holds every instant from its start to its end inclusive,
// so two ranges 1 ns apart touch and merge, and the gap between two ranges
// runs from 1 ns after the first's end to 1 ns before the second's start.
//
// Times are UTC instants without a zone. Whatever arrives (text, a date-time,
// a table timestamp, a whole number of epoch nanoseconds) is converted on
// entry; a zone-aware value is moved to UTC. The text form has no offset and
// a fraction only when there is one: six digits when the nanoseconds within
// the microsecond are zero, nine otherwise.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "storage/TimeValue.hpp"

namespace tav::storage {

//! The instant of a boundary value. ValueError "Invalid timestamp: {repr}"
//! when it is none, unreadable or outside the nanosecond range.
[[nodiscard]] core::UtcTimeNs catalogue_timestamp(const TimeValue& value);
//! As catalogue_timestamp, nothing instead of the error.
[[nodiscard]] std::optional<core::UtcTimeNs> try_catalogue_timestamp(const TimeValue& value) noexcept;

//! "2024-01-31T23:59:59.999999999", "2024-01-02T03:04:05.250000", "2024-01-02T00:00:00".
[[nodiscard]] std::string catalogue_timestamp_text(core::UtcTimeNs instant);

class CoverageRange {
public:
    //! 1970-01-01T00:00:00 to the same instant.
    constexpr CoverageRange() noexcept = default;
    //! ValueError "Coverage end must be greater than or equal to start." when end < start.
    CoverageRange(core::UtcTimeNs start, core::UtcTimeNs end);
    //! Both ends converted as catalogue_timestamp does, then as above.
    [[nodiscard]] static CoverageRange parse(const TimeValue& start, const TimeValue& end);

    [[nodiscard]] core::UtcTimeNs start() const noexcept { return start_; }
    [[nodiscard]] core::UtcTimeNs end() const noexcept { return end_; }

    //! {"start": ISO text, "end": ISO text}.
    [[nodiscard]] core::Json to_dict() const;

    friend bool operator==(const CoverageRange&, const CoverageRange&) = default;

private:
    core::UtcTimeNs start_{};
    core::UtcTimeNs end_{};
};

inline constexpr core::Nanoseconds DEFAULT_MERGE_TOLERANCE{1};

//! Ascending ranges, consecutive ones more than `tolerance` apart: a range
//! starting at or before the current end plus the tolerance joins it.
[[nodiscard]] std::vector<CoverageRange> merge_ranges(std::span<const CoverageRange> ranges,
                                                      core::Nanoseconds tolerance = DEFAULT_MERGE_TOLERANCE);

//! The parts of `requested` that no range of `existing` covers, ascending.
[[nodiscard]] std::vector<CoverageRange> subtract_ranges(const CoverageRange& requested,
                                                         std::span<const CoverageRange> existing);

//! The key forms of `ranges`, in order.
[[nodiscard]] core::Json ranges_to_list(std::span<const CoverageRange> ranges);

}  // namespace tav::storage
