// providers/historical_data_manager/HistoricalDataManager.cpp
#include "providers/historical_data_manager/HistoricalDataManager.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <mutex>
#include <set>
#include <unordered_map>

#include "core/AsciiText.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "providers/historical_data_manager/DatasetEntryMapping.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"
#include "storage/DataRepository.hpp"
#include "storage/DatasetDiscovery.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace tav::providers {

namespace {

//! An envelope time of a tick file as a timestamp; nothing for an unreadable text.
std::optional<storage::RecordTimestamp> historical_data_manager_file_time(std::string_view text) {
    const auto parsed = core::parse_iso_datetime(core::trim_ascii(text));
    if (!parsed) {
        return std::nullopt;
    }
    return parsed->utc_offset ? storage::RecordTimestamp::aware(parsed->utc_us())
                              : storage::RecordTimestamp::naive(parsed->local_us());
}

double monotonic_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string thread_name() {
    char name[32] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) {
        return {};
    }
    return name;
}

//! Runs one publication stage, reporting its start and its completion payload.
class PublicationStages {
public:
    explicit PublicationStages(const PublicationProgressCallback& progress) : progress_(progress) {}

    template <typename Body>
    std::string run(std::string_view stage, std::string input, Body&& body) {
        if (progress_) {
            progress_(core::Json{{"stage", stage}, {"status", "started"}, {"percent", 99}});
        }
        const double start = monotonic_seconds();
        std::string output = body();
        const double end = monotonic_seconds();
        core::Json payload{{"stage", stage},
                           {"status", "completed"},
                           {"percent", 99},
                           {"start_monotonic_seconds", start},
                           {"end_monotonic_seconds", end},
                           {"thread", thread_name()},
                           {"input", input == "0" ? "" : input},
                           {"output", output == "0" ? "" : output},
                           {"duration_seconds", end - start}};
        if (progress_) {
            progress_(payload);
        }
        timings_.push_back(std::move(payload));
        return output;
    }

    [[nodiscard]] const core::Json& timings() const noexcept { return timings_; }

private:
    const PublicationProgressCallback& progress_;
    core::Json timings_ = core::Json::array();
};

const core::Json* find_in(const storage::MetadataMap& map, std::string_view key) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

std::int64_t integer_or(const core::Json* value, std::int64_t fallback) {
    return value != nullptr && value->is_number() ? value->get<std::int64_t>() : fallback;
}

std::optional<std::string> tick_entry(const core::Json& paths) {
    if (!paths.is_object()) {
        return std::nullopt;
    }
    for (const char* kind : {"ticks", "binary"}) {
        const core::Json* value = core::find_key(paths, kind);
        if (value != nullptr && value->is_string() && !value->get_ref<const std::string&>().empty()) {
            return value->get<std::string>();
        }
    }
    return std::nullopt;
}

std::int64_t suspected_gaps(const core::Json* windows) {
    std::int64_t gaps = 0;
    if (windows == nullptr || !windows->is_array()) {
        return 0;
    }
    for (const core::Json& window : *windows) {
        const core::Json* validation = window.is_object() ? core::find_key(window, "validation") : nullptr;
        const core::Json* value =
            validation != nullptr && validation->is_object() ? core::find_key(*validation, "suspected_gaps") : nullptr;
        gaps += value != nullptr && value->is_number() ? value->get<std::int64_t>() : 0;
    }
    return gaps;
}

}  // namespace

std::optional<std::filesystem::path> published_tick_path(const storage::MetadataMap& result_metadata) {
    std::optional<std::string> path;
    if (const core::Json* paths = find_in(result_metadata, "paths")) {
        path = tick_entry(*paths);
    }
    const core::Json* windows = find_in(result_metadata, "window_metadata");
    if (!path && windows != nullptr && windows->is_array()) {
        for (auto window = windows->rbegin(); window != windows->rend() && !path; ++window) {
            if (window->is_object()) {
                if (const core::Json* paths = core::find_key(*window, "paths")) {
                    path = tick_entry(*paths);
                }
            }
        }
    }
    if (!path) {
        return std::nullopt;
    }
    const std::filesystem::path container(*path);
    if (!core::ascii_iequals(container.extension().string(), ".vaza")) {
        throw core::ValueError("Tick publication path must reference an VAZA dataset.");
    }
    return container;
}

