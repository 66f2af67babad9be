// providers/dukascopy_provider/DukascopyHistoricalDataProvider.cpp
#include "providers/dukascopy_provider/DukascopyHistoricalDataProvider.hpp"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <utility>

#include "core/AsciiText.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "instruments/CanonicalSymbol.hpp"
#include "instruments/dukascopy_instrument_config.hpp"
#include "providers/dukascopy_downloader/HourFileFormat.hpp"
#include "providers/dukascopy_downloader/TickFinalization.hpp"
#include "storage/OVTBinaryReader.hpp"
#include "providers/dukascopy_provider/DukascopyProviderHelpers.hpp"
#include "providers/provider_runtime/ProviderRuntimeError.hpp"
#include "core/EnumText.hpp"
#include "storage/DataRepository.hpp"
#include "storage/RecordSchema.hpp"
#include "storage/UniversalDataset.hpp"

namespace tav::providers::dukascopy {

namespace {

using namespace std::chrono;

constexpr std::string_view CANCELLED_MESSAGE = "Dukascopy download cancelled.";
constexpr std::string_view REFRESH_FAILED_MESSAGE = "Refresh failed; using the last available provider catalog.";
const std::vector<std::string> TIMEFRAMES{"tick", "M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1", "MN1"};

storage::RecordTimestamp now_utc() {
    return storage::RecordTimestamp::aware(time_point_cast<microseconds>(system_clock::now()));
}

std::string unavailable_message(const std::string& symbol) {
    return symbol +
           " is not currently available from Dukascopy. Refresh the Dukascopy instrument list or choose another "
           "available symbol/provider.";
}

std::string entry_text(const core::Json& entry, const char* key) {
    const core::Json* value = entry.is_object() ? core::find_key(entry, key) : nullptr;
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

//! A number as Python's str() writes it; empty when absent.
std::string value_text(const core::Json& entry, const char* key) {
    const core::Json* value = entry.is_object() ? core::find_key(entry, key) : nullptr;
    if (value == nullptr || value->is_null()) {
        return {};
    }
    return value->is_string() ? value->get<std::string>() : core::dump_json(*value);
}

core::Json paths_json(const data_providers::ProviderOutputPaths& paths) {
    core::Json out = core::Json::object();
    for (const auto& [kind, path] : paths) {
        out[kind] = path ? path->string() : std::string();
    }
    return out;
}

data_providers::ProviderOutputPaths cleaned_paths(const data_providers::ProviderOutputPaths& given) {
    data_providers::ProviderOutputPaths paths;
    for (const char* kind : {"ticks", "tick_csv", "candles", "binary"}) {
        paths[kind] = std::nullopt;
    }
    for (const auto& [kind, path] : given) {
        paths[kind] = path && !path->empty() ? path : std::nullopt;
    }
    return paths;
}

std::optional<std::filesystem::path> path_of(const data_providers::ProviderOutputPaths& paths, const char* kind) {
    const auto it = paths.find(kind);
    return it != paths.end() ? it->second : std::nullopt;
}

core::Json missing_ranges(const DukascopyWindowManager& manager) {
    core::Json ranges = core::Json::array();
    if (const auto plan = manager.last_download_plan()) {
        for (const storage::CoverageRange& range : plan->missing) {
            ranges.push_back(range.to_dict());
        }
    }
    return ranges;
}

std::string upper_status(const std::string& status) {
    const std::string upper = core::ascii_upper(core::trim_ascii(status));
    return upper.empty() ? "SUCCESS" : upper;
}

bool wants_private_staging(const storage::HistoricalDataRequest& request) {
    const auto it = request.options().find("internal_fxcp_source");
    return request.destination() && it != request.options().end() && it->second.is_boolean() &&
           it->second.get<bool>();
}


//! The candles of [start, end] built from the ticks `tick_file` holds there;
//! nothing when the file is absent, unreadable or holds no tick in the range.
std::optional<core::CandleSeries> dukascopy_candles_from_held_ticks(const std::optional<std::filesystem::path>& tick_file,
                                                                    storage::RecordTimestamp start,
                                                                    storage::RecordTimestamp end,
                                                                    std::string_view timeframe) {
    std::error_code error;
    if (!tick_file || tick_file->extension() != ".vaza" || !std::filesystem::is_regular_file(*tick_file, error)) {
        return std::nullopt;
    }
    const auto first = core::UtcTimeNs{nanoseconds{start.epoch_us() * 1000}};
    const auto last = core::UtcTimeNs{nanoseconds{end.epoch_us() * 1000 + 999}};
    HourTickTable table;
    try {
        storage::OVTBinaryReader reader(*tick_file);
        reader.open();
        const storage::VAZATickFrame all = reader.read_ticks();
        auto& into = table.frame;
        const bool volumes = all.volume.has_value();
        const bool sides = all.bid_volume.has_value() && all.ask_volume.has_value();
        if (volumes) into.volume.emplace();
        if (sides) {
            into.bid_volume.emplace();
            into.ask_volume.emplace();
        }
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all.time[i] < first || all.time[i] > last) {
                continue;
            }
            into.time.push_back(all.time[i]);
            into.bid.push_back(all.bid[i]);
            into.ask.push_back(all.ask[i]);
            table.mid.push_back((all.bid[i] + all.ask[i]) / 2.0);
            if (volumes) into.volume->push_back((*all.volume)[i]);
            if (sides) {
                into.bid_volume->push_back((*all.bid_volume)[i]);
                into.ask_volume->push_back((*all.ask_volume)[i]);
            }
        }
    } catch (const core::Error&) {
        return std::nullopt;
    }
    if (table.empty()) {
        return std::nullopt;
    }
    return resample_ticks(table, timeframe);
}

}  // namespace

