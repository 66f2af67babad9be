// providers/dukascopy_downloader/DownloadRange.hpp
//
// The hour arithmetic of a datafeed download: how far the datafeed can serve
// already, the hours of a range, the request and byte estimates, the range
// token of the output file names and the coverage segments of the published
// tick file. Times are UTC at nanoseconds; ranges are inclusive and a covered
// hour ends at hh:59:59.999999999.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/UtcTime.hpp"

namespace tav::providers::dukascopy {

//! One inclusive covered span.
struct CoverageSegment {
    core::UtcTimeNs start;
    core::UtcTimeNs end;
    friend bool operator==(const CoverageSegment&, const CoverageSegment&) = default;
};

//! The end of the latest completed hour the datafeed serves at `now` (the
//! hour before the current one, as the vendor publishes an hour one hour
//! late), or `end` when earlier. The clipped end is the last instant of that
//! hour, so the hour's ticks are kept and coverage joins the next download
//! without a gap.
[[nodiscard]] core::UtcTimeNs effective_download_end(core::UtcTimeNs end, core::UtcTimeNs now);

//! Hour starts from the start's hour to the end's hour, both inclusive.
[[nodiscard]] std::vector<core::UtcTimeNs> hour_range(core::UtcTimeNs start, core::UtcTimeNs end);

//! Hours from the start's hour to the end's hour (0 when the end's hour is earlier).
[[nodiscard]] long long estimated_request_count(core::UtcTimeNs start, core::UtcTimeNs end);
[[nodiscard]] long long estimate_download_bytes(core::UtcTimeNs start, core::UtcTimeNs end);

//! "{start date}_{end date}", with "_{HHMMSS}-{HHMMSS}" unless the range runs
//! from 00:00:00 to 23:59:59 (fractions of a second aside).
[[nodiscard]] std::string output_range_token(core::UtcTimeNs start, core::UtcTimeNs end);

//! The runs of consecutive resolved hours, clipped to [start, end]; an end at
//! hh:59:59.999999 is taken to the end of its hour.
[[nodiscard]] std::vector<CoverageSegment> resolved_hour_coverage_segments(std::vector<core::UtcTimeNs> resolved_hours,
                                                                           core::UtcTimeNs requested_start,
                                                                           core::UtcTimeNs requested_end);

//! ISO text of an instant: fraction only when not zero (six digits, nine with
//! nanoseconds), "+00:00" appended when `zoned`.
[[nodiscard]] std::string iso_text_ns(core::UtcTimeNs instant, bool zoned);

}  // namespace tav::providers::dukascopy