namespace {

//! The files a listed dataset is made of.
std::vector<std::string> dataset_files(const storage::MarketDatasetInfo& dataset) {
    return dataset.component_paths.empty() ? std::vector<std::string>{dataset.path} : dataset.component_paths;
}

//! The metadata file of one of a dataset's files: an empty object when it has
//! none, nothing when it cannot be read.
std::optional<core::Json> component_metadata(const storage::DataRepository& repository, const std::string& path) {
    std::error_code missing;
    const std::filesystem::path file = repository.metadata_path(path);
    if (!std::filesystem::is_regular_file(file, missing)) {
        return core::Json::object();
    }
    try {
        return core::read_json_file(file);
    } catch (const core::Error&) {
        return std::nullopt;
    }
}

//! The data lines of a candle CSV file (every line after the header that is
//! not blank); nothing when it cannot be read.
std::optional<std::int64_t> read_candle_file_lines(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::int64_t lines = 0;
    bool line_has_text = false;
    char buffer[1 << 16];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        for (std::size_t i = 0; i < read; ++i) {
            const char c = buffer[i];
            if (c == '\n') {
                lines += line_has_text ? 1 : 0;
                line_has_text = false;
            } else if (c != '\r' && c != ' ' && c != '\t') {
                line_has_text = true;
            }
        }
    }
    lines += line_has_text ? 1 : 0;
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return std::max<std::int64_t>(lines - 1, 0);  // the header line
}

//! The data lines of a candle CSV file, read again only when its size or
//! modification time changed: the catalogue is refreshed often.
std::optional<std::int64_t> candle_file_lines(const std::filesystem::path& path) {
    struct Entry {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified;
        std::optional<std::int64_t> lines;
    };
    static std::mutex mutex;
    static std::unordered_map<std::string, Entry> cache;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    const auto modified = error ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(path, error);
    if (error) {
        return read_candle_file_lines(path);
    }
    {
        const std::lock_guard lock(mutex);
        if (const auto it = cache.find(path.string());
            it != cache.end() && it->second.size == size && it->second.modified == modified) {
            return it->second.lines;
        }
    }
    const std::optional<std::int64_t> lines = read_candle_file_lines(path);
    const std::lock_guard lock(mutex);
    cache[path.string()] = Entry{size, modified, lines};
    return lines;
}

//! The records of a dataset as its files' metadata count them ("record_count",
//! written with every publication), summed over a merged dataset's files:
//! "tick_count" or "candle_count" of the entry, unless the tick container
//! already gave its own count. A candle file without a recorded count (one
//! copied into the library by hand) is counted by its lines.
void add_recorded_counts(HistoricalDatasetMetadata& entry, const storage::MarketDatasetInfo& dataset,
                         const std::vector<std::optional<core::Json>>& metadata_of) {
    const bool tick = core::ascii_lower(entry.data_type.text()) == "tick";
    const char* key = tick ? "tick_count" : "candle_count";
    // A merged dataset's container count is its latest file's alone: count every file.
    if (entry.metadata.contains(key) && dataset.component_paths.size() < 2) {
        return;
    }
    const std::vector<std::string> paths = dataset_files(dataset);
    std::int64_t total = 0;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        const std::string& path = paths[index];
        if (path.empty()) continue;
        // An unreadable metadata file records nothing.
        const core::Json metadata = metadata_of[index].value_or(core::Json::object());
        const auto found = metadata.is_object() ? metadata.find("record_count") : metadata.end();
        if (metadata.is_object() && found != metadata.end() && found->is_number_integer() &&
            found->get<std::int64_t>() > 0) {
            total += found->get<std::int64_t>();
        } else if (!tick && core::ascii_lower(std::filesystem::path(path).extension().string()) == ".csv") {
            total += candle_file_lines(path).value_or(0);
        } else if (tick && core::ascii_lower(std::filesystem::path(path).extension().string()) == ".vaza") {
            total += storage::inspect_vaza_replay_capability(path, dataset.symbol, dataset.provider).tick_count;
        }
    }
    if (total > 0) {
        entry.metadata.insert_or_assign(key, total);
    }
}