ProviderDescriptor dukascopy_descriptor() {
    using C = ProviderCapability;
    return ProviderDescriptor{
        .provider_id = std::string(DUKASCOPY_PROVIDER_ID),
        .display_name = "Dukascopy",
        .kind = ProviderKind::HISTORICAL_DOWNLOAD,
        .version = "1.0",
        .capabilities = {.supported = {C::HISTORICAL_DOWNLOAD, C::INCREMENTAL_DOWNLOAD, C::TIME_WINDOW_PAGINATION,
                                       C::TICK_DATA, C::OHLC, C::OHLCV, C::REST, C::COMPRESSED_DATA,
                                       C::REPLAY_ALLOWED},
                         .metadata = {{"request_delay_seconds", 0.0},
                                      {"request_weight", 1},
                                      {"max_parallel_requests", 1},
                                      {"sequential_required", true},
                                      {"pagination_strategy", "time_window"},
                                      {"backend", "BI5"}}},
        .supported_markets = {core::MarketId::FOREX},
        .supported_exchanges = {core::ExchangeId::FOREX_VIRTUAL, core::ExchangeId::DUKASCOPY_CFD},
        .supported_instrument_types = {core::InstrumentType::CURRENCY_PAIR, core::InstrumentType::INDEX,
                                       core::InstrumentType::COMMODITY},
        .supported_data_types = {storage::UniversalRecordType::TICK, storage::UniversalRecordType::OHLC,
                                 storage::UniversalRecordType::OHLCV},
        .supported_timeframes = TIMEFRAMES,
        .status = ProviderStatus::AVAILABLE,
        .authentication_type = AuthenticationType::PUBLIC,
        .metadata = {{"symbol_count", instruments::dukascopy_instrument_config().size()},
                     {"reuse", "DataSourceManager.download_missing_history"}},
    };
}

