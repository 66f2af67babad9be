// providers/zerodha/InstrumentMasterCache.cpp

#include "providers/zerodha/InstrumentMasterCache.hpp"

#include <utility>

#include "core/AsciiText.hpp"
#include "core/AtomicFile.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "core/StaleTemporaries.hpp"
#include "storage/UserDataManager.hpp"

namespace tav::providers::zerodha {

namespace fs = std::filesystem;

namespace {

const std::shared_ptr<spdlog::logger>& cache_logger() {
    static const auto logger = core::get_logger("providers.zerodha");
    return logger;
}

std::string normalized_provider_id(std::string_view provider_id) {
    return core::ascii_lower(core::trim_ascii(provider_id));
}

//! ".<name>.<process id>.<thread id>.tmp" beside the file: never shared by two writers.
core::TempNameScheme state_file_temp_name() { return core::temp_names::hidden_per_thread(".tmp"); }

core::UtcTime parse_download_time(const core::Json& document) {
    const auto text = core::optional_string(document, "downloaded_at");
    if (!text) {
        throw core::ValueError("Instrument Master cache has no download time.");
    }
    const auto parsed = core::parse_iso_datetime(*text);
    if (!parsed) {
        throw core::ValueError("Instrument Master download time is not an ISO 8601 time.");
    }
    return parsed->utc_us();  // a time without offset is UTC
}

}  // namespace

core::Json InstrumentMasterStatus::to_json() const {
    return core::Json{
        {"state", core::enum_text(state)},
        {"message", message},
        {"provider_id", provider_id},
        {"provider_version", provider_version},
        {"last_updated",
         last_updated ? core::Json(core::format_iso_utc(*last_updated, core::IsoPrecision::AUTO)) : core::Json(nullptr)},
        {"record_count", record_count},
        {"schema_version", schema_version},
        {"checksum", checksum},
        {"refresh_available", refresh_available},
        {"using_cached_data", using_cached_data},
    };
}

fs::path default_instrument_master_path(std::string_view provider_id) {
    return storage::UserDataManager().get_config_directory() / "instrument_masters" /
           (normalized_provider_id(provider_id) + ".json");
}

InstrumentMasterCache::InstrumentMasterCache(std::string_view provider_id, InstrumentMasterCacheOptions options)
    : provider_id_(normalized_provider_id(provider_id)),
      options_(std::move(options)),
      message_("Instrument Master has not been downloaded.") {
    if (options_.storage_path) {
        // What saves a killed process left beside the file.
        (void)core::remove_stale_temporaries_of(*options_.storage_path, state_file_temp_name());
    }
    load_file();
}

core::UtcTime InstrumentMasterCache::now() const {
    if (options_.clock) {
        return options_.clock();
    }
    return std::chrono::time_point_cast<core::Microseconds>(std::chrono::system_clock::now());
}

void InstrumentMasterCache::set_state(InstrumentMasterState state, std::string message) {
    state_ = state;
    message_ = std::move(message);
}

void InstrumentMasterCache::update_freshness() {
    if (!snapshot_) {
        return;
    }
    if (now() - snapshot_->downloaded_at <= options_.max_age) {
        set_state(InstrumentMasterState::FRESH, "Instrument Master is current.");
    } else {
        set_state(InstrumentMasterState::STALE, "Instrument Master is stale.");
    }
}

void InstrumentMasterCache::load_file() {
    std::error_code error;
    if (!options_.storage_path || !fs::exists(*options_.storage_path, error)) {
        return;
    }
    const std::scoped_lock lock(mutex_);
    try {
        const core::Json document = core::read_json_file(*options_.storage_path);
        if (!document.is_object()) {
            throw core::ValueError("Instrument Master cache is not a JSON object.");
        }
        if (core::optional_int(document, "schema_version").value_or(-1) != INSTRUMENT_MASTER_SCHEMA_VERSION) {
            set_state(InstrumentMasterState::VERSION_MISMATCH, "Instrument Master schema version does not match.");
            return;
        }
        if (normalized_provider_id(core::optional_string(document, "provider_id").value_or("")) != provider_id_) {
            set_state(InstrumentMasterState::PROVIDER_MISMATCH, "Instrument Master belongs to a different provider.");
            return;
        }
        if (core::optional_string(document, "provider_version").value_or("") != options_.provider_version) {
            set_state(InstrumentMasterState::VERSION_MISMATCH,
                      "Instrument Master provider version does not match.");
            return;
        }
        auto snapshot = std::make_shared<InstrumentMasterSnapshot>();
        snapshot->provider_id = provider_id_;
        snapshot->provider_version = options_.provider_version;
        const core::Json& records = core::require_key(document, "records");
        if (!records.is_array()) {
            throw core::ValueError("Instrument Master cache records are not a list.");
        }
        snapshot->records.reserve(records.size());
        for (const auto& record : records) {
            snapshot->records.push_back(instrument_master_record_from_dict(record));
        }
        if (core::optional_int(document, "record_count").value_or(-1) !=
            static_cast<std::int64_t>(snapshot->records.size())) {
            throw core::ValueError("Instrument Master record count validation failed.");
        }
        snapshot->checksum = core::optional_string(document, "checksum").value_or("");
        if (snapshot->records.empty() || instrument_master_checksum(snapshot->records) != snapshot->checksum) {
            throw core::ValueError("Instrument Master checksum validation failed.");
        }
        snapshot->downloaded_at = parse_download_time(document);
        if (const core::Json* validation = core::find_key(document, "validation")) {
            snapshot->validation = validation_statistics_from_dict(*validation);
        }
        snapshot_ = std::move(snapshot);
        update_freshness();
    } catch (const std::exception& failure) {
        discard_corrupted(failure.what());
    }
}

void InstrumentMasterCache::discard_corrupted(const std::string& error) {
    snapshot_.reset();
    set_state(InstrumentMasterState::CORRUPTED, "Instrument Master cache is corrupted: " + error);
    const fs::path& path = *options_.storage_path;
    cache_logger()->warn("Discarding corrupted Instrument Master cache provider={} path={}", provider_id_,
                         path.string());
    std::error_code failure;
    fs::rename(path, fs::path(path.string() + ".corrupt"), failure);
    if (failure) {
        fs::remove(path, failure);
        if (failure) {
            cache_logger()->warn("Could not quarantine corrupted Instrument Master cache provider={}", provider_id_);
        }
    }
}

void InstrumentMasterCache::write_file(const InstrumentMasterSnapshot& snapshot) const {
    if (!options_.storage_path) {
        return;
    }
    const fs::path& path = *options_.storage_path;
    if (!path.parent_path().empty()) {
        fs::create_directories(path.parent_path());
    }
    core::publish_text_atomically(path, canonical_json(instrument_master_snapshot_to_dict(snapshot)),
                                  core::AtomicFileOptions{}.with_sync(true).with_temp_name(state_file_temp_name()));
}

std::shared_ptr<const InstrumentMasterSnapshot> InstrumentMasterCache::snapshot() const {
    const std::scoped_lock lock(mutex_);
    return snapshot_;
}

std::shared_ptr<const std::vector<InstrumentMasterRecord>> InstrumentMasterCache::records() const {
    static const auto NONE = std::make_shared<const std::vector<InstrumentMasterRecord>>();
    const std::scoped_lock lock(mutex_);
    if (!snapshot_) {
        return NONE;
    }
    return {snapshot_, &snapshot_->records};
}

InstrumentMasterStatus InstrumentMasterCache::status() const {
    const std::scoped_lock lock(mutex_);
    InstrumentMasterStatus status;
    status.state = refreshing_ ? InstrumentMasterState::REFRESHING : state_;
    status.message = message_;
    status.provider_id = provider_id_;
    status.provider_version = options_.provider_version;
    status.refresh_available = !refreshing_;
    if (snapshot_) {
        status.last_updated = snapshot_->downloaded_at;
        status.record_count = static_cast<std::int64_t>(snapshot_->records.size());
        status.schema_version = snapshot_->schema_version;
        status.checksum = snapshot_->checksum;
        status.using_cached_data =
            state_ == InstrumentMasterState::STALE || state_ == InstrumentMasterState::REFRESH_FAILED;
    }
    return status;
}

std::shared_ptr<const InstrumentMasterSnapshot> InstrumentMasterCache::ensure(const InstrumentMasterLoader& loader,
                                                                              bool force) {
    std::unique_lock lock(mutex_);
    update_freshness();
    if (!force && snapshot_ && state_ == InstrumentMasterState::FRESH) {
        return snapshot_;
    }
    while (refreshing_) {
        refreshed_.wait(lock);
        update_freshness();
        if (snapshot_) {
            return snapshot_;
        }
    }
    refreshing_ = true;
    message_ = "Refreshing Instrument Master...";
    lock.unlock();

    // Clears the flag and wakes the waiters however the download ends.
    struct RefreshEnd {
        InstrumentMasterCache& cache;
        std::unique_lock<std::recursive_mutex>& lock;
        ~RefreshEnd() {
            if (!lock.owns_lock()) {
                lock.lock();
            }
            cache.refreshing_ = false;
            cache.refreshed_.notify_all();
        }
    } end{*this, lock};

    try {
        InstrumentMasterParseResult load = loader();
        if (load.records.empty()) {
            throw core::ValueError("Instrument Master download contained no valid records.");
        }
        auto snapshot = std::make_shared<InstrumentMasterSnapshot>();
        snapshot->provider_id = provider_id_;
        snapshot->provider_version = options_.provider_version;
        snapshot->downloaded_at = now();
        snapshot->checksum = instrument_master_checksum(load.records);
        snapshot->records = std::move(load.records);
        snapshot->validation = std::move(load.validation);
        write_file(*snapshot);
        lock.lock();
        snapshot_ = snapshot;
        set_state(InstrumentMasterState::FRESH, "Instrument Master is current.");
        cache_logger()->info(
            "Instrument Master refreshed provider={} records={} rejected={} duplicate_tokens={} duplicate_symbols={}",
            provider_id_, snapshot->records.size(), snapshot->validation.rejected,
            snapshot->validation.duplicate_tokens, snapshot->validation.duplicate_symbols);
        return snapshot;
    } catch (const std::exception& failure) {
        if (!lock.owns_lock()) {
            lock.lock();
        }
        set_state(InstrumentMasterState::REFRESH_FAILED, std::string("Refresh failed: ") + failure.what());
        cache_logger()->error("Instrument Master refresh failed provider={}: {}", provider_id_, failure.what());
        if (snapshot_) {
            return snapshot_;
        }
        throw;
    }
}

void InstrumentMasterCache::invalidate() {
    {
        const std::scoped_lock lock(mutex_);
        snapshot_.reset();
        set_state(InstrumentMasterState::MISSING, "Instrument Master cache was invalidated.");
    }
    if (!options_.storage_path) {
        return;
    }
    std::error_code failure;
    fs::remove(*options_.storage_path, failure);
    if (failure) {
        cache_logger()->warn("Could not remove Instrument Master cache provider={}", provider_id_);
    }
}

}  // namespace tav::providers::zerodha