//! The gaps of a dataset: between the segments its candle file records (two
//! imports years apart merged into one file), or those its several files join
//! into (separate imports or downloads of one symbol and timeframe that the
//! library lists as one). The entry's coverage then names them, is partial and
//! counts the covered share, so Verify, Repair and the browser say what the
//! files hold rather than one range from the first day to the last.
void add_coverage_gaps(HistoricalDatasetMetadata& entry, const storage::MarketDatasetInfo& dataset) {
    const std::vector<storage::CoverageSegment> segments = dataset.held_segments();
    if (segments.size() < 2) {
        return;
    }
    // Gaps carry the zone awareness of the entry's own coverage (forex coverage is UTC).
    const bool aware = entry.coverage.start_datetime && entry.coverage.start_datetime->is_aware();
    std::int64_t missing_days = 0;
    for (std::size_t i = 1; i < segments.size(); ++i) {
        // The last day held and the first day held again are held; the days between are not.
        missing_days += (segments[i].first - segments[i - 1].last).count() - 1;
    }
    const double span_days = static_cast<double>((segments.back().last - segments.front().first).count()) + 1.0;
    entry.coverage.missing_ranges = coverage_gaps(segments, aware);
    entry.coverage.missing_days = missing_days;
    entry.coverage.health = CoverageHealth::PARTIAL;
    entry.coverage.coverage_percentage = 100.0 * (span_days - static_cast<double>(missing_days)) / span_days;
}

}  // namespace

std::optional<std::filesystem::path> provider_candle_file(const storage::MetadataMap& result_metadata) {
    const auto text = [](const core::Json* value) -> std::optional<std::filesystem::path> {
        if (value != nullptr && value->is_string() && !value->get<std::string>().empty()) {
            return std::filesystem::path(value->get<std::string>());
        }
        return std::nullopt;
    };
    if (auto path = text(find_in(result_metadata, PROVIDER_CANDLE_FILE_KEY))) {
        return path;
    }
    // A plan of several windows: the last window that names one.
    const core::Json* windows = find_in(result_metadata, "window_metadata");
    if (windows != nullptr && windows->is_array()) {
        for (auto window = windows->rbegin(); window != windows->rend(); ++window) {
            if (auto path = window->is_object() ? text(core::find_key(*window, PROVIDER_CANDLE_FILE_KEY))
                                                : std::nullopt) {
                return path;
            }
        }
    }
    return std::nullopt;
}

HistoricalDataManager::HistoricalDataManager(Collaborators collaborators)
    : catalog_(std::move(collaborators.catalog)),
      provider_registry_(collaborators.provider_registry ? std::move(collaborators.provider_registry)
                                                         : std::make_shared<ProviderRegistry>()),
      planner_(std::move(collaborators.planner)),
      repository_(collaborators.repository),
      conversion_pack_preparer_(std::move(collaborators.conversion_pack_preparer)),
      import_adapter_registry_(collaborators.import_adapter_registry
                                   ? std::move(collaborators.import_adapter_registry)
                                   : std::make_shared<const imports::ImportAdapterRegistry>(
                                         imports::default_import_adapter_registry())),
      import_profile_store_(std::move(collaborators.import_profile_store)),
      import_history_store_(std::move(collaborators.import_history_store)),
      import_session_factory_(std::move(collaborators.import_session_factory)) {
    if (!import_profile_store_ && repository_ != nullptr) {
        import_profile_store_.emplace(repository_->user_data_manager().get_config_directory() /
                                      imports::ImportProfileStore::FILE_NAME);
    }
    if (!import_history_store_ && repository_ != nullptr) {
        import_history_store_.emplace(repository_->user_data_manager().get_config_directory() /
                                      ImportHistoryStore::FILE_NAME);
    }
    if (import_profile_store_) {
        (void)import_profile_store_->remove_stale_temporaries();
    }
    if (import_history_store_) {
        (void)import_history_store_->remove_stale_temporaries();
        // A damaged history file starts an empty history; the next run replaces it.
        try {
            import_history_ = import_history_store_->load();
        } catch (const core::ValueError& failure) {
            core::get_logger("ovt.historical_data_manager")
                ->warn("Import history was not loaded path={} error={}", import_history_store_->path().string(),
                       failure.what());
        }
    }
    if (collaborators.import_profile_registry) {
        import_profile_registry_ = collaborators.import_profile_registry->snapshot();
        return;
    }
    // A damaged profile file must not keep the manager from starting: the
    // profiles start empty and the file stays as it is for the user to mend.
    imports::ImportProfileRegistry loaded;
    if (import_profile_store_) {
        try {
            loaded = import_profile_store_->load();
        } catch (const core::ValueError&) {
            loaded = imports::ImportProfileRegistry{};
        }
    }
    import_profile_registry_ = loaded.snapshot();
}