DukascopyHistoricalDataProvider::DukascopyHistoricalDataProvider(DukascopyProviderOptions options)
    : options_(std::move(options)),
      descriptor_(dukascopy_descriptor()),
      credential_spec_{.authentication_type = AuthenticationType::PUBLIC} {
    const std::filesystem::path cache_folder =
        options_.data_folder ? *options_.data_folder
                             : options_.user_data.value_or(storage::UserDataManager()).get_config_directory();
    catalog_ = std::make_shared<DukascopyForexCatalog>(cache_folder / std::string(DUKASCOPY_FOREX_CATALOG_FILE),
                                                       options_.catalog_fetcher, options_.instrument_list);
    if (options_.manager_factory) {
        factory_ = options_.manager_factory;
    } else {
        DataSourceManagerOptions base;
        base.user_data = options_.user_data;
        factory_ = data_source_window_manager_factory(std::move(base));
    }
    registry_.store(options_.symbol_registry ? options_.symbol_registry : registry_from_catalog());
}

std::shared_ptr<const instruments::SymbolRegistry> DukascopyHistoricalDataProvider::registry_from_catalog() const {
    core::Json config = catalog_->generic_forex_config();
    for (const auto& [code, entry] : instruments::dukascopy_instrument_config().items()) {
        config[code] = entry;
    }
    return std::make_shared<const instruments::SymbolRegistry>(instruments::SymbolRegistry::from_dukascopy_config(config));
}

// --- lifecycle ---

void DukascopyHistoricalDataProvider::initialize(const ProviderLifecycleContext& /*context*/) {
    {
        std::lock_guard lock(stats_mutex_);
        state_ = ProviderLifecycleState::CONFIGURED;
        stats_ = DukascopyExecutionStats{.started_at = now_utc()};
    }
    std::lock_guard lock(entries_mutex_);
    refresh_entries_.clear();
}
void DukascopyHistoricalDataProvider::set_state(ProviderLifecycleStateValue state) {
    std::lock_guard lock(stats_mutex_);
    state_ = state;
}
ProviderLifecycleStateValue DukascopyHistoricalDataProvider::lifecycle_state() const {
    std::lock_guard lock(stats_mutex_);
    return state_;
}
DukascopyExecutionStats DukascopyHistoricalDataProvider::statistics() const {
    std::lock_guard lock(stats_mutex_);
    return stats_;
}
void DukascopyHistoricalDataProvider::configure(const ProviderLifecycleContext& /*context*/) {
    set_state(ProviderLifecycleState::CONFIGURED);
}
void DukascopyHistoricalDataProvider::connect(const ProviderLifecycleContext& /*context*/) {
    set_state(ProviderLifecycleState::CONNECTED);
}
void DukascopyHistoricalDataProvider::authenticate(const ProviderCredential* /*credential*/,
                                                   const ProviderLifecycleContext& /*context*/) {
    set_state(ProviderLifecycleState::AUTHENTICATED);
}
void DukascopyHistoricalDataProvider::disconnect() { set_state(ProviderLifecycleState::DISCONNECTED); }
void DukascopyHistoricalDataProvider::dispose() { set_state(ProviderLifecycleState::COMPLETED); }

// --- instrument master ---

DukascopyCatalogSnapshot DukascopyHistoricalDataProvider::refresh_catalog(bool force) {
    const bool succeeded = force ? catalog_->refresh() : true;
    registry_.store(registry_from_catalog());
    const core::Json status = catalog_->status();
    core::Json entry{{"kind", std::string(DUKASCOPY_REFRESH_DIAGNOSTIC)},
                     {"success", succeeded},
                     {"message", succeeded ? std::string() : std::string(REFRESH_FAILED_MESSAGE)}};
    for (const auto& [key, value] : status.items()) {
        entry[key] = value;
    }
    {
        std::lock_guard lock(entries_mutex_);
        refresh_entries_.push_back(std::move(entry));
    }
    DukascopyCatalogSnapshot snapshot{.records = catalog_->symbols(), .metadata = status};
    snapshot.metadata["refresh_succeeded"] = succeeded;
    return snapshot;
}

core::Json DukascopyHistoricalDataProvider::refresh_instrument_master(bool force) {
    DukascopyCatalogSnapshot snapshot = refresh_catalog(force);
    const auto count = snapshot.records.size();
    return core::Json{{"records", std::move(snapshot.records)},
                      {"record_count", count},
                      {"metadata", std::move(snapshot.metadata)}};
}

