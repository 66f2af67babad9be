// providers/rezir_downloader/RezirDownloader.hpp
//
// The Rezir backend of Dukascopy tick downloads, and the default one. It keeps
// the datafeed downloader's whole pipeline (symbol and timeframe checks, the
// availability lag, the market-calendar filter, staging, finalisation into one
// tick file and one candle file, coverage and the run summary) and replaces
// how hours are acquired: each open hour is one request to the Rezir service,
// run on a small pool of worker threads with at most `worker_count` hours in
// flight, paced centrally and retried by the service client. A fetched hour
// reaches the pipeline as a checked canonical tick hour. Hours that end
// without ticks are gaps the next job can resume.
#pragma once

#include <any>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "providers/data_source_manager/IRezirDownloader.hpp"
#include "providers/data_source_manager/UnavailableRezirDownloader.hpp"
#include "providers/dukascopy_downloader/DukascopyDownloader.hpp"
#include "providers/rezir_downloader/RezirCanonicalTickHour.hpp"
#include "providers/rezir_downloader/RezirHttpSession.hpp"
#include "providers/rezir_downloader/RezirRequestControls.hpp"
#include "providers/rezir_downloader/RezirResponseDecoder.hpp"
#include "providers/rezir_downloader/RezirServices.hpp"
#include "providers/rezir_downloader/RezirTools.hpp"
#include "providers/rezir_downloader/RezirWorkerPool.hpp"

namespace tav::providers::rezir {

//! The Rezir service's base address. No address is built in: whoever installs
//! the downloader gives the configured one in its settings (tests give their own).
inline constexpr std::string_view REZIR_SERVER_URL = "";

//! How often the scheduler looks at finished hours and at cancellation.
inline constexpr std::chrono::milliseconds REZIR_POLL_INTERVAL{50};

struct RezirDownloaderSettings {
    //! Folders, time-out, worker count, CA file and clocks of the shared pipeline.
    dukascopy::DukascopyDownloaderSettings downloader;
    std::string base_url = std::string(REZIR_SERVER_URL);
    double requests_per_second = 4.0;
    RetryPolicy retry_policy;
};

//! Settings over the workspace's Data/Tick, Data/Candle and Logs folders.
[[nodiscard]] RezirDownloaderSettings workspace_rezir_settings(const storage::UserDataManager& user_data);

//! Rezir downloaders for the data source manager's download sources: each is
//! `settings` with its tick and candle folders set to <data folder>/Tick and
//! <data folder>/Candle. The composition root installs it with
//! `dukascopy::install_rezir_downloader_factory`.
[[nodiscard]] dukascopy::RezirDownloaderFactory rezir_downloader_factory(RezirDownloaderSettings settings);

class RezirDownloader : public dukascopy::DukascopyDownloader, public dukascopy::IRezirDownloader {
public:
    explicit RezirDownloader(RezirDownloaderSettings settings);
    ~RezirDownloader() override;

    //! The shared pipeline, with a progress percent that never falls within a run.
    core::CandleSeries download(const std::string& symbol, const std::string& timeframe,
                                core::UtcTimeNs start_datetime, core::UtcTimeNs end_datetime, bool zoned,
                                const dukascopy::ProgressCallback& progress_callback = {},
                                const core::CancellationToken* cancellation_token = nullptr) override;

    [[nodiscard]] std::string backend_name() const override { return "REZIR"; }
    //! Only the canonical hour this backend fetched for the result is accepted.
    [[nodiscard]] dukascopy::HourTickTable parse_hour(const std::string& symbol,
                                                      const dukascopy::SchedulerResult& result,
                                                      dukascopy::HourTickTable spare) override;
    //! The ticks of a canonical hour payload. Fails with ValueError "REZIR shared
    //! lifecycle received a non-canonical Tick hour." or "REZIR canonical
    //! Tick-hour identity is inconsistent.".
    [[nodiscard]] static dukascopy::HourTickTable parse_ticks(const std::string& symbol, core::UtcTime hour_start,
                                                              const std::any& payload);
    void log_benchmark_summary(long long downloaded_bytes, double csv_write_seconds,
                               double finalizing_seconds) override;
    void reset_benchmark() override;
    //! The hour scheduler of this backend; `planned_at` is not used.
    std::vector<dukascopy::SchedulerResult> download_hours_with_scheduler(
        const std::string& symbol, const std::vector<core::UtcTime>& hours, int total_hours, double planned_at,
        const dukascopy::ProgressCallback& progress_callback, long long expected_bytes,
        const core::CancellationToken* cancellation_token, const dukascopy::SchedulerResultConsumer& consume) override;

