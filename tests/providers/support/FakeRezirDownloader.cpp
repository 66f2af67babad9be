// providers/support/FakeRezirDownloader.cpp
#include "providers/support/FakeRezirDownloader.hpp"

#include <chrono>

#include "core/Errors.hpp"
#include "providers/dukascopy_downloader/DownloadRange.hpp"
#include "storage/CoverageRange.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace tav::providers::testing {

namespace {

using namespace std::chrono;

std::vector<storage::CoverageRange> hour_coverage(const std::vector<core::UtcTimeNs>& hours) {
    std::vector<storage::CoverageRange> ranges;
    for (const auto hour : hours) {
        ranges.emplace_back(hour, hour + std::chrono::hours{1} - core::Nanoseconds{1});
    }
    return storage::merge_ranges(ranges);
}

}  // namespace

std::filesystem::path write_hour_ticks(const std::filesystem::path& path, const std::string& symbol,
                                       const std::vector<core::UtcTimeNs>& hours,
                                       const std::optional<std::string>& backend) {
    const auto coverage = hour_coverage(hours);
    std::vector<storage::VAZATickRecord> ticks;
    for (const auto hour : hours) {
        for (const int minute : {0, 30}) {
            const auto t = hour + minutes{minute};
            ticks.push_back({core::epoch_ns(t), 1.1 + minute * 1e-5, 1.1002 + minute * 1e-5, 1.0});
        }
    }
    core::Json metadata{{"symbol", symbol},
                        {"input_symbol", symbol},
                        {"provider", "Dukascopy"},
                        {"timeframe", "Tick"},
                        {"provider_timeframe", "M1"},
                        {"data_type", "tick"},
                        {"semantic_resolution", "Tick"},
                        {"total_tick_count", ticks.size()},
                        {"coverage_segments", storage::ranges_to_list(coverage)},
                        {"coverage_semantics", "resolved_hourly_v1"}};
    if (!coverage.empty()) {
        metadata["start_timestamp"] = storage::catalogue_timestamp_text(coverage.front().start());
        metadata["end_timestamp"] = storage::catalogue_timestamp_text(coverage.back().end());
    }
    if (backend) {
        metadata["backend"] = *backend;
        core::Json segments = storage::ranges_to_list(coverage);
        for (auto& s : segments) {
            s["backend"] = *backend;
        }
        metadata["backend_coverage_segments"] = segments;
    }
    storage::publish_vaza(path, metadata, [&](storage::OVTBinaryWriter& writer) { writer.write_records(ticks); });
    return path;
}

core::CandleSeries FakeRezirDownloader::download(const std::string& symbol, const std::string&,
                                                 core::UtcTimeNs start_datetime, core::UtcTimeNs end_datetime, bool,
                                                 const dukascopy::ProgressCallback&,
                                                 const core::CancellationToken*) {
    calls.emplace_back(start_datetime, end_datetime);
    if (on_download) {
        on_download();
    }
    status_ = "RUNNING";
    tick_path_.reset();
    requests_ = {core::Json{{"backend", "REZIR"}, {"event", "request_started"}}};
    if (mode == Mode::FAIL) {
        status_ = "FAILURE";
        throw core::ValueError("Rezir service answered 503.");
    }
    std::vector<core::UtcTimeNs> hours;
    for (const auto hour : dukascopy::hour_range(start_datetime, end_datetime)) {
        if (!hours_with_data || hours_with_data->contains(hour)) {
            hours.push_back(hour);
        }
    }
    requests_.push_back(core::Json{{"backend", "REZIR"}, {"event", "request_completed"}, {"hours", hours.size()}});
    summary_ = core::Json{{"provider_neutral_metrics",
                           core::Json{{"backend", "REZIR"},
                                      {"provider_requests_started", 1},
                                      {"successful_provider_requests", 1},
                                      {"failed_provider_requests", 0},
                                      {"total_wall_seconds", 0.25}}}};
    if (mode == Mode::RETURN_WITHOUT_PUBLISHING || hours.empty()) {
        status_ = "FAILURE";
        return {};
    }
    const auto name = symbol + "_" + dukascopy::output_range_token(start_datetime, end_datetime) + "_rezir_ticks.vaza";
    tick_path_ = write_hour_ticks(tick_folder_ / name, symbol, hours, "REZIR");
    status_ = "SUCCESS";
    return {};
}

}  // namespace tav::providers::testing