storage::MetadataMap DukascopyHistoricalDataProvider::instrument_master_status() const {
    const core::Json status = catalog_->status();
    const auto state = catalog_->state();
    storage::MetadataMap out;
    for (const auto& [key, value] : status.items()) {
        out[key] = value;
    }
    out["state"] = state->refreshed_at.empty() ? "cached" : "ready";
    out["record_count"] = state->symbols.size();
    out["last_updated"] = state->refreshed_at;
    out["using_cached_data"] = state->refreshed_at.empty();
    return out;
}

// --- symbols ---

std::string DukascopyHistoricalDataProvider::translate_symbol(std::string_view symbol) const {
    const std::string normalized = instruments::normalize_symbol_id(symbol);
    const std::string mapped = normalize_symbol(normalized);
    if (catalog_->state()->symbols.contains(mapped)) {
        return mapped;
    }
    const core::Json& table = instruments::dukascopy_instrument_config();
    if (const core::Json* entry = core::find_key(table, mapped);
        entry != nullptr && entry_text(*entry, "asset_class") != "forex") {
        return mapped;
    }
    for (const auto& [code, entry] : table.items()) {
        if (entry_text(entry, "asset_class") != "forex" &&
            instruments::normalize_symbol_id(entry_text(entry, "display_name")) == normalized) {
            return code;
        }
    }
    throw ProviderFailure<core::ValueError>(unavailable_message(normalized),
                                            FailureProperties{.category = std::string(SYMBOL_UNAVAILABLE_CATEGORY)});
}

ProviderSymbol DukascopyHistoricalDataProvider::provider_symbol(const instruments::CanonicalSymbol& symbol) const {
    const std::string code = translate_symbol(symbol.symbol_id);
    core::Json config =
        catalog_->state()->symbols.contains(code) ? generic_forex_entry(code) : core::Json::object();
    if (const core::Json* entry = core::find_key(instruments::dukascopy_instrument_config(), code)) {
        for (const auto& [key, value] : entry->items()) {
            config[key] = value;
        }
    }
    const std::string display = entry_text(config, "display_name");
    return ProviderSymbol{.provider_id = std::string(DUKASCOPY_PROVIDER_ID),
                          .provider_symbol = code,
                          .canonical_symbol_id = symbol.symbol_id,
                          .exchange_id = symbol.exchange_id(),
                          .market_id = symbol.market_id(),
                          .instrument_type = symbol.instrument_type(),
                          .currency = symbol.currency(),
                          .display_name = display.empty() ? symbol.display_name() : display,
                          .aliases = {display, symbol.symbol_id},
                          .metadata = {{"pip_size", value_text(config, "pip_size")},
                                       {"asset_class", value_text(config, "asset_class")}}};
}

std::vector<ProviderSymbolSearchResult> DukascopyHistoricalDataProvider::search_symbols(
    const ProviderSymbolSearchRequest& request) {
    const auto registry = registry_.load();
    instruments::SymbolQuery query(request.query);
    query.market_id = request.market_id;
    query.exchange_id = request.exchange_id;
    query.instrument_type = request.instrument_type;
    query.currency = request.currency;
    query.provider_id = std::string(DUKASCOPY_PROVIDER_ID);
    const std::size_t limit = request.limit <= 0 ? 50 : static_cast<std::size_t>(request.limit);
    std::vector<ProviderSymbolSearchResult> results;
    for (const instruments::SymbolRef& found : registry->search(query)) {
        if (results.size() >= limit) {
            break;
        }
        results.push_back(ProviderSymbolSearchResult{
            .provider_symbol = provider_symbol(*found), .canonical_symbol = *found, .confidence = 1.0});
    }
    return results;
}

