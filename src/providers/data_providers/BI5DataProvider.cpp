// providers/data_providers/BI5DataProvider.cpp
#include "providers/data_providers/BI5DataProvider.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "core/AsciiText.hpp"
#include "core/Errors.hpp"
#include "storage/DataRepository.hpp"
#include "storage/DatasetDiscovery.hpp"
#include "storage/TimeValue.hpp"

namespace tav::providers::data_providers {

namespace {

constexpr std::int64_t US_PER_HOUR = 3'600'000'000;

std::int64_t hour_number(storage::RecordTimestamp value) noexcept {
    // Floor division, so hours before 1970 count alike.
    const std::int64_t us = value.epoch_us();
    return us >= 0 ? us / US_PER_HOUR : -((-us + US_PER_HOUR - 1) / US_PER_HOUR);
}

std::int64_t at_least_one(double minutes) { return std::max<std::int64_t>(1, static_cast<std::int64_t>(minutes)); }

//! Minutes of the fixed per-hour rate: two minutes per day of hours.
std::int64_t flat_rate_minutes(std::int64_t hours) {
    return at_least_one(std::nearbyint(static_cast<double>(hours) / 24.0 * 2.0));
}

storage::TimeValue time_value(storage::RecordTimestamp value) {
    if (value.is_aware()) {
        return storage::TimeValue(value.utc());
    }
    return storage::TimeValue(value.wall_clock());
}

DataProviderMetadata dukascopy_metadata() {
    DataProviderMetadata metadata;
    metadata.provider_id = ProviderId::DUKASCOPY;
    metadata.display_name = "Dukascopy";
    metadata.description = "Existing BI5 historical Forex/CFD data provider.";
    metadata.website = "https://www.dukascopy.com";
    metadata.provider_type = ProviderType::HISTORICAL_DOWNLOAD;
    metadata.capabilities.supported = {ProviderCapability::HISTORICAL_DOWNLOAD, ProviderCapability::TICK_DATA,
                                       ProviderCapability::CANDLE_DATA, ProviderCapability::REPLAY_READY};
    metadata.supports_download = true;
    metadata.supported_markets = {core::MarketId::FOREX};
    metadata.supported_exchanges = {core::ExchangeId::FOREX_VIRTUAL, core::ExchangeId::DUKASCOPY_CFD};
    metadata.supported_instrument_types = {core::InstrumentType::CURRENCY_PAIR, core::InstrumentType::INDEX};
    metadata.supported_resolutions = {"tick", "M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1", "MN1"};
    metadata.metadata = {{"backend", "BI5"}};
    return metadata;
}

std::mutex& factory_mutex() {
    static std::mutex mutex;
    return mutex;
}

DukascopyOrchestratorFactory& installed_factory() {
    static DukascopyOrchestratorFactory factory;
    return factory;
}

}  // namespace

void install_dukascopy_orchestrator_factory(DukascopyOrchestratorFactory factory) {
    const std::lock_guard lock(factory_mutex());
    installed_factory() = std::move(factory);
}

DukascopyOrchestratorFactory installed_dukascopy_orchestrator_factory() {
    const std::lock_guard lock(factory_mutex());
    return installed_factory();
}

std::int64_t requested_hour_count(storage::RecordTimestamp start, storage::RecordTimestamp end) noexcept {
    const std::int64_t first = hour_number(start);
    const std::int64_t last = hour_number(end);
    return last < first ? 0 : last - first + 1;
}

BI5DataProvider::BI5DataProvider(std::string backend, DukascopyOrchestratorFactory factory)
    : backend_(std::move(backend)),
      rezir_(core::ascii_iequals(backend_, "REZIR")),
      factory_(std::move(factory)),
      metadata_(dukascopy_metadata()) {}

std::int64_t BI5DataProvider::estimate_download_bytes(storage::RecordTimestamp start,
                                                      storage::RecordTimestamp end) const {
    return requested_hour_count(start, end) * STORED_BYTES_PER_HOUR;
}

std::pair<std::int64_t, std::int64_t> BI5DataProvider::estimate_download_bytes_range(
    storage::RecordTimestamp start, storage::RecordTimestamp end) const {
    const std::int64_t hours = requested_hour_count(start, end);
    if (!rezir()) {
        return {hours * STORED_BYTES_PER_HOUR, hours * STORED_BYTES_PER_HOUR};
    }
    return {hours * REZIR_STORED_BYTES_PER_SELECTED_HOUR_RANGE.first,
            hours * REZIR_STORED_BYTES_PER_SELECTED_HOUR_RANGE.second};
}

std::pair<std::int64_t, std::int64_t> BI5DataProvider::estimate_download_minutes_range(
    storage::RecordTimestamp start, storage::RecordTimestamp end) const {
    const std::int64_t hours = requested_hour_count(start, end);
    if (!rezir()) {
        const std::int64_t minutes = flat_rate_minutes(hours);
        return {minutes, minutes};
    }
    const auto h = static_cast<double>(hours);
    return {at_least_one(std::floor(h * REZIR_SECONDS_PER_SELECTED_HOUR_RANGE.first / 60.0)),
            at_least_one(std::ceil(h * REZIR_SECONDS_PER_SELECTED_HOUR_RANGE.second / 60.0))};
}

std::int64_t BI5DataProvider::estimate_download_minutes(storage::RecordTimestamp start,
                                                        storage::RecordTimestamp end) const {
    if (!rezir()) {
        return flat_rate_minutes(requested_hour_count(start, end));
    }
    const auto [low, high] = estimate_download_minutes_range(start, end);
    return at_least_one(std::nearbyint(static_cast<double>(low + high) / 2.0));
}

std::optional<storage::DownloadPlan> BI5DataProvider::plan_download(const storage::DataRepository* repository,
                                                                    std::string_view symbol,
                                                                    storage::RecordTimestamp start,
                                                                    storage::RecordTimestamp end) const {
    if (repository == nullptr) {
        return std::nullopt;
    }
    try {
        const storage::DatasetCatalogue catalogue = storage::DatasetDiscovery(repository->tick_folder()).discover();
        return catalogue.plan_missing(symbol, time_value(start), time_value(end), "Dukascopy");
    } catch (const core::ValueError&) {
        return std::nullopt;
    } catch (const core::OsError&) {
        return std::nullopt;
    } catch (const std::filesystem::filesystem_error&) {
        return std::nullopt;
    }
}

DownloadProviderResult BI5DataProvider::download_history(const DownloadProviderRequest& request,
                                                         const ProgressCallback& progress_callback,
                                                         const core::CancellationToken* cancellation_token) {
    if (request.repository == nullptr) {
        throw core::ValueError("A download needs a market-data repository.");
    }
    DukascopyOrchestratorFactory factory = factory_ ? factory_ : installed_dukascopy_orchestrator_factory();
    if (!factory) {
        throw core::RuntimeError("Dukascopy downloads are not available: no download orchestration is installed.");
    }
    const std::unique_ptr<IDukascopyOrchestrator> orchestrator = factory(request.repository->storage_path(), backend_);
    std::vector<core::CandleSeries> frames =
        orchestrator->download_missing_history("Dukascopy", request.symbol, request.timeframe, request.start_datetime,
                                               request.end_datetime, progress_callback, cancellation_token);

    DownloadProviderResult result;
    for (const auto& [kind, path] : orchestrator->last_download_paths()) {
        result.paths[kind] = path && !path->empty() ? path : std::nullopt;
    }
    const auto wanted = result.paths.find(request.dataset_type == "tick" ? "ticks" : "candles");
    if (wanted != result.paths.end()) {
        result.selected_path = wanted->second;
    }
    result.frames = std::move(frames);
    const std::string status = orchestrator->last_download_status();
    result.status = status.empty() ? "SUCCESS" : status;
    result.metrics = orchestrator->last_job_metrics();
    if (!result.metrics.is_object()) {
        result.metrics = core::Json::object();
    }
    if (const auto plan = orchestrator->last_download_plan()) {
        for (const storage::CoverageRange& range : plan->missing) {
            result.missing_ranges.push_back(range.to_dict());
        }
    }
    return result;
}

}  // namespace tav::providers::data_providers