const HistoricalDatasetCatalog& HistoricalDataManager::refresh_catalog_from_repository() {
    if (repository_ == nullptr) {
        return catalog_;
    }
    std::vector<HistoricalDatasetMetadata> entries;
    for (const storage::MarketDatasetInfo& dataset : repository_->downloaded_datasets()) {
        HistoricalDatasetMetadata entry = from_repository_dataset(dataset);
        // Each file's metadata is read once, for its count.
        std::vector<std::optional<core::Json>> metadata_of;
        for (const std::string& path : dataset_files(dataset)) {
            metadata_of.push_back(path.empty() ? std::optional<core::Json>(core::Json::object())
                                               : component_metadata(*repository_, path));
        }
        add_recorded_counts(entry, dataset, metadata_of);
        add_coverage_gaps(entry, dataset);
        entries.push_back(std::move(entry));
    }
    replace_catalog(std::move(entries));
    return catalog_;
}

void HistoricalDataManager::replace_catalog(std::vector<HistoricalDatasetMetadata> entries) {
    HistoricalDatasetCatalog made(std::move(entries));
    std::lock_guard lock(catalog_mutex_);
    catalog_ = std::move(made);
}

bool HistoricalDataManager::catalog_holds(std::string_view dataset_id) const {
    std::lock_guard lock(catalog_mutex_);
    return catalog_.find(dataset_id) != nullptr;
}

const HistoricalDatasetCatalog& HistoricalDataManager::refresh_catalog_from_path(const std::filesystem::path& root) {
    return load_catalogue(storage::DatasetDiscovery(root).discover());
}

const HistoricalDatasetCatalog& HistoricalDataManager::load_catalogue(const storage::DatasetCatalogue& catalogue) {
    std::vector<HistoricalDatasetMetadata> entries;
    for (const storage::DatasetRecord& record : catalogue.records()) {
        entries.push_back(from_dataset_record(record));
    }
    replace_catalog(std::move(entries));
    return catalog_;
}

std::vector<std::string> HistoricalDataManager::managed_symbols() const {
    std::set<std::string> symbols;
    for (const HistoricalDatasetMetadata& entry : catalog_.all()) {
        if (!entry.symbol_id.empty()) {
            symbols.insert(entry.symbol_id);
        }
    }
    if (repository_ != nullptr) {
        for (std::string& symbol : repository_->symbols()) {
            symbols.insert(std::move(symbol));
        }
    }
    return {symbols.begin(), symbols.end()};
}

ProviderDescriptor HistoricalDataManager::provider_for_request(const storage::HistoricalDataRequest& request) const {
    return provider_registry_->get_descriptor(request.provider_id());
}

PlannedDownload HistoricalDataManager::plan_download(const storage::HistoricalDataRequest& request,
                                                     const std::optional<ProviderDescriptor>& provider,
                                                     const std::optional<ProviderCredentialMetadata>& credential,
                                                     std::string request_id) {
    const ProviderDescriptor descriptor = provider ? *provider : provider_for_request(request);
    PlannedDownload planned{planner_.plan(request, descriptor, credential), 0};
    if (!planned.plan.diagnostics.valid()) {
        return planned;
    }
    if (request_id.empty()) {
        request_id = stable_request_id("download", {request.provider_id(), request.canonical_symbol_id(),
                                                    iso_text(request.start_datetime()),
                                                    iso_text(request.end_datetime())});
    }
    const std::lock_guard lock(history_mutex_);
    DownloadRequestRecord record{std::move(request_id), planned.plan, DownloadLifecycleStatus::PLANNED,
                                 storage::RecordTimestamp::aware(
                                     std::chrono::floor<core::Microseconds>(std::chrono::system_clock::now())),
                                 {}, next_serial_++};
    planned.serial = record.serial;
    download_history_.push_back(std::move(record));
    return planned;
}