ProviderSymbolResolution DukascopyHistoricalDataProvider::resolve_symbol(const instruments::CanonicalSymbol& symbol) {
    ProviderSymbolResolution resolution{.provider_id = std::string(DUKASCOPY_PROVIDER_ID),
                                        .canonical_symbol_id = symbol.symbol_id};
    try {
        resolution.provider_symbol = provider_symbol(symbol);
        resolution.resolved = true;
    } catch (const core::ValueError&) {
        resolution.errors.push_back(unavailable_message(symbol.symbol_id));
    }
    return resolution;
}

HistoricalDataPlan DukascopyHistoricalDataProvider::plan_historical_data(const storage::HistoricalDataRequest& request) {
    HistoricalDataPlan plan{.request = request};
    plan.windows.push_back(HistoricalDataPlanWindow{.start_datetime = request.start_datetime(),
                                                    .end_datetime = request.end_datetime(),
                                                    .window_id = "dukascopy-window-0001",
                                                    .sequence = 1});
    plan.expected_requests = 1;
    plan.metadata = {{"provider", std::string(DUKASCOPY_PROVIDER_ID)}, {"planner", "provider_default"}};
    return plan;
}

// --- downloads ---

std::unique_ptr<DukascopyWindowManager> DukascopyHistoricalDataProvider::manager_for(
    const storage::HistoricalDataRequest& request) {
    std::optional<std::filesystem::path> folder;
    if (wants_private_staging(request)) {
        // Conversion sources stay out of the library whatever folder this provider serves.
        folder = request.destination()->parent_path();
    } else if (options_.data_folder) {
        folder = options_.data_folder;
    } else if (request.destination()) {
        folder = request.destination()->parent_path();
    }
    auto manager = factory_(options_.preferred_backend, folder);
    if (wants_private_staging(request) && manager->tick_folder() != *folder / "Tick") {
        throw ProviderRuntimeError("Dukascopy conversion staging could not be bound beside its destination.");
    }
    return manager;
}

storage::UniversalDataset DukascopyHistoricalDataProvider::dataset_from_tables(
    const std::vector<core::CandleSeries>& tables, const storage::HistoricalDataRequest& request,
    const std::string& code) const {
    const std::optional<core::CandleSeries> table = concat_non_empty(tables);
    const auto type = request.data_type().member();
    if (!type || *type == storage::UniversalRecordType::UNKNOWN) {
        throw core::ValueError("'" + std::string(request.data_type().text()) + "' is not a valid UniversalRecordType");
    }
    const bool ticks = *type == storage::UniversalRecordType::TICK;
    storage::DatasetMetadata metadata(request.market_id(), request.exchange_id(), request.canonical_symbol_id(),
                                      std::string(DUKASCOPY_PROVIDER_ID), "UTC",
                                      ticks ? "Tick" : std::string(core::trim_ascii(request.timeframe())),
                                      ticks ? storage::RecordTypeValue(storage::UniversalRecordType::TICK)
                                            : request.data_type());
    metadata.source = storage::DatasetSourceInfo(std::string(DUKASCOPY_PROVIDER_ID), {}, {}, {}, std::nullopt,
                                                 {{"provider_symbol", code}});
    if (const auto known = registry_.load()->find(request.canonical_symbol_id())) {
        metadata.metadata["instrument_type"] = std::string(core::enum_text(known->instrument_type()));
        metadata.metadata["currency"] = known->currency();
        metadata.metadata["volume_precision"] = known->metadata.volume_precision;
        metadata.metadata["trading_calendar"] = known->metadata.trading_calendar;
        metadata.metadata["trading_session"] = known->metadata.trading_session;
    }
    // The precision the datafeed delivers, finer than the pip it is quoted in.
    metadata.metadata["tick_size"] = price_tick_size(code);
    metadata.metadata["price_precision"] = price_precision(code);
    metadata.metadata["volume_semantics"] = "derived_activity";
    metadata.metadata["volume_source_field"] = "bid_volume+ask_volume";
    metadata.metadata["volume_quality"] = "provider_declared";
    metadata.metadata["volume_note"] = "Dukascopy quote-volume activity; not centralized exchange-traded volume.";
    if (ticks || !table) {
        // Candle tables are all a job returns; its ticks reach the library
        // through the published tick file, not through the dataset.
        return storage::UniversalDataset(std::move(metadata), ticks ? storage::tick_schema() : storage::ohlcv_schema());
    }
    metadata.data_type = storage::UniversalRecordType::OHLCV;
    std::vector<storage::OHLCRecord> records;
    records.reserve(table->size());
    // Prices of five decimals and mids of six, as the downloader's own candle
    // file writes them: a mid made from held ticks is 1.085065, never 1.0850650000000002.
    const auto price = [](double value) {
        return std::isfinite(value) && std::fabs(value) < 1e9 ? std::round(value * 1e8) / 1e8 : value;
    };
    // Candle times carry a zone when the request's do, as the downloader's
    // candle file writes them, so rows published into that file meet its own.
    const bool zoned = request.start_datetime().is_aware();
    for (std::size_t index = 0; index < table->size(); ++index) {
        const core::CandleRow row = table->row(index);
        const auto time = zoned ? storage::RecordTimestamp::aware(row.time)
                                : storage::RecordTimestamp::naive(core::LocalTime{row.time.time_since_epoch()});
        records.emplace_back(time, price(row.open), price(row.high), price(row.low), price(row.close), row.volume);
    }
    return storage::UniversalDataset(std::move(metadata), storage::ohlcv_schema()).with_records(std::move(records));
}

