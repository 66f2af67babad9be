// providers/dukascopy_provider/DukascopyWindowManager.cpp
#include "providers/dukascopy_provider/DukascopyWindowManager.hpp"

#include <utility>

namespace tav::providers::dukascopy {

namespace {

long long counter(const core::Json& summary, const char* key) {
    const core::Json* value = summary.is_object() ? core::find_key(summary, key) : nullptr;
    return value != nullptr && value->is_number() ? value->get<long long>() : 0;
}

}  // namespace

DataSourceWindowManager::DataSourceWindowManager(DataSourceManagerOptions options) : manager_(std::move(options)) {}

std::vector<core::CandleSeries> DataSourceWindowManager::download_missing_history(
    std::string_view source, std::string_view symbol, std::string_view timeframe,
    storage::RecordTimestamp start_datetime, storage::RecordTimestamp end_datetime,
    const ProgressCallback& progress_callback, const core::CancellationToken* cancellation_token) {
    return manager_.download_missing_history(source, symbol, timeframe, start_datetime, end_datetime,
                                             progress_callback, cancellation_token);
}

data_providers::ProviderOutputPaths DataSourceWindowManager::last_download_paths() const {
    return manager_.last_download_paths();
}
std::string DataSourceWindowManager::last_download_status() const { return manager_.last_download_status(); }
core::Json DataSourceWindowManager::last_job_metrics() const { return manager_.last_job_metrics(); }
std::optional<storage::DownloadPlan> DataSourceWindowManager::last_download_plan() const {
    return manager_.last_download_plan();
}
std::vector<std::string> DataSourceWindowManager::last_download_errors() const {
    return manager_.last_download_errors();
}

DukascopySourceCounters DataSourceWindowManager::source_counters() {
    DukascopyDownloadSource& source = manager_.download_source("Dukascopy");
    const core::Json summary = source.last_benchmark_summary();
    return DukascopySourceCounters{.backend = source.last_backend(),
                                   .market_closed_skipped_hours = counter(summary, "market_closed_skipped_hours"),
                                   .expected_empty_closed_hours = counter(summary, "expected_empty_closed_hours"),
                                   .retry_count = counter(summary, "retry_count")};
}

std::filesystem::path DataSourceWindowManager::tick_folder() {
    return manager_.tick_folder_for(manager_.download_source("Dukascopy"));
}

DukascopyManagerFactory data_source_window_manager_factory(DataSourceManagerOptions base) {
    return [base = std::move(base)](const std::optional<std::string>& preferred_backend,
                                    const std::optional<std::filesystem::path>& data_folder) {
        DataSourceManagerOptions options = base;
        if (data_folder) {
            options.data_folder = data_folder;
        }
        if (preferred_backend) {
            options.preferred_dukascopy_backend = preferred_backend;
        }
        return std::make_unique<DataSourceWindowManager>(std::move(options));
    };
}

}  // namespace tav::providers::dukascopy
