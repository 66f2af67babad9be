// providers/rezir_downloader/RezirTools.hpp
//
// Tools beside the Rezir download backend: a planner that turns a time range
// into Rezir requests for any of the four intervals, a stand-alone fetcher
// that downloads and joins the ticks of a range in one call, a comparison of
// two tick tables (the datafeed's against Rezir's) and a throughput summary.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "providers/rezir_downloader/RezirResponseDecoder.hpp"
#include "providers/rezir_downloader/RezirServices.hpp"
#include "storage/VAZATickFrame.hpp"

namespace tav::providers::rezir {

struct DownloadMetrics {
    long long request_count = 0;
    long long downloaded_bytes = 0;
    long long retry_count = 0;
    double elapsed_seconds = 0.0;
    double decode_seconds = 0.0;
    double write_seconds = 0.0;
};

class ChunkPlanner {
public:
    //! One job per hour ("1t", "tick", "ticks"), day ("1", "m1", "minute"),
    //! month ("1h", "h1", "hour") or year ("1d", "d1", "day") from the period
    //! holding `start` to the one holding `end`. Any other interval fails with
    //! ValueError "Unsupported Rezir interval: {interval}" (lower-cased). The
    //! instrument goes into the paths unchanged.
    [[nodiscard]] std::vector<RezirChunkJob> plan(const std::string& instrument, core::UtcTime start,
                                                  core::UtcTime end, std::string_view interval = "tick",
                                                  std::string_view side = "BID") const;
};

//! Receives the fetcher's progress mappings on the calling thread.
using HistoryProgressCallback = std::function<void(const core::Json&)>;

class HistoryService {
public:
    HistoryService(TickService& tick_service, const ChunkPlanner& chunk_planner, int worker_count = 4);

    //! The ticks of [start, end] in time order, rows repeating time, bid and
    //! ask collapsed into the later one. A job that fails on every attempt
    //! ends the call with its error once the submitted jobs have finished.
    [[nodiscard]] std::pair<RezirTickTable, DownloadMetrics> download_ticks(
        const std::string& instrument, core::UtcTime start, core::UtcTime end,
        const HistoryProgressCallback& progress_callback = {});

    [[nodiscard]] int worker_count() const noexcept { return worker_count_; }

private:
    TickService& tick_service_;
    const ChunkPlanner& chunk_planner_;
    int worker_count_;
};

//! A decoded tick table as a frame with nanosecond times and its volume column.
[[nodiscard]] storage::VAZATickFrame tick_frame(const RezirTickTable& ticks);

class ValidationFramework {
public:
    //! `legacy_tick_count`, `rezir_tick_count`, `tick_count_delta`,
    //! `ordering_ok`, `first_timestamp_match`, `last_timestamp_match`,
    //! `missing_in_rezir`, `missing_in_legacy`, `price_mismatches` and
    //! `volume_mismatches` of two tick tables joined on equal times.
    [[nodiscard]] core::Json compare_ticks(const storage::VAZATickFrame& legacy_ticks,
                                           const storage::VAZATickFrame& rezir_ticks) const;
};

class BenchmarkFramework {
public:
    //! Throughput figures: times to 6 decimals, rates per max(elapsed, 0.001) s to 3.
    [[nodiscard]] core::Json summarize(const std::string& backend, const DownloadMetrics& metrics,
                                       long long tick_count, long long memory_peak_bytes = 0) const;
};

}  // namespace tav::providers::rezir