DukascopyExecutionStats DukascopyHistoricalDataProvider::record_window(
    DukascopyWindowManager& manager, const data_providers::ProviderOutputPaths& paths, double seconds) {
    const DukascopySourceCounters counters = manager.source_counters();
    std::set<std::filesystem::path> distinct;
    for (const auto& [kind, path] : paths) {
        if (path) {
            distinct.insert(*path);
        }
    }
    std::int64_t bytes = 0;
    for (const auto& path : distinct) {
        bytes += path_size(path);
    }
    std::lock_guard lock(stats_mutex_);
    stats_.completed_at = now_utc();
    stats_.downloaded_windows += 1;
    if (!path_of(paths, "ticks") && !path_of(paths, "binary")) {
        stats_.skipped_windows += 1;
    }
    stats_.weekend_skips += counters.market_closed_skipped_hours;
    stats_.empty_responses += counters.expected_empty_closed_hours;
    stats_.retry_count += counters.retry_count;
    stats_.downloaded_bytes += bytes;
    stats_.duration_seconds += seconds;
    stats_.backend = counters.backend;
    stats_.paths = paths;
    return stats_;
}

HistoricalDataResult DukascopyHistoricalDataProvider::download_historical_data_window(
    const HistoricalDataPlan& plan, const HistoricalDataPlanWindow& window, const ProviderProgressCallback& progress,
    const ProviderCancellationToken& token) {
    const storage::HistoricalDataRequest request = request_for_window(plan.request, window);
    const auto started = steady_clock::now();
    if (token.is_cancelled()) {
        throw ProviderRuntimeCancelled(std::string(CANCELLED_MESSAGE));
    }
    // This call's own manager: a download running beside it keeps its own.
    const std::unique_ptr<DukascopyWindowManager> owned_manager = manager_for(request);
    DukascopyWindowManager& manager = *owned_manager;
    const std::string code = translate_symbol(request.provider_symbol().empty() ? request.canonical_symbol_id()
                                                                                : request.provider_symbol());
    const std::string timeframe = request.timeframe().empty() ? "M1" : request.timeframe();
    std::vector<core::CandleSeries> tables;
    // The bytes this window transferred, as its downloader reports them (the files it writes are larger).
    auto transferred = std::make_shared<std::atomic<std::int64_t>>(0);
    const ProgressCallback adapted = adapt_dukascopy_progress(progress);
    const ProgressCallback counting = [adapted, transferred](const ProgressPayload& record) {
        if (const core::Json* bytes = record.is_object() ? core::find_key(record, "downloaded_bytes") : nullptr;
            bytes != nullptr && bytes->is_number_integer()) {
            std::int64_t seen = transferred->load();
            const auto now = bytes->get<std::int64_t>();
            while (now > seen && !transferred->compare_exchange_weak(seen, now)) {
            }
        }
        if (adapted) {
            adapted(record);
        }
    };
    try {
        tables = manager.download_missing_history("Dukascopy", code, timeframe, window.start_datetime,
                                                  window.end_datetime, counting, &token);
    } catch (...) {
        rethrow_dukascopy_failure(std::current_exception());
    }
    if (token.is_cancelled()) {
        throw ProviderRuntimeCancelled(std::string(CANCELLED_MESSAGE));
    }
    const data_providers::ProviderOutputPaths paths = cleaned_paths(manager.last_download_paths());
    const auto type = request.data_type().member();
    std::optional<std::filesystem::path> candle_file;
    if (type && *type != storage::UniversalRecordType::TICK) {
        candle_file = manager.last_candle_file();
        // A candle download covers the whole range asked for: hours the
        // library already held as ticks count as much as those just fetched.
        std::optional<std::filesystem::path> held = path_of(paths, "ticks");
        if (!held) {
            held = path_of(paths, "binary");
        }
        if (auto whole = dukascopy_candles_from_held_ticks(held, window.start_datetime, window.end_datetime,
                                                           timeframe)) {
            tables = {std::move(*whole)};
        }
    }
    storage::UniversalDataset dataset = dataset_from_tables(tables, request, code);

    const std::string status = upper_status(manager.last_download_status());
    core::Json metrics = manager.last_job_metrics();
    if (!metrics.is_object()) {
        metrics = core::Json::object();
    }
    std::vector<std::string> errors;
    for (const std::string& error : manager.last_download_errors()) {
        errors.push_back(request.canonical_symbol_id() + " window " + window.window_id + ": " + error);
    }
    const DukascopyExecutionStats stats =
        record_window(manager, paths, duration<double>(steady_clock::now() - started).count());

    std::vector<core::Json> page_records;
    for (const auto& record : dataset.ohlc_records()) {
        core::Json values = core::Json::object();
        for (const auto& [key, value] : record.values()) {
            values[key] = value;
        }
        page_records.push_back(std::move(values));
    }
    std::optional<std::filesystem::path> written = path_of(paths, "ticks");
    if (!written) {
        written = path_of(paths, "binary");
    }
    if (!written) {
        written = path_of(paths, "candles");
    }
    const auto record_count = static_cast<std::int64_t>(dataset.record_count());
    HistoricalDataResult result{
        .request = request,
        .dataset = std::move(dataset),
        .pages = {HistoricalDataPage{.provider_id = std::string(DUKASCOPY_PROVIDER_ID),
                                     .request = request,
                                     .records = std::move(page_records),
                                     .page_number = window.sequence,
                                     .statistics = {{"window_id", window.window_id}, {"paths", paths_json(paths)}}}},
        .success = status == "PARTIAL" || status == "SUCCESS",
        .diagnostics = diagnostics(),
        .statistics = {.request_count = 1,
                       .page_count = 1,
                       .record_count = record_count,
                       .bytes_downloaded = transferred->load() > 0 ? transferred->load() : stats.downloaded_bytes,
                       .bytes_written = path_size(written),
                       .retry_count = stats.retry_count,
                       .started_at = stats.started_at,
                       .completed_at = now_utc()},
        .errors = std::move(errors),
        .metadata = {{"provider_symbol", code},
                     {"paths", paths_json(paths)},
                     {"backend", stats.backend},
                     {"acquisition_status", status},
                     {"acquisition_metrics", std::move(metrics)},
                     {"missing_ranges", missing_ranges(manager)}},
    };
    if (candle_file) {
        // The candles are published into the symbol's one candle file of the timeframe.
        result.metadata[std::string(PROVIDER_CANDLE_FILE_KEY)] = candle_file->string();
    }
    return result;
}

