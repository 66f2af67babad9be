// providers/dukascopy_downloader/DownloadRange.cpp
#include "providers/dukascopy_downloader/DownloadRange.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "core/IsoTime.hpp"
#include "providers/dukascopy_downloader/DownloadProgress.hpp"
#include "providers/dukascopy_downloader/HourFileFormat.hpp"

namespace tav::providers::dukascopy {

namespace {

using std::chrono::floor;
using std::chrono::hours;
using std::chrono::nanoseconds;

constexpr nanoseconds DOWNLOAD_RANGE_ONE_NS{1};

struct Clock {
    std::chrono::year_month_day date;
    long long hour, minute, second, nanos;
};

Clock split(core::UtcTimeNs t) {
    const auto day = floor<std::chrono::days>(t);
    const auto in_day = t - day;
    const auto seconds = floor<std::chrono::seconds>(in_day);
    return {std::chrono::year_month_day{day}, seconds.count() / 3600, seconds.count() / 60 % 60, seconds.count() % 60,
            (in_day - seconds).count()};
}

std::string date_text(const Clock& c) {
    return core::format_iso_date(std::chrono::sys_days{c.date});
}

}  // namespace

core::UtcTimeNs effective_download_end(core::UtcTimeNs end, core::UtcTimeNs now) {
    const auto latest = floor<hours>(now) - hours{DUKASCOPY_AVAILABILITY_LAG_HOURS} + hours{1} - DOWNLOAD_RANGE_ONE_NS;
    return std::min(end, latest);
}

std::vector<core::UtcTimeNs> hour_range(core::UtcTimeNs start, core::UtcTimeNs end) {
    std::vector<core::UtcTimeNs> out;
    const auto last = floor<hours>(end);
    for (auto hour = floor<hours>(start); hour <= last; hour += hours{1}) {
        out.push_back(hour);
    }
    return out;
}

long long estimated_request_count(core::UtcTimeNs start, core::UtcTimeNs end) {
    const auto first = floor<hours>(start);
    const auto last = floor<hours>(end);
    return last < first ? 0 : std::chrono::duration_cast<hours>(last - first).count() + 1;
}

long long estimate_download_bytes(core::UtcTimeNs start, core::UtcTimeNs end) {
    return estimated_request_count(start, end) * ESTIMATED_COMPRESSED_BYTES_PER_HOUR;
}

std::string output_range_token(core::UtcTimeNs start, core::UtcTimeNs end) {
    const auto s = split(start);
    const auto e = split(end);
    std::string token = date_text(s) + "_" + date_text(e);
    if (s.hour == 0 && s.minute == 0 && s.second == 0 && e.hour == 23 && e.minute == 59 && e.second == 59) {
        return token;
    }
    return token + fmt::format("_{:02d}{:02d}{:02d}-{:02d}{:02d}{:02d}", s.hour, s.minute, s.second, e.hour, e.minute,
                               e.second);
}

std::vector<CoverageSegment> resolved_hour_coverage_segments(std::vector<core::UtcTimeNs> resolved_hours,
                                                             core::UtcTimeNs requested_start,
                                                             core::UtcTimeNs requested_end) {
    for (auto& hour : resolved_hours) {
        hour = floor<hours>(hour);
    }
    std::sort(resolved_hours.begin(), resolved_hours.end());
    resolved_hours.erase(std::unique(resolved_hours.begin(), resolved_hours.end()), resolved_hours.end());
    std::vector<CoverageSegment> out;
    if (resolved_hours.empty()) {
        return out;
    }
    const auto end_clock = split(requested_end);
    if (end_clock.minute == 59 && end_clock.second == 59 && end_clock.nanos == 999'999'000) {
        requested_end = floor<hours>(requested_end) + hours{1} - DOWNLOAD_RANGE_ONE_NS;
    }
    auto emit = [&](core::UtcTimeNs first, core::UtcTimeNs last) {
        const auto start = std::max(first, requested_start);
        const auto end = std::min(last + hours{1} - DOWNLOAD_RANGE_ONE_NS, requested_end);
        if (end >= start) {
            out.push_back({start, end});
        }
    };
    auto run_start = resolved_hours.front();
    auto previous = run_start;
    for (std::size_t i = 1; i < resolved_hours.size(); ++i) {
        if (resolved_hours[i] != previous + hours{1}) {
            emit(run_start, previous);
            run_start = resolved_hours[i];
        }
        previous = resolved_hours[i];
    }
    emit(run_start, previous);
    return out;
}

std::string iso_text_ns(core::UtcTimeNs instant, bool zoned) {
    const auto c = split(instant);
    std::string text = fmt::format("{}T{:02d}:{:02d}:{:02d}", date_text(c), c.hour, c.minute, c.second);
    if (c.nanos % 1000 != 0) {
        text += fmt::format(".{:09d}", c.nanos);
    } else if (c.nanos != 0) {
        text += fmt::format(".{:06d}", c.nanos / 1000);
    }
    return zoned ? text + "+00:00" : text;
}

}  // namespace tav::providers::dukascopy
