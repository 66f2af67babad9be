// providers/data_source_manager/UnavailableRezirDownloader.hpp
//
// The Rezir slot of a download source while the program has no Rezir
// backend: every download fails with "The Rezir backend is not available
// yet.", which a job records like any other Rezir failure. The composition
// root installs a factory of real Rezir downloaders once there is one.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "providers/data_source_manager/IRezirDownloader.hpp"

namespace tav::providers::dukascopy {

class UnavailableRezirDownloader final : public IRezirDownloader {
public:
    UnavailableRezirDownloader(std::filesystem::path tick_folder, std::filesystem::path candle_folder)
        : tick_folder_(std::move(tick_folder)), candle_folder_(std::move(candle_folder)) {}

    //! Always core::RuntimeError "The Rezir backend is not available yet.".
    core::CandleSeries download(const std::string& symbol, const std::string& timeframe,
                                core::UtcTimeNs start_datetime, core::UtcTimeNs end_datetime, bool zoned,
                                const ProgressCallback& progress_callback = {},
                                const core::CancellationToken* cancellation_token = nullptr) override;

    [[nodiscard]] std::string last_run_status() const override { return "IDLE"; }
    [[nodiscard]] std::optional<std::filesystem::path> last_tick_path() const override { return std::nullopt; }
    [[nodiscard]] std::optional<std::filesystem::path> last_tick_csv_path() const override { return std::nullopt; }
    [[nodiscard]] std::optional<std::filesystem::path> last_candle_path() const override { return std::nullopt; }
    [[nodiscard]] std::optional<std::filesystem::path> last_binary_path() const override { return std::nullopt; }
    [[nodiscard]] const std::filesystem::path& tick_folder() const noexcept override { return tick_folder_; }
    [[nodiscard]] const std::filesystem::path& candle_folder() const noexcept override { return candle_folder_; }
    [[nodiscard]] core::Json last_benchmark_summary() const override { return core::Json::object(); }
    [[nodiscard]] std::vector<core::Json> last_provider_request_metrics() const override { return {}; }

private:
    std::filesystem::path tick_folder_;
    std::filesystem::path candle_folder_;
};

//! Builds the Rezir downloader of a download source over its data folder
//! (tick files in <data folder>/Tick, candles in <data folder>/Candle).
using RezirDownloaderFactory = std::function<std::unique_ptr<IRezirDownloader>(const std::filesystem::path& data_folder)>;

//! Sets the process-wide factory; an empty one restores the stand-in.
void install_rezir_downloader_factory(RezirDownloaderFactory factory);
//! The installed factory, else one that makes UnavailableRezirDownloader.
[[nodiscard]] RezirDownloaderFactory installed_rezir_downloader_factory();

}  // namespace tav::providers::dukascopy
