// providers/data_source_manager/DataSourceManager.cpp
#include "providers/data_source_manager/DataSourceManager.hpp"
#include "providers/data_source_manager/CandleFileFold.hpp"
#include "providers/data_source_manager/DukascopyDownloadSettings.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <utility>

#include <fmt/format.h>

#include "core/AsciiText.hpp"
#include "core/AtomicFile.hpp"
#include "core/CsvReader.hpp"
#include "core/FileNames.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "providers/dukascopy_downloader/DownloadRange.hpp"
#include "providers/dukascopy_downloader/HourFileFormat.hpp"
#include "providers/dukascopy_downloader/TickFinalization.hpp"
#include "providers/http/HttpErrors.hpp"
#include "storage/DatasetCatalogueStore.hpp"
#include "storage/DatasetDiscovery.hpp"
#include "storage/StorageSettings.hpp"
#include "storage/market_data_library.hpp"

namespace tav::providers::dukascopy {

namespace {

//! A tick download still writes the hour's candles beside the tick file: its
//! ticks come with M1 candles, the finest the datafeed's candles go.
std::string data_source_job_timeframe(std::string_view timeframe) {
    const std::string upper = core::ascii_upper(core::trim_ascii(timeframe));
    if (upper.empty() || upper == "TICK" || upper == "TICKS") {
        return "M1";
    }
    return std::string(timeframe);
}

using namespace std::chrono;
using storage::CoverageRange;
using storage::DownloadPlan;

constexpr core::Nanoseconds ONE_NS{1};
constexpr std::string_view NO_HOUR_FETCHED_TEXT = "No missing Dukascopy hour could be fetched; see Logs/dukascopy.log.";

std::string date_text(core::UtcTimeNs t) {
    return core::format_iso_date(floor<days>(t));
}

core::UtcTimeNs storage_timestamp(const storage::RecordTimestamp& value) { return core::to_utc_time_ns(value.utc()); }

//! The nanoseconds below a microsecond dropped.
core::UtcTimeNs to_download_datetime(core::UtcTimeNs t) { return floor<core::Microseconds>(t); }

//! A time with any minute, second or fraction moves up to the next whole hour.
core::UtcTimeNs to_download_start_datetime(core::UtcTimeNs t) {
    const auto hour = floor<hours>(t);
    return to_download_datetime(hour == t ? t : core::UtcTimeNs(hour + hours{1}));
}

std::vector<core::UtcTimeNs> plan_hours(const CoverageRange& range) { return hour_range(range.start(), range.end()); }

//! The hours of `range` the datafeed's calendar expects open, and how many it expects closed.
std::pair<std::vector<core::UtcTimeNs>, std::size_t> open_plan_hours(DatafeedInstruments& instruments,
                                                                     const std::string& symbol,
                                                                     const CoverageRange& range) {
    std::vector<core::UtcTime> listed;
    for (const auto hour : plan_hours(range)) {
        listed.push_back(core::to_utc_time(hour));
    }
    auto [open, closed] = instruments.filter_download_hours(symbol, listed);
    std::vector<core::UtcTimeNs> out;
    out.reserve(open.size());
    for (const auto hour : open) {
        out.push_back(core::to_utc_time_ns(hour));
    }
    return {std::move(out), closed.size()};
}

std::string failure_text(const std::exception& failure) {
    return std::string(http::failure_kind_name(failure)) + ": " + failure.what();
}

long long json_count(const core::Json& record, const char* key) {
    const auto it = record.find(key);
    if (it == record.end() || !it->is_number()) {
        return 0;
    }
    return it->is_number_integer() ? it->get<long long>() : static_cast<long long>(it->get<double>());
}

double json_seconds(const core::Json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
}

double rounded6(double value) { return std::round(value * 1e6) / 1e6; }

}  // namespace

// --- EarlierDateExtensionNotAvailable ---

EarlierDateExtensionNotAvailable::EarlierDateExtensionNotAvailable(core::UtcTimeNs existing, core::UtcTimeNs requested)
    : core::ValueError(fmt::format(
          "Earlier-Date Extension Not Available: this dataset currently begins on {}. Tavrello can add newer data, "
          "but cannot add data from before its current start date ({}).",
          date_text(existing), date_text(requested))),
      existing_start(existing), requested_start(requested) {}

// --- LocalCSVSource ---

LocalCSVTable LocalCSVSource::load(const std::filesystem::path& path) const {
    if (path.empty()) {
        throw core::ValueError("Choose a CSV file first.");
    }
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        throw core::FileNotFoundError("CSV file was not found: " + path.string());
    }
    const core::MappedFile file(path);
    core::CsvReader reader(file.text());
    LocalCSVTable table;
    if (reader.next()) {
        for (std::size_t i = 0; i < reader.size(); ++i) {
            table.columns.emplace_back(reader[i]);
        }
    }
    while (reader.next()) {
        std::vector<std::string> row;
        row.reserve(table.columns.size());
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            row.emplace_back(reader[i]);
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

// --- DukascopyDownloadSource ---

DukascopyDownloadSource::DukascopyDownloadSource(DukascopyBackend preferred_backend,
                                                 std::unique_ptr<DukascopyDownloader> legacy,
                                                 std::unique_ptr<IRezirDownloader> rezir)
    : preferred_(preferred_backend), legacy_(std::move(legacy)), rezir_(std::move(rezir)) {}

core::CandleSeries DukascopyDownloadSource::download(const std::string& symbol, const std::string& timeframe,
                                                     core::UtcTimeNs start, core::UtcTimeNs end, bool zoned,
                                                     const ProgressCallback& progress,
                                                     const core::CancellationToken* cancellation) {
    if (preferred_ == DukascopyBackend::REZIR) {
        return download_rezir(symbol, timeframe, start, end, zoned, progress, cancellation)
            .value_or(core::CandleSeries{});
    }
    return download_legacy(symbol, timeframe, start, end, zoned, progress, cancellation);
}

core::CandleSeries DukascopyDownloadSource::download_legacy(const std::string& symbol, const std::string& timeframe,
                                                            core::UtcTimeNs start, core::UtcTimeNs end, bool zoned,
                                                            const ProgressCallback& progress,
                                                            const core::CancellationToken* cancellation) {
    current_ = Current::LEGACY;
    last_backend_ = "LEGACY";
    return legacy_->download(symbol, timeframe, start, end, zoned, progress, cancellation);
}

std::optional<core::CandleSeries> DukascopyDownloadSource::download_rezir(
    const std::string& symbol, const std::string& timeframe, core::UtcTimeNs start, core::UtcTimeNs end, bool zoned,
    const ProgressCallback& progress, const core::CancellationToken* cancellation) {
    if (cancellation != nullptr && cancellation->is_cancelled()) {
        return std::nullopt;
    }
    current_ = Current::REZIR;
    last_backend_ = "REZIR";
    return rezir_->download(symbol, timeframe, start, end, zoned, progress, cancellation);
}

std::optional<std::filesystem::path> DukascopyDownloadSource::last_tick_path() const {
    return current_ == Current::LEGACY ? legacy_->last_tick_path : rezir_->last_tick_path();
}
std::optional<std::filesystem::path> DukascopyDownloadSource::last_tick_csv_path() const {
    return current_ == Current::LEGACY ? legacy_->last_tick_csv_path : rezir_->last_tick_csv_path();
}
std::optional<std::filesystem::path> DukascopyDownloadSource::last_candle_path() const {
    return current_ == Current::LEGACY ? legacy_->last_candle_path : rezir_->last_candle_path();
}
std::optional<std::filesystem::path> DukascopyDownloadSource::last_binary_path() const {
    return current_ == Current::LEGACY ? legacy_->last_binary_path : rezir_->last_binary_path();
}
std::string DukascopyDownloadSource::last_run_status() const {
    return current_ == Current::LEGACY ? legacy_->last_run_status : rezir_->last_run_status();
}
std::filesystem::path DukascopyDownloadSource::tick_folder() const {
    return current_ == Current::LEGACY ? legacy_->tick_folder() : rezir_->tick_folder();
}
core::Json DukascopyDownloadSource::last_benchmark_summary() const {
    return current_ == Current::LEGACY ? legacy_->last_benchmark_summary : rezir_->last_benchmark_summary();
}
std::vector<core::Json> DukascopyDownloadSource::last_provider_request_metrics() const {
    return current_ == Current::LEGACY ? std::vector<core::Json>{} : rezir_->last_provider_request_metrics();
}

// --- DataSourceManager ---

struct DataSourceManager::Job {
    Job(DukascopyDownloadSource& source_in, std::string source_name_in, std::string symbol_in,
        std::string timeframe_in, bool zoned_in, core::UtcTimeNs start_in, core::UtcTimeNs end_in,
        std::filesystem::path tick_folder_in, ProgressCallback progress_in, const core::CancellationToken* token_in)
        : source(source_in), source_name(std::move(source_name_in)), symbol(std::move(symbol_in)),
          timeframe(std::move(timeframe_in)), zoned(zoned_in), start(start_in), end(end_in),
          tick_folder(std::move(tick_folder_in)), progress(std::move(progress_in)), token(token_in) {}

    DukascopyDownloadSource& source;
    std::string source_name;
    std::string symbol;
    std::string timeframe;
    bool zoned = false;
    //! The requested range, its end clipped to the planning end.
    core::UtcTimeNs start;
    core::UtcTimeNs end;
    std::filesystem::path tick_folder;
    ProgressCallback progress;
    const core::CancellationToken* token = nullptr;
    std::map<std::string, int> calls{{"LEGACY", 0}, {"REZIR", 0}};
    std::vector<storage::DatasetRecord> preferred_records;
    std::vector<core::CandleSeries> results;
    //! A datafeed range that brought no tick at all; the job goes on with the next.
    std::exception_ptr no_tick_data;
    //! Why the datafeed stopped early (no connection, TLS, HTTP status, time-out): reported when the range stays open.
    std::string storm_cause;
    //! Why the datafeed's last terminal gaps failed (HTTP status, unreadable files, ...), for the partial report.
    std::string gap_cause;
    bool any_call_returned = false;

    [[nodiscard]] bool cancelled() const { return token != nullptr && token->is_cancelled(); }
    void emit(const core::Json& payload) const {
        if (progress) {
            progress(payload);
        }
    }
};

DataSourceManager::DataSourceManager(DataSourceManagerOptions options)
    : user_data_(options.user_data ? std::move(*options.user_data) : storage::UserDataManager()),
      health_(options.dukascopy_health_memory != nullptr ? *options.dukascopy_health_memory
                                                         : dukascopy_backend_health_memory()),
      locks_(options.symbol_locks != nullptr ? *options.symbol_locks : symbol_history_locks()),
      coordinator_(options.coordinator), tick_store_(std::make_unique<storage::TickStore>()) {
    data_folder_ = options.data_folder ? *options.data_folder
                                       : storage::StorageSettings(user_data_).ensure_valid_storage().first;
    const std::optional<std::string>& preference = options.preferred_dukascopy_backend;
    DukascopyBackend backend = DukascopyBackend::AUTO;
    if (preference && !core::trim_ascii(*preference).empty()) {
        backend = normalize_backend(preference);
    } else {
        // The environment, then the user's download settings, then the road that needs no setting.
        const storage::EnvironmentLookup environment =
            options.environment ? options.environment : storage::process_environment();
        backend = effective_dukascopy_backend(environment,
                                              load_dukascopy_download_settings(user_data_.get_config_directory()));
    }

    DukascopyDownloaderSettings settings = options.legacy_settings.value_or(DukascopyDownloaderSettings{});
    settings.tick_folder = data_folder_ / "Tick";
    settings.candle_folder = data_folder_ / "Candle";
    if (settings.logs_folder.empty()) {
        settings.logs_folder = user_data_.get_logs_directory();
    }
    if (settings.kept_hours_folder.empty()) {
        // Beside the resume plans: what an unfinished job fetched waits here for the next one.
        settings.kept_hours_folder = config_folder() / "download_resume" / "Dukascopy_hours";
    }
    if (settings.coordinator == nullptr) {
        settings.coordinator = coordinator_;
    }
    const RezirDownloaderFactory rezir =
        options.rezir_factory ? options.rezir_factory : installed_rezir_downloader_factory();
    download_sources_.emplace("Dukascopy", std::make_unique<DukascopyDownloadSource>(
                                               backend, std::make_unique<DukascopyDownloader>(std::move(settings)),
                                               rezir(data_folder_)));
    last_merge_cleanup_ = cleanup_abandoned_merge_temps(data_folder_ / "Tick").to_json();
}

DukascopyDownloadSource& DataSourceManager::download_source(std::string_view name) {
    const auto it = download_sources_.find(name);
    if (it == download_sources_.end()) {
        throw core::ValueError("Unsupported download source: " + std::string(name));
    }
    return *it->second;
}

std::filesystem::path DataSourceManager::config_folder() const {
    try {
        std::error_code error;
        const auto ours = std::filesystem::weakly_canonical(data_folder_, error);
        if (error) {
            return data_folder_ / "Config";
        }
        const auto workspace = std::filesystem::weakly_canonical(user_data_.get_data_directory(), error);
        if (!error && ours == workspace) {
            return user_data_.get_config_directory();
        }
    } catch (const std::exception&) {
        // An unreadable workspace path falls back to the data folder's own Config.
    }
    return data_folder_ / "Config";
}

std::filesystem::path DataSourceManager::tick_folder_for(DukascopyDownloadSource& source) const {
    auto folder = source.tick_folder();
    return folder.empty() ? data_folder_ / "Tick" : folder;
}

void DataSourceManager::check_arguments(std::string_view source, std::string_view symbol, core::UtcTimeNs start,
                                        core::UtcTimeNs end) const {
    if (download_sources_.find(source) == download_sources_.end()) {
        throw core::ValueError("Unsupported download source: " + std::string(source));
    }
    if (core::trim_ascii(symbol).empty()) {
        throw core::ValueError("Enter a symbol before downloading.");
    }
    if (!(end > start)) {
        throw core::ValueError("End date must be after start date.");
    }
}

core::UtcTimeNs DataSourceManager::effective_planning_end(DukascopyDownloadSource& source, core::UtcTimeNs start,
                                                          core::UtcTimeNs end) const {
    const core::UtcTimeNs clipped = source.legacy_downloader().effective_download_end_datetime(end);
    return clipped < start ? end : clipped;
}

DownloadPlan DataSourceManager::provider_required_plan(DukascopyDownloadSource& source, const std::string& symbol,
                                                       DownloadPlan plan) const {
    if (plan.missing.empty()) {
        return plan;
    }
    auto& instruments = source.legacy_downloader().instrument_registry();
    std::vector<CoverageRange> pieces;
    for (const auto& range : plan.missing) {
        for (const auto hour : open_plan_hours(instruments, symbol, range).first) {
            const auto piece_start = std::max(hour, range.start());
            const auto piece_end = std::min(hour + hours{1} - ONE_NS, range.end());
            if (piece_start <= piece_end) {
                pieces.emplace_back(piece_start, piece_end);
            }
        }
    }
    plan.missing = storage::merge_ranges(pieces);
    return plan;
}

DownloadPlan DataSourceManager::current_missing_plan(const Job& job, core::UtcTimeNs start, core::UtcTimeNs end) const {
    const auto catalogue = storage::DatasetDiscovery(job.tick_folder).discover();
    return provider_required_plan(job.source, job.symbol,
                                  catalogue.plan_missing(job.symbol, start, end, job.source_name));
}

std::optional<core::UtcTimeNs> DataSourceManager::first_open_missing_hour(DukascopyDownloadSource& source,
                                                                          const std::string& symbol,
                                                                          const DownloadPlan& plan) const {
    auto& instruments = source.legacy_downloader().instrument_registry();
    for (const auto& range : plan.missing) {
        const auto start = to_download_start_datetime(range.start());
        if (start > range.end()) {
            continue;
        }
        std::vector<core::UtcTime> listed;
        for (const auto hour : hour_range(start, range.end())) {
            listed.push_back(core::to_utc_time(hour));
        }
        const auto [open, closed] = instruments.filter_download_hours(symbol, listed);
        if (!open.empty()) {
            return core::to_utc_time_ns(open.front());
        }
    }
    return std::nullopt;
}

long long DataSourceManager::missing_required_hours(DukascopyDownloadSource& source, const std::string& symbol,
                                                    const DownloadPlan& plan) const {
    auto& instruments = source.legacy_downloader().instrument_registry();
    long long count = 0;
    for (const auto& range : plan.missing) {
        count += static_cast<long long>(open_plan_hours(instruments, symbol, range).first.size());
    }
    return count;
}

CanonicalMergeResult DataSourceManager::canonicalize(const Job& job) {
    CanonicalMergeRequest request;
    request.tick_folder = job.tick_folder;
    request.symbol = job.symbol;
    request.provider = job.source_name;
    request.preferred_records = job.preferred_records;
    request.progress = job.progress;
    request.cancellation = job.token;
    request.coordinator = coordinator_;
    CanonicalMergeResult result = canonicalize_tick_history(request);
    if (result.finalization_metrics) {
        last_finalization_metrics_ = result.finalization_metrics;
    }
    return result;
}

void DataSourceManager::fold_job_candles(const Job& job, const std::filesystem::path& config,
                                         const std::optional<std::filesystem::path>& tick_file) {
    CandleFoldRequest request;
    request.candle_folder = job.source.legacy_downloader().candle_folder();
    request.metadata_folder = config / "metadata";
    request.symbol = job.symbol;
    request.timeframe = job.timeframe;
    request.tick_file = tick_file;
    try {
        const CandleFoldResult folded = fold_candle_files(request);
        last_candle_file_ = folded.path;
        const std::string stem = tick_file ? storage::tick_file_range_stem(*tick_file) : std::string();
        if (!last_candle_file_ && !stem.empty()) {
            // No candle file of this timeframe yet: the one to come is named after the tick file's range.
            last_candle_file_ = request.candle_folder / (stem + "_" + job.timeframe + ".csv");
        }
        if (!folded.folded.empty()) {
            core::get_logger("ovt.dukascopy")
                ->info("[DUKASCOPY] {} candle file(s) of {} {} folded into {} ({} rows)", folded.folded.size(),
                       job.symbol, job.timeframe, folded.path ? folded.path->string() : std::string(), folded.rows);
        }
    } catch (const std::exception& error) {
        // The files stay as they were; the next job of the symbol folds them.
        core::get_logger("ovt.dukascopy")
            ->warn("[DUKASCOPY] Candle files of {} {} could not be folded: {}", job.symbol, job.timeframe,
                   error.what());
    }
}

std::vector<core::CandleSeries> DataSourceManager::download_missing_history(
    std::string_view source_name, std::string_view user_symbol, std::string_view timeframe,
    storage::RecordTimestamp start_datetime, storage::RecordTimestamp end_datetime,
    const ProgressCallback& progress_callback, const core::CancellationToken* cancellation_token) {
    const core::UtcTimeNs start = storage_timestamp(start_datetime);
    const core::UtcTimeNs requested_end = storage_timestamp(end_datetime);
    check_arguments(source_name, user_symbol, start, requested_end);
    DukascopyDownloadSource& source = download_source(source_name);
    // Refuses unsafe symbol text before any folder, file or request is made.
    const std::string symbol =
        source.legacy_downloader().normalize_symbol(core::ascii_upper(core::trim_ascii(user_symbol)));
    if (cancellation_token != nullptr && cancellation_token->is_cancelled()) {
        return {};
    }
    Job job(source, std::string(source_name), symbol, data_source_job_timeframe(timeframe), start_datetime.is_aware(),
            start, requested_end, tick_folder_for(source), progress_callback, cancellation_token);
    auto guard = locks_.acquire(job.tick_folder, symbol, cancellation_token ? *cancellation_token
                                                                             : static_cast<const core::CancellationToken&>(
                                                                                   core::NeverCancelled{}));
    if (!guard) {
        return {};
    }

    last_status_ = "RUNNING";
    last_job_metrics_ = core::Json::object();
    last_candle_file_.reset();
    last_errors_.clear();
    backend_job_metrics_.clear();

    const std::filesystem::path config = config_folder();
    const storage::DownloadResumeStore resume(config / "download_resume" /
                                              (symbol + "_" + job.source_name + "_resume.json"));
    const storage::DatasetCatalogueStore catalogue_store(config / "dataset_catalogue.json");

    storage::DatasetCatalogue catalogue = storage::DatasetDiscovery(job.tick_folder).discover();
    catalogue_store.write(catalogue);
    const auto coverage = catalogue.coverage_for(symbol, job.source_name);
    if (const auto existing_start = coverage.start(); existing_start && start < *existing_start) {
        throw EarlierDateExtensionNotAvailable(*existing_start, start);
    }
    job.end = effective_planning_end(source, start, requested_end);
    const DownloadPlan plan =
        provider_required_plan(source, symbol, catalogue.plan_missing(symbol, start, job.end, job.source_name));
    job.preferred_records = catalogue.records_for(symbol, job.source_name);
    last_catalogue_ = catalogue;
    last_plan_ = plan;

    if (plan.complete()) {
        last_routing_trace_ = core::Json{{"state", "COMPLETE"},
                                         {"switch_count", 0},
                                         {"events", core::Json::array({core::Json{{"event", "already_up_to_date"}}})},
                                         {"provider_calls", core::Json{{"LEGACY", 0}, {"REZIR", 0}}}};
        if (job.cancelled()) {
            return {};
        }
        const auto merged = canonicalize(job);
        if (merged.path) {
            catalogue = storage::DatasetDiscovery(job.tick_folder).discover();
            catalogue_store.write(catalogue);
            last_catalogue_ = catalogue;
        }
        std::optional<std::filesystem::path> output = merged.path;
        for (const auto& record : catalogue.records_for(symbol, job.source_name)) {
            if (record.is_healthy() && record.coverage_start() <= start && record.coverage_end() >= job.end) {
                output = record.path;
                break;
            }
        }
        last_paths_ = {{"ticks", output}, {"tick_csv", std::nullopt}, {"candles", std::nullopt}, {"binary", output}};
        fold_job_candles(job, config, output);
        job.emit(core::Json{{"stage", "already_up_to_date"},
                            {"percent", 100},
                            {"downloaded_bytes", 0},
                            {"expected_bytes", 0},
                            {"remaining_bytes", 0},
                            {"request_index", 0},
                            {"total_requests", 0},
                            {"requests_sent", 0}});
        resume.clear();
        last_status_ = "SUCCESS";
        store_job_metrics(job, plan, plan);
        return {};
    }

    resume.save_plan(plan);
    execute_plan(job, plan);
    if (job.cancelled()) {
        resume.save_plan(plan);
        return std::move(job.results);
    }
    const auto merged = canonicalize(job);
    if (!merged.path && !job.any_call_returned && job.no_tick_data) {
        std::rethrow_exception(job.no_tick_data);
    }
    catalogue = storage::DatasetDiscovery(job.tick_folder).discover();
    catalogue_store.write(catalogue);
    const DownloadPlan final_plan =
        provider_required_plan(source, symbol, catalogue.plan_missing(symbol, start, job.end, job.source_name));
    last_catalogue_ = catalogue;
    last_plan_ = final_plan;
    if (final_plan.complete()) {
        resume.clear();
        last_status_ = "SUCCESS";
    } else {
        resume.save_plan(final_plan);
        // A job that fetched no required hour failed, whatever the symbol already held.
        const bool acquired =
            missing_required_hours(source, symbol, final_plan) < missing_required_hours(source, symbol, plan);
        last_status_ = merged.path && acquired ? "PARTIAL" : "FAILURE";
        if (!job.storm_cause.empty()) {
            last_errors_.push_back(job.storm_cause);
        }
        if (last_status_ == "FAILURE" && last_errors_.empty()) {
            last_errors_.push_back(job.gap_cause.empty() ? std::string(NO_HOUR_FETCHED_TEXT) : job.gap_cause);
        }
    }
    if (last_status_ == "PARTIAL") {
        job.emit(core::Json{
            {"stage", "partial"},
            {"percent", 100},
            {"message", fmt::format("[DUKASCOPY] Incomplete - valid coverage was preserved; {} missing range(s) "
                                    "remain resumable",
                                    final_plan.missing.size())},
            {"missing_ranges", storage::ranges_to_list(final_plan.missing)}});
    }
    if (merged.path) {
        last_paths_ = {
            {"ticks", merged.path}, {"tick_csv", std::nullopt}, {"candles", std::nullopt}, {"binary", merged.path}};
        fold_job_candles(job, config, merged.path);
    }
    store_job_metrics(job, plan, final_plan);
    return std::move(job.results);
}

std::vector<core::CandleSeries> DataSourceManager::execute_plan(Job& job, const DownloadPlan& initial_plan) {
    DukascopyFallbackOrchestrator router(health_);
    const DukascopyRoutingState state = router.start(job.source.preferred_backend());
    auto store_trace = [&] {
        last_routing_trace_ = router.trace();
        last_routing_trace_["provider_calls"] = core::Json{{"LEGACY", job.calls["LEGACY"]}, {"REZIR", job.calls["REZIR"]}};
    };
    if (state == DukascopyRoutingState::REZIR_STICKY) {
        download_plan_with_backend(job, DukascopyBackend::REZIR, initial_plan);
        if (job.cancelled()) {
            router.stop("cancelled");
        } else if (current_missing_plan(job, job.start, job.end).complete()) {
            router.complete();
        } else {
            router.stop("explicit_rezir_incomplete");
        }
        store_trace();
        return job.results;
    }
    if (state == DukascopyRoutingState::REZIR_ADMISSION) {
        admit_and_continue_rezir(job, router);
        store_trace();
        return job.results;
    }
    DukascopyDownloader& legacy = job.source.legacy_downloader();
    bool legacy_incomplete = false;
    for (const auto& range : initial_plan.missing) {
        if (job.cancelled()) {
            break;
        }
        const auto start = to_download_start_datetime(range.start());
        const auto end = to_download_datetime(range.end());
        if (start > end) {
            continue;
        }
        ++job.calls["LEGACY"];
        try {
            download_with_backend(job, DukascopyBackend::LEGACY, start, end);
        } catch (const NoTickDataError& e) {
            // A range the vendor has no tick for (an old terminal gap) must not
            // block every later extension of the dataset.
            last_errors_.push_back(failure_text(e));
            job.no_tick_data = std::current_exception();
        } catch (const std::exception& e) {
            if (legacy.last_termination_reason != DownloadTerminationReason::LEGACY_FAILURE_STORM) {
                throw;
            }
            job.storm_cause = e.what();
        }
        const auto reason = legacy.last_termination_reason;
        if (reason == DownloadTerminationReason::PARTIAL || reason == DownloadTerminationReason::FAILURE) {
            legacy_incomplete = true;
        }
        if (job.cancelled()) {
            break;
        }
        if (reason == DownloadTerminationReason::LEGACY_FAILURE_STORM) {
            router.legacy_breaker_opened(legacy.last_circuit_breaker);
            job.emit(core::Json{
                {"stage", "fallback"},
                {"backend", "REZIR"},
                {"message", "Primary Dukascopy path is temporarily unavailable; checking alternate coverage path."}});
            admit_and_continue_rezir(job, router);
            break;
        }
    }
    if (router.state() == DukascopyRoutingState::LEGACY_PRIMARY) {
        if (job.cancelled()) {
            router.stop("cancelled");
        } else if (legacy_incomplete) {
            router.stop("legacy_incomplete");
        } else {
            router.complete();
        }
    }
    store_trace();
    return job.results;
}

std::vector<core::CandleSeries> DataSourceManager::admit_and_continue_rezir(Job& job,
                                                                            DukascopyFallbackOrchestrator& router) {
    if (job.cancelled()) {
        router.stop("cancelled_before_admission");
        return {};
    }
    const DownloadPlan plan = current_missing_plan(job, job.start, job.end);
    const auto hour = first_open_missing_hour(job.source, job.symbol, plan);
    if (!hour) {
        router.complete();
        return {};
    }
    const core::UtcTime hour_us = core::to_utc_time(*hour);
    const auto hour_end = *hour + hours{1} - ONE_NS;
    ++job.calls["REZIR"];
    try {
        download_with_backend(job, DukascopyBackend::REZIR, *hour, to_download_datetime(hour_end));
    } catch (const std::exception& e) {
        router.admission_failed(hour_us, failure_text(e));
        return {};
    }
    if (job.cancelled()) {
        router.stop("cancelled_after_admission");
        return {};
    }
    if (!current_missing_plan(job, *hour, hour_end).complete()) {
        router.admission_failed(hour_us, "canonical admission hour remained missing");
        return {};
    }
    router.admission_succeeded(hour_us);
    download_plan_with_backend(job, DukascopyBackend::REZIR, current_missing_plan(job, job.start, job.end));
    if (job.cancelled()) {
        router.stop("cancelled_during_rezir_sticky");
    } else if (current_missing_plan(job, job.start, job.end).complete()) {
        router.complete();
    } else {
        router.stop("rezir_sticky_incomplete");
    }
    return job.results;
}

std::vector<core::CandleSeries> DataSourceManager::download_plan_with_backend(Job& job, DukascopyBackend backend,
                                                                              const DownloadPlan& plan) {
    const std::string name(backend_text(backend));
    for (const auto& range : plan.missing) {
        if (job.cancelled()) {
            break;
        }
        const auto start = to_download_start_datetime(range.start());
        const auto end = to_download_datetime(range.end());
        if (start > end) {
            continue;
        }
        ++job.calls[name];
        try {
            download_with_backend(job, backend, start, end);
        } catch (const NoTickDataError& e) {
            last_errors_.push_back(failure_text(e));
        } catch (const std::exception& e) {
            last_errors_.push_back(failure_text(e));
            break;
        }
    }
    return job.results;
}

std::optional<core::CandleSeries> DataSourceManager::download_with_backend(Job& job, DukascopyBackend backend,
                                                                           core::UtcTimeNs start, core::UtcTimeNs end) {
    std::optional<core::CandleSeries> candles;
    if (backend == DukascopyBackend::REZIR) {
        candles = job.source.download_rezir(job.symbol, job.timeframe, start, end, job.zoned, job.progress, job.token);
        if (!candles) {
            return std::nullopt;
        }
    } else {
        candles = job.source.download_legacy(job.symbol, job.timeframe, start, end, job.zoned, job.progress, job.token);
        if (const std::string& cause = job.source.legacy_downloader().last_gap_cause; !cause.empty()) {
            job.gap_cause = cause;
        }
    }
    job.any_call_returned = true;
    job.results.push_back(*candles);
    last_paths_ = {{"ticks", job.source.last_tick_path()},
                   {"tick_csv", job.source.last_tick_csv_path()},
                   {"candles", job.source.last_candle_path()},
                   {"binary", job.source.last_binary_path()}};
    last_status_ = job.source.last_run_status();
    const core::Json summary = job.source.last_benchmark_summary();
    const auto metrics = summary.find("provider_neutral_metrics");
    if (metrics != summary.end() && metrics->is_object()) {
        core::Json record = *metrics;
        core::Json requests = core::Json::array();
        for (const auto& event : job.source.last_provider_request_metrics()) {
            if (event.is_object() && event.value("event", std::string()) == "request_completed") {
                requests.push_back(event);
            }
        }
        record["request_metrics"] = std::move(requests);
        backend_job_metrics_.push_back(std::move(record));
    }
    return candles;
}

void DataSourceManager::store_job_metrics(Job& job, const DownloadPlan& initial, const DownloadPlan& final_plan) {
    auto& instruments = job.source.legacy_downloader().instrument_registry();
    const auto [open, closed] = open_plan_hours(instruments, job.symbol, initial.requested);
    const auto expected_empty = static_cast<long long>(closed);
    const auto required = static_cast<long long>(open.size());
    const long long initial_missing = missing_required_hours(job.source, job.symbol, initial);
    const long long final_missing = missing_required_hours(job.source, job.symbol, final_plan);
    core::Json m = core::Json::object();
    m["backend"] = job.source.last_backend().empty() ? std::string("NONE") : job.source.last_backend();
    m["requested_required_hours"] = required;
    m["expected_empty_hours"] = expected_empty;
    m["already_covered_hours"] = std::max(0LL, required - initial_missing);
    for (const char* key : {"provider_requests_started", "successful_provider_requests", "failed_provider_requests",
                            "retry_attempts", "timeout_count", "provider_error_count"}) {
        long long sum = 0;
        for (const auto& run : backend_job_metrics_) {
            sum += json_count(run, key);
        }
        m[key] = sum;
    }
    m["useful_successful_hours"] = std::max(0LL, initial_missing - final_missing);
    m["unresolved_required_hours"] = final_missing;
    if (final_missing > 0 && !job.gap_cause.empty()) {
        m["unresolved_cause"] = job.gap_cause;
    }
    for (const char* key : {"provider_acquisition_elapsed_seconds", "local_processing_finalization_elapsed_seconds",
                            "total_wall_seconds"}) {
        double sum = 0.0;
        for (const auto& run : backend_job_metrics_) {
            sum += json_seconds(run, key);
        }
        m[key] = rounded6(sum);
    }
    m["final_acquisition_status"] = last_status_;
    m["backend_runs"] = backend_job_metrics_;
    last_job_metrics_ = std::move(m);
}

core::CandleSeries DataSourceManager::download_history(std::string_view source_name, std::string_view user_symbol,
                                                       std::string_view timeframe,
                                                       storage::RecordTimestamp start_datetime,
                                                       storage::RecordTimestamp end_datetime,
                                                       const ProgressCallback& progress_callback,
                                                       const core::CancellationToken* cancellation_token) {
    const core::UtcTimeNs start = storage_timestamp(start_datetime);
    const core::UtcTimeNs end = storage_timestamp(end_datetime);
    check_arguments(source_name, user_symbol, start, end);
    DukascopyDownloadSource& source = download_source(source_name);
    auto candles = source.download(core::ascii_upper(std::string(core::trim_ascii(user_symbol))),
                                   data_source_job_timeframe(timeframe),
                                   to_download_datetime(start), to_download_datetime(end), start_datetime.is_aware(),
                                   progress_callback, cancellation_token);
    last_paths_ = {{"ticks", source.last_tick_path()},
                   {"tick_csv", source.last_tick_csv_path()},
                   {"candles", source.last_candle_path()},
                   {"binary", source.last_binary_path()}};
    const std::string status = source.last_run_status();
    last_status_ = status.empty() ? "SUCCESS" : status;
    return candles;
}

// --- local helpers ---

LocalCSVTable DataSourceManager::load_local_csv(const std::filesystem::path& path) const {
    return local_csv_source_.load(path);
}

LocalCSVTable DataSourceManager::load_local_csv_components(const std::vector<std::filesystem::path>& paths) const {
    if (paths.empty()) {
        throw core::ValueError("Choose at least one CSV file first.");
    }
    if (paths.size() == 1) {
        return load_local_csv(paths.front());
    }
    std::vector<LocalCSVTable> tables;
    LocalCSVTable out;
    for (const auto& path : paths) {
        tables.push_back(load_local_csv(path));
        for (const auto& column : tables.back().columns) {
            if (std::find(out.columns.begin(), out.columns.end(), column) == out.columns.end()) {
                out.columns.push_back(column);
            }
        }
    }
    for (const auto& table : tables) {
        std::vector<std::size_t> where;
        for (const auto& column : table.columns) {
            where.push_back(static_cast<std::size_t>(
                std::find(out.columns.begin(), out.columns.end(), column) - out.columns.begin()));
        }
        for (const auto& row : table.rows) {
            std::vector<std::string> united(out.columns.size());
            for (std::size_t i = 0; i < row.size() && i < where.size(); ++i) {
                united[where[i]] = row[i];
            }
            out.rows.push_back(std::move(united));
        }
    }
    return out;
}

const core::TickSeries& DataSourceManager::load_tick_csv(const std::filesystem::path& path) {
    return tick_store_->load_csv(path);
}

std::filesystem::path DataSourceManager::import_huge_tick_csv(const std::filesystem::path& path,
                                                              std::string_view symbol, std::string_view source) {
    return storage::TickStore::import_csv_to_chunks(path, std::string(symbol), source);
}

const core::TickSeries& DataSourceManager::load_tick_range(std::string_view symbol,
                                                          const storage::TimeValue& start_datetime,
                                                          const storage::TimeValue& end_datetime) {
    return tick_store_->load_range(symbol, start_datetime, end_datetime);
}

std::filesystem::path DataSourceManager::save_history(const core::CandleSeries& df, std::string_view symbol,
                                                      std::string_view timeframe, std::string_view source) {
    if (source == "Dukascopy") {
        const auto it = last_paths_.find("candles");
        if (it != last_paths_.end() && it->second) {
            return *it->second;
        }
    }
    // The symbol becomes part of a file name: only a plain instrument name passes.
    const std::string safe_symbol = datafeed_symbol(symbol);
    std::string source_name = core::ascii_lower(source);
    std::replace(source_name.begin(), source_name.end(), ' ', '_');
    source_name = core::sanitize_filename(source_name, "source");
    const std::string safe_timeframe = core::sanitize_filename(timeframe, "timeframe");
    std::filesystem::create_directories(data_folder_);
    const std::filesystem::path folder = user_data_.get_candle_directory();
    std::filesystem::create_directories(folder);

    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
    const std::string stem = fmt::format("{}_{}_{}_{}", safe_symbol, safe_timeframe, source_name, stamp);

    std::string text;
    append_candle_csv(text, df, true, false);
    // Published whole under a name no file has yet, so two saves within one
    // second keep both files and a crash leaves no empty or partial file.
    std::filesystem::path path;
    for (int n = 0;; ++n) {
        path = folder / (n == 0 ? stem + ".csv" : fmt::format("{}_{}.csv", stem, n));
        try {
            core::publish_text_atomically(path, text, core::AtomicFileOptions{}.with_never_replace(true));
            break;
        } catch (const core::PublicationTargetExistsError&) {
        }
    }
    return path;
}

data_providers::DukascopyOrchestratorFactory data_source_manager_factory(
    std::optional<storage::UserDataManager> user_data) {
    return [user_data](const std::filesystem::path& data_folder,
                       std::string_view preferred_backend) -> std::unique_ptr<data_providers::IDukascopyOrchestrator> {
        DataSourceManagerOptions options;
        options.data_folder = data_folder;
        if (!preferred_backend.empty()) {
            options.preferred_dukascopy_backend = std::string(preferred_backend);
        }
        options.user_data = user_data;
        return std::make_unique<DataSourceManager>(std::move(options));
    };
}

}  // namespace tav::providers::dukascopy
