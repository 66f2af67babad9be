// providers/data_source_manager/IRezirDownloader.hpp
//
// What a Dukascopy download job reads of the Rezir backend: one download call
// that publishes a tick container (metadata "backend" "REZIR", also in every
// entry of "backend_coverage_segments") and a candle CSV, and the outcome of
// that call kept for the caller. Its failures propagate out of `download`.
//
// A Rezir downloader built on `DukascopyDownloader` implements this beside
// its base: the signature of `download` is the base's, so one override serves
// both; the other members forward to the base's fields of the same names
// (`return DukascopyDownloader::last_run_status;`).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Cancellation.hpp"
#include "core/CandleSeries.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "providers/dukascopy_downloader/DownloadRecords.hpp"

namespace tav::providers::dukascopy {

class IRezirDownloader {
public:
    virtual ~IRezirDownloader() = default;

    //! Downloads [start, end] (UTC; `zoned` when the caller's times carried a
    //! zone) and returns the candles of the published candle file, or an
    //! empty table after cancellation.
    virtual core::CandleSeries download(const std::string& symbol, const std::string& timeframe,
                                        core::UtcTimeNs start_datetime, core::UtcTimeNs end_datetime, bool zoned,
                                        const ProgressCallback& progress_callback = {},
                                        const core::CancellationToken* cancellation_token = nullptr) = 0;

    //! "IDLE" before the first call, then "RUNNING", "SUCCESS", "PARTIAL", "FAILURE" or "CANCELLED".
    [[nodiscard]] virtual std::string last_run_status() const = 0;
    [[nodiscard]] virtual std::optional<std::filesystem::path> last_tick_path() const = 0;
    [[nodiscard]] virtual std::optional<std::filesystem::path> last_tick_csv_path() const = 0;
    [[nodiscard]] virtual std::optional<std::filesystem::path> last_candle_path() const = 0;
    [[nodiscard]] virtual std::optional<std::filesystem::path> last_binary_path() const = 0;

    //! Where the tick containers and candle CSVs are published.
    [[nodiscard]] virtual const std::filesystem::path& tick_folder() const noexcept = 0;
    [[nodiscard]] virtual const std::filesystem::path& candle_folder() const noexcept = 0;

    //! The last run's summary; its map "provider_neutral_metrics" carries the
    //! datafeed downloader's keys with "backend" "REZIR". An empty object
    //! before the first run.
    [[nodiscard]] virtual core::Json last_benchmark_summary() const = 0;
    //! The last run's request events, each with "backend" "REZIR" and
    //! "event" ("request_started" or a completion such as "request_completed").
    [[nodiscard]] virtual std::vector<core::Json> last_provider_request_metrics() const = 0;
};

}  // namespace tav::providers::dukascopy