    //! Fetches one hour (on a worker thread): fails with RezirBackendUnavailable
    //! "REZIR acquisition cancelled before request admission." once `stop` is set.
    [[nodiscard]] RezirCanonicalTickHour fetch_hour(const std::string& symbol, core::UtcTime hour_start,
                                                    const core::CancellationToken* stop);
    //! Counts one request event (worker threads).
    void observe_request(const core::Json& event);

    //! Closes the Rezir session and the datafeed client.
    void close();

    // What a Dukascopy job reads after a run.
    [[nodiscard]] std::string last_run_status() const override { return DukascopyDownloader::last_run_status; }
    [[nodiscard]] std::optional<std::filesystem::path> last_tick_path() const override {
        return DukascopyDownloader::last_tick_path;
    }
    [[nodiscard]] std::optional<std::filesystem::path> last_tick_csv_path() const override {
        return DukascopyDownloader::last_tick_csv_path;
    }
    [[nodiscard]] std::optional<std::filesystem::path> last_candle_path() const override {
        return DukascopyDownloader::last_candle_path;
    }
    [[nodiscard]] std::optional<std::filesystem::path> last_binary_path() const override {
        return DukascopyDownloader::last_binary_path;
    }
    [[nodiscard]] const std::filesystem::path& tick_folder() const noexcept override {
        return DukascopyDownloader::tick_folder();
    }
    [[nodiscard]] const std::filesystem::path& candle_folder() const noexcept override {
        return DukascopyDownloader::candle_folder();
    }
    [[nodiscard]] core::Json last_benchmark_summary() const override {
        return DukascopyDownloader::last_benchmark_summary;
    }
    [[nodiscard]] std::vector<core::Json> last_provider_request_metrics() const override;

    [[nodiscard]] RezirHttpSession& session() noexcept { return session_; }
    [[nodiscard]] const RetryPolicy& retry_policy() const noexcept { return retry_policy_; }

private:
    RezirDownloaderSettings rezir_settings_;
    RezirHttpSession session_;
    MetadataCache metadata_cache_;
    ResponseDecoder decoder_;
    RetryPolicy retry_policy_;
    RateLimiter rate_limiter_;

public:
    InstrumentService instrument_service;
    TickService tick_service;
    CandleService candle_service;
    RezirCanonicalTickHourAdapter adapter;
    ChunkPlanner chunk_planner;
    HistoryService history_service;
    ValidationFramework validation_framework;
    BenchmarkFramework benchmark_framework;

private:
    [[nodiscard]] double run_ms() const;

    mutable std::mutex diagnostics_mutex_;
    std::vector<core::Json> request_metrics_;
    std::map<std::string, double> elapsed_by_path_;
    int in_flight_attempts_ = 0;
    int effective_concurrency_ = 0;
    double waiting_seconds_ = 0.0;
    //! The first-time marks already set in this run.
    std::set<std::string> first_marks_;
    std::chrono::steady_clock::time_point run_started_ = std::chrono::steady_clock::now();
    //! The canonical hours handed to the pipeline, by hour number, until parsed.
    std::map<int, RezirCanonicalTickHour> payloads_;
    std::mutex progress_mutex_;
    int progress_floor_ = 0;
    //! Declared last: destroyed first, so no worker outlives the state it uses.
    RezirWorkerPool pool_;
};

}  // namespace tav::providers::rezir