PlannedDownload HistoricalDataManager::plan_symbol_download(const SymbolDownload& download) {
    const std::string symbol = core::ascii_upper(core::trim_ascii(download.symbol));
    const storage::HistoricalDataRequest request(
        download.provider_id, symbol, download.provider_symbol.empty() ? symbol : download.provider_symbol,
        download.market_id, download.exchange_id, download.data_type, download.start_datetime, download.end_datetime,
        download.timeframe, download.destination, download.options);
    return plan_download(request, std::nullopt, download.credential);
}

void HistoricalDataManager::update_download_status(std::uint64_t serial,
                                                   const core::EnumOrText<DownloadLifecycleStatus>& status,
                                                   const storage::MetadataMap& metadata) {
    const DownloadLifecycleStatus member = core::parse_enum_strict<DownloadLifecycleStatus>(status.text());
    const std::lock_guard lock(history_mutex_);
    const auto found = std::find_if(download_history_.begin(), download_history_.end(),
                                    [serial](const DownloadRequestRecord& record) { return record.serial == serial; });
    if (found == download_history_.end()) {
        return;
    }
    DownloadRequestRecord updated = *found;
    updated.status = member;
    for (const auto& [key, value] : metadata) {
        updated.metadata.insert_or_assign(key, value);
    }
    *found = std::move(updated);
}

