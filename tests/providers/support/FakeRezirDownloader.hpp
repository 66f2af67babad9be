// providers/support/FakeRezirDownloader.hpp
//
// A Rezir backend for tests of the Dukascopy job: on each call it publishes a
// real tick container for the hours it is given data for (metadata "backend"
// "REZIR", also in every "backend_coverage_segments" entry), or returns
// without publishing, or fails; it records "request_started" and
// "request_completed" events like the real backend. Also the writer of the
// tick containers test libraries start from.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "providers/data_source_manager/IRezirDownloader.hpp"

namespace tav::providers::testing {

//! One tick container published through the project's writer: two ticks
//! (minutes 0 and 30) per hour, coverage the runs of whole hours, under
//! "backend" (none: no backend keys at all).
std::filesystem::path write_hour_ticks(const std::filesystem::path& path, const std::string& symbol,
                                       const std::vector<core::UtcTimeNs>& hours,
                                       const std::optional<std::string>& backend);

class FakeRezirDownloader final : public dukascopy::IRezirDownloader {
public:
    enum class Mode { PUBLISH, RETURN_WITHOUT_PUBLISHING, FAIL };

    FakeRezirDownloader(std::filesystem::path tick_folder, std::filesystem::path candle_folder)
        : tick_folder_(std::move(tick_folder)), candle_folder_(std::move(candle_folder)) {}

    Mode mode = Mode::PUBLISH;
    //! Hours it has ticks for; absent: every hour asked for.
    std::optional<std::set<core::UtcTimeNs>> hours_with_data;
    //! Called first in every download (a test cancels its token here).
    std::function<void()> on_download;
    //! The ranges it was asked for, in call order.
    std::vector<std::pair<core::UtcTimeNs, core::UtcTimeNs>> calls;

    core::CandleSeries download(const std::string& symbol, const std::string& timeframe,
                                core::UtcTimeNs start_datetime, core::UtcTimeNs end_datetime, bool zoned,
                                const dukascopy::ProgressCallback& progress_callback = {},
                                const core::CancellationToken* cancellation_token = nullptr) override;

    [[nodiscard]] std::string last_run_status() const override { return status_; }
    [[nodiscard]] std::optional<std::filesystem::path> last_tick_path() const override { return tick_path_; }
    [[nodiscard]] std::optional<std::filesystem::path> last_tick_csv_path() const override { return std::nullopt; }
    [[nodiscard]] std::optional<std::filesystem::path> last_candle_path() const override { return std::nullopt; }
    [[nodiscard]] std::optional<std::filesystem::path> last_binary_path() const override { return tick_path_; }
    [[nodiscard]] const std::filesystem::path& tick_folder() const noexcept override { return tick_folder_; }
    [[nodiscard]] const std::filesystem::path& candle_folder() const noexcept override { return candle_folder_; }
    [[nodiscard]] core::Json last_benchmark_summary() const override { return summary_; }
    [[nodiscard]] std::vector<core::Json> last_provider_request_metrics() const override { return requests_; }

private:
    std::filesystem::path tick_folder_;
    std::filesystem::path candle_folder_;
    std::string status_ = "IDLE";
    std::optional<std::filesystem::path> tick_path_;
    core::Json summary_ = core::Json::object();
    std::vector<core::Json> requests_;
};

}  // namespace tav::providers::testing