data_providers::DownloadProviderResult DukascopyHistoricalDataProvider::download_history(
    const data_providers::DownloadProviderRequest& request, const data_providers::ProgressCallback& progress,
    const core::CancellationToken* token) {
    std::optional<std::filesystem::path> folder;
    if (request.repository != nullptr) {
        folder = request.repository->storage_path();
    }
    const std::unique_ptr<DukascopyWindowManager> owned_manager = factory_(options_.preferred_backend, folder);
    DukascopyWindowManager& manager = *owned_manager;
    const std::string code = translate_symbol(request.symbol);
    data_providers::DownloadProviderResult result;
    try {
        result.frames = manager.download_missing_history("Dukascopy", code, request.timeframe, request.start_datetime,
                                                         request.end_datetime, progress, token);
    } catch (...) {
        rethrow_dukascopy_failure(std::current_exception());
    }
    result.paths = cleaned_paths(manager.last_download_paths());
    result.selected_path = path_of(result.paths, request.dataset_type == "tick" ? "ticks" : "candles");
    if (!result.selected_path) {
        result.selected_path = path_of(result.paths, "binary");
    }
    result.status = upper_status(manager.last_download_status());
    result.metrics = manager.last_job_metrics();
    if (!result.metrics.is_object()) {
        result.metrics = core::Json::object();
    }
    for (const core::Json& range : missing_ranges(manager)) {
        result.missing_ranges.push_back(range);
    }
    return result;
}