std::filesystem::path HistoricalDataManager::publish_download_result(
    const PlannedDownload& planned, const ProviderRuntimeExecutionResult& runtime_result,
    const core::CancellationToken* cancellation_token, const PublicationProgressCallback& progress_callback) {
    if (repository_ == nullptr) {
        throw core::ValueError("A repository is required to publish downloaded historical data.");
    }
    if (!runtime_result.dataset) {
        throw core::ValueError("Provider Runtime completed without a UniversalDataset.");
    }
    const HistoricalDataPlan& plan = planned.plan;
    const storage::HistoricalDataRequest& request = plan.request;
    const storage::UniversalDataset& dataset = *runtime_result.dataset;
    const storage::UniversalRecordType data_type =
        core::parse_enum_strict<storage::UniversalRecordType>(request.data_type().text());
    const storage::MetadataMap empty_metadata;
    const storage::MetadataMap& result_metadata = runtime_result.result ? runtime_result.result->metadata
                                                                        : empty_metadata;
    PublicationStages stages(progress_callback);
    std::filesystem::path published;
    std::int64_t record_count = 0;

    if (data_type == storage::UniversalRecordType::TICK) {
        const auto path = published_tick_path(result_metadata);
        if (!path) {
            throw core::ValueError("Provider Runtime completed without a published Tick VAZA path.");
        }
        published = *path;
        storage::VAZAPublicationSummary summary;
        stages.run("primary_verification", published.string(), [&] {
            summary = storage::validate_vaza_publication(published, request.canonical_symbol_id(),
                                                         request.provider_id());
            record_count = summary.actual_tick_count;
            return std::to_string(record_count);
        });
        stages.run("repository_registration", published.string(), [&] {
            // The coverage is what the file holds, never the range asked for: a
            // download that brought nothing leaves the file's dataset as it was.
            const auto held_start = historical_data_manager_file_time(summary.start_timestamp);
            const auto held_end = historical_data_manager_file_time(summary.end_timestamp);
            repository_->write_dataset_metadata("tick", published, request.canonical_symbol_id(), "Tick",
                                                held_start.value_or(request.start_datetime()),
                                                held_end.value_or(request.end_datetime()), request.provider_id(),
                                                &dataset, record_count);
            return std::string("metadata registered");
        });
    } else {
        record_count = static_cast<std::int64_t>(dataset.record_count());
        // A provider that keeps one candle file for the symbol and timeframe
        // has the candles merged into it, so the library lists one dataset.
        const auto kept = request.destination() ? std::nullopt : provider_candle_file(result_metadata);
        std::error_code same_error;
        const bool in_library =
            kept && std::filesystem::equivalent(kept->parent_path(), repository_->candle_folder(), same_error);
        const storage::HistoricalDataRequest target = in_library ? request.with_destination(*kept) : request;
        stages.run("repository_publication", std::to_string(record_count), [&] {
            published = repository_->publish_universal_dataset(dataset, target, cancellation_token);
            return published.string();
        });
    }

    std::optional<instruments::FxcpPreparationResult> conversion;
    stages.run("conversion_preparation", request.canonical_symbol_id(), [&] {
        conversion = prepare_download_conversion(plan, published, cancellation_token, progress_callback);
        return conversion ? conversion->status : std::string("not_applicable");
    });

    stages.run("provider_finalization", request.provider_id(), [&] {
        const auto provider = provider_registry_->get(request.provider_id());
        if (auto* completion = dynamic_cast<DownloadCompletionOperation*>(provider.get())) {
            completion->complete_historical_download(plan);
        }
        return std::string("complete");
    });

    const bool partial = runtime_result.status == ProviderRuntimeResultStatus::PARTIAL;
    const std::string outcome = partial ? "partial" : "completed";
    const HistoricalDataStatistics* statistics = runtime_result.result ? &runtime_result.result->statistics : nullptr;
    const auto dataset_count = static_cast<std::int64_t>(dataset.record_count());
    core::Json result_map = core::Json::object();
    for (const auto& [key, value] : result_metadata) {
        result_map[key] = value;
    }
    const core::Json* missing = find_in(result_metadata, "missing_ranges");
    const core::Json* acquisition = find_in(result_metadata, "acquisition_metrics");
    const auto error_list = [](const std::vector<std::string>& texts) {
        core::Json list = core::Json::array();
        for (const std::string& text : texts) {
            list.push_back(text);
        }
        return list;
    };
    storage::MetadataMap status_metadata{
        {"selected_path", published.string()},
        {"record_count", record_count},
        {"retry_count", statistics ? statistics->retry_count : 0},
        {"chunks_completed", statistics ? statistics->request_count : 0},
        {"chunks_total", plan.windows.empty() ? std::int64_t{1} : static_cast<std::int64_t>(plan.windows.size())},
        {"reauthentication_count",
         statistics ? integer_or(find_in(statistics->metadata, "reauthentication_count"), 0) : 0},
        {"candles_received", integer_or(find_in(result_metadata, "candles_received"), dataset_count)},
        {"candles_accepted", integer_or(find_in(result_metadata, "candles_accepted"), dataset_count)},
        {"duplicates_removed", integer_or(find_in(result_metadata, "duplicates_removed"), 0)},
        {"suspected_gaps", suspected_gaps(find_in(result_metadata, "window_metadata"))},
        {"statistics", std::move(result_map)},
        {"publication_result", outcome},
        {"authoritative_status", outcome},
        {"missing_ranges", missing != nullptr && missing->is_array() ? *missing : core::Json::array()},
        {"acquisition_metrics",
         acquisition != nullptr && acquisition->is_object() ? *acquisition : core::Json::object()},
        {"post_provider_stage_timings", stages.timings()},
        {"conversion_readiness", conversion ? conversion->status : std::string("not_applicable")},
        {"conversion_pack_acquisitions", conversion ? conversion->acquisitions : 0},
        {"conversion_required_errors", error_list(conversion ? conversion->errors : std::vector<std::string>{})},
        {"conversion_optional_errors",
         error_list(conversion ? conversion->optional_errors : std::vector<std::string>{})},
        {"finished_at", iso_text(storage::RecordTimestamp::aware(
                            std::chrono::floor<core::Microseconds>(std::chrono::system_clock::now())))},
    };
    update_download_status(planned.serial, partial ? DownloadLifecycleStatus::PARTIAL : DownloadLifecycleStatus::COMPLETED,
                           status_metadata);
    return published;
}

storage::MetadataMap HistoricalDataManager::download_checkpoint_status(const HistoricalDataPlan& plan) const {
    const auto provider = provider_registry_->get(plan.request.provider_id());
    const auto* store = dynamic_cast<const CheckpointStoreOperation*>(provider.get());
    if (store == nullptr) {
        return {};
    }
    const ProviderCheckpointStatus status = store->checkpoint_store().status(plan);
    return {{"resumable", status.resumable}, {"completed_windows", status.completed_windows}};
}

std::vector<DownloadRequestRecord> HistoricalDataManager::download_history() const {
    const std::lock_guard lock(history_mutex_);
    return download_history_;
}

}  // namespace tav::providers