ProviderDiagnostics DukascopyHistoricalDataProvider::diagnostics() const {
    std::vector<ProviderDiagnostic> items;
    {
        std::lock_guard lock(entries_mutex_);
        for (const core::Json& entry : refresh_entries_) {
            storage::MetadataMap metadata;
            for (const auto& [key, value] : entry.items()) {
                metadata[key] = value;
            }
            const bool success = entry.value("success", false);
            items.push_back(ProviderDiagnostic{.code = std::string(DUKASCOPY_REFRESH_DIAGNOSTIC),
                                               .message = entry.value("message", std::string()),
                                               .severity = success ? DiagnosticSeverity::INFO
                                                                   : DiagnosticSeverity::WARNING,
                                               .metadata = std::move(metadata)});
        }
    }
    ProviderLifecycleStateValue state = ProviderLifecycleState::DISCONNECTED;
    DukascopyExecutionStats stats;
    {
        std::lock_guard lock(stats_mutex_);
        state = state_;
        stats = stats_;
    }
    return ProviderDiagnostics{
        .provider_id = std::string(DUKASCOPY_PROVIDER_ID),
        .lifecycle_state = state,
        .authentication = {.state = AuthenticationState::NOT_REQUIRED,
                           .message = "Dukascopy BI5 public historical data does not require credentials."},
        .rate_limit = {.metadata = {{"backend", stats.backend}}},
        .diagnostics = std::move(items),
        .version = "1.0",
        .checked_at = now_utc(),
        .metadata = {{"downloaded_windows", stats.downloaded_windows},
                     {"skipped_windows", stats.skipped_windows},
                     {"weekend_skips", stats.weekend_skips},
                     {"empty_responses", stats.empty_responses},
                     {"retry_count", stats.retry_count},
                     {"downloaded_bytes", stats.downloaded_bytes},
                     {"duration_seconds", stats.duration_seconds},
                     {"paths", paths_json(stats.paths)},
                     {"catalog", catalog_->status()}},
    };
}

std::shared_ptr<DukascopyHistoricalDataProvider> register_dukascopy_provider(ProviderRegistry& registry,
                                                                             DukascopyProviderOptions options) {
    auto provider = std::make_shared<DukascopyHistoricalDataProvider>(std::move(options));
    registry.register_provider(provider);
    return provider;
}

ProviderRegistry& default_dukascopy_provider_registry() {
    static ProviderRegistry registry = [] {
        ProviderRegistry made;
        register_dukascopy_provider(made);
        return made;
    }();
    return registry;
}

}  // namespace tav::providers::dukascopy
