#include "providers/zerodha/HistoricalCandleCheckpointStore.hpp"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "core/AsciiText.hpp"
#include "core/AtomicFile.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "core/Sha256.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"
#include "providers/zerodha/InstrumentMasterRecord.hpp"
#include "storage/UserDataManager.hpp"

namespace tav::providers::zerodha {
namespace {

namespace fs = std::filesystem;

spdlog::logger& logger() {
    static const auto instance = core::get_logger("tav.providers.checkpoints");
    return *instance;
}

std::string now_text() {
    return iso_text(storage::RecordTimestamp::aware(core::UtcTime{
        std::chrono::floor<core::Microseconds>(std::chrono::system_clock::now().time_since_epoch())}));
}

std::string text_member(const core::Json& object, std::string_view key) {
    const core::Json* value = core::find_key(object, key);
    if (value == nullptr || value->is_null()) {
        return {};
    }
    return value->is_string() ? value->get<std::string>() : core::dump_json(*value);
}

//! "." + name + "." + process id + "." + thread id + ".tmp", beside the document.
core::TempNameScheme checkpoint_temp_name() {
    return [](const fs::path& destination) {
        std::ostringstream thread;
        thread << std::this_thread::get_id();
        return destination.parent_path() / ("." + destination.filename().string() + "." +
                                            std::to_string(::getpid()) + "." + thread.str() + ".tmp");
    };
}

}  // namespace

bool checkpoint_key_is_secret(std::string_view key) {
    const std::string lower = core::ascii_lower(key);
    for (const char* word : {"secret", "token", "authorization", "credential", "callback"}) {
        if (lower.find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

core::Json checkpoint_safe_value(const core::Json& value) {
    if (value.is_object()) {
        core::Json safe = core::Json::object();
        for (const auto& [key, child] : value.items()) {
            if (!checkpoint_key_is_secret(key)) {
                safe[key] = checkpoint_safe_value(child);
            }
        }
        return safe;
    }
    if (value.is_array()) {
        core::Json safe = core::Json::array();
        for (const core::Json& child : value) {
            safe.push_back(checkpoint_safe_value(child));
        }
        return safe;
    }
    return value;
}

core::Json checkpoint_row(const storage::OHLCRecord& record) {
    core::Json metadata = core::Json::object();
    for (const auto& [key, value] : record.metadata) {
        metadata[key] = value;
    }
    return core::Json{{"timestamp", iso_text(record.timestamp)},
                      {"open", record.open},
                      {"high", record.high},
                      {"low", record.low},
                      {"close", record.close},
                      {"volume", record.volume.value_or(0.0)},
                      {"metadata", checkpoint_safe_value(metadata)}};
}

std::string checkpoint_rows_checksum(const core::Json& rows) { return core::sha256_hex(canonical_json(rows)); }

fs::path default_historical_checkpoint_directory(std::string_view provider_id) {
    return storage::UserDataManager().get_config_directory() / "download_checkpoints" /
           core::ascii_lower(core::trim_ascii(provider_id));
}

HistoricalCandleCheckpointStore::HistoricalCandleCheckpointStore(std::string_view provider_id,
                                                                 std::optional<fs::path> storage_directory)
    : provider_id_(core::ascii_lower(core::trim_ascii(provider_id))), storage_directory_(std::move(storage_directory)) {}

std::string HistoricalCandleCheckpointStore::identity(const HistoricalDataPlan& plan) const {
    const auto& request = plan.request;
    core::Json options = core::Json::object();
    for (const std::string_view key : SAFE_OPTION_KEYS) {
        if (const auto held = request.options().find(key); held != request.options().end()) {
            options[std::string(key)] = checkpoint_safe_value(held->second);
        }
    }
    const core::Json identity{{"schema_version", HISTORICAL_CHECKPOINT_SCHEMA_VERSION},
                              {"provider_id", provider_id_},
                              {"symbol", request.canonical_symbol_id()},
                              {"provider_symbol", request.provider_symbol()},
                              {"market", std::string(request.market_id().text())},
                              {"exchange", std::string(request.exchange_id().text())},
                              {"data_type", std::string(request.data_type().text())},
                              {"timeframe", request.timeframe()},
                              {"start_datetime", iso_text(request.start_datetime())},
                              {"end_datetime", iso_text(request.end_datetime())},
                              {"options", options}};
    return core::sha256_hex(canonical_json(identity));
}

std::optional<fs::path> HistoricalCandleCheckpointStore::path_of(const std::string& identity) const {
    if (!storage_directory_) {
        return std::nullopt;
    }
    return *storage_directory_ / (identity + ".json");
}

std::optional<core::Json> HistoricalCandleCheckpointStore::load(const std::string& identity) const {
    std::lock_guard lock(mutex_);
    const auto path = path_of(identity);
    if (!path) {
        const auto held = memory_.find(identity);
        return held == memory_.end() ? std::nullopt : std::optional(held->second);
    }
    std::error_code error;
    if (!fs::exists(*path, error)) {
        return std::nullopt;
    }
    try {
        core::Json document = core::read_json_file(*path);
        const core::Json* version = core::find_key(document, "schema_version");
        if (version == nullptr || !version->is_number_integer() ||
            version->get<std::int64_t>() != HISTORICAL_CHECKPOINT_SCHEMA_VERSION) {
            throw core::ValueError("checkpoint schema mismatch");
        }
        if (text_member(document, "provider_id") != provider_id_) {
            throw core::ValueError("checkpoint provider mismatch");
        }
        if (text_member(document, "request_identity") != identity) {
            throw core::ValueError("checkpoint request identity mismatch");
        }
        return document;
    } catch (const std::exception& failure) {
        quarantine(identity, failure.what());
        return std::nullopt;
    }
}

void HistoricalCandleCheckpointStore::write(const std::string& identity, const core::Json& document) {
    const auto path = path_of(identity);
    if (!path) {
        memory_.insert_or_assign(identity, document);
        return;
    }
    fs::create_directories(path->parent_path());
    core::publish_text_atomically(*path, canonical_json(document),
                                  core::AtomicFileOptions{}.with_temp_name(checkpoint_temp_name()).with_sync(true));
}

void HistoricalCandleCheckpointStore::quarantine(const std::string& identity, const std::string& reason) const {
    std::lock_guard lock(mutex_);
    memory_.erase(identity);
    if (const auto path = path_of(identity)) {
        std::error_code error;
        if (fs::exists(*path, error)) {
            fs::rename(*path, fs::path(path->string() + ".corrupt"), error);
            if (error) {
                fs::remove(*path, error);
            }
        }
    }
    logger().warn("Historical candle checkpoint quarantined provider={} reason={}", provider_id_, reason);
}

std::optional<std::vector<core::Json>> HistoricalCandleCheckpointStore::load_window(
    const HistoricalDataPlan& plan, const HistoricalDataPlanWindow& window, std::string_view instrument_token) {
    const std::string id = identity(plan);
    std::lock_guard lock(mutex_);
    const auto document = load(id);
    if (!document) {
        return std::nullopt;
    }
    const core::Json* windows = core::find_key(*document, "windows");
    const core::Json* entry = windows != nullptr && windows->is_object() ? core::find_key(*windows, window.window_id)
                                                                         : nullptr;
    if (entry == nullptr || !entry->is_object() || text_member(*entry, "instrument_token") != instrument_token ||
        text_member(*entry, "start_datetime") != iso_text(window.start_datetime) ||
        text_member(*entry, "end_datetime") != iso_text(window.end_datetime)) {
        return std::nullopt;
    }
    const core::Json* rows = core::find_key(*entry, "rows");
    if (rows == nullptr || !rows->is_array() || checkpoint_rows_checksum(*rows) != text_member(*entry, "checksum")) {
        quarantine(id, "window checksum mismatch");
        return std::nullopt;
    }
    return std::vector<core::Json>(rows->begin(), rows->end());
}

void HistoricalCandleCheckpointStore::save_window(const HistoricalDataPlan& plan,
                                                  const HistoricalDataPlanWindow& window,
                                                  std::string_view instrument_token,
                                                  const std::vector<storage::OHLCRecord>& records,
                                                  const core::Json& validation) {
    const std::string id = identity(plan);
    core::Json rows = core::Json::array();
    for (const storage::OHLCRecord& record : records) {
        rows.push_back(checkpoint_row(record));
    }
    std::lock_guard lock(mutex_);
    core::Json document = load(id).value_or(core::Json{{"schema_version", HISTORICAL_CHECKPOINT_SCHEMA_VERSION},
                                                        {"provider_id", provider_id_},
                                                        {"request_identity", id},
                                                        {"created_at", now_text()},
                                                        {"updated_at", now_text()},
                                                        {"windows", core::Json::object()}});
    if (!document["windows"].is_object()) {
        document["windows"] = core::Json::object();
    }
    const std::string checksum = checkpoint_rows_checksum(rows);
    document["windows"][window.window_id] = core::Json{{"sequence", window.sequence},
                                                       {"start_datetime", iso_text(window.start_datetime)},
                                                       {"end_datetime", iso_text(window.end_datetime)},
                                                       {"instrument_token", std::string(instrument_token)},
                                                       {"record_count", rows.size()},
                                                       {"checksum", checksum},
                                                       {"validation", checkpoint_safe_value(validation)},
                                                       {"rows", std::move(rows)}};
    document["updated_at"] = now_text();
    write(id, document);
}

void HistoricalCandleCheckpointStore::complete(const HistoricalDataPlan& plan) {
    const std::string id = identity(plan);
    std::lock_guard lock(mutex_);
    memory_.erase(id);
    if (const auto path = path_of(id)) {
        std::error_code error;
        fs::remove(*path, error);
    }
}

core::Json HistoricalCandleCheckpointStore::status_of(const HistoricalDataPlan& plan) const {
    const std::string id = identity(plan);
    std::lock_guard lock(mutex_);
    const auto document = load(id);
    const core::Json* windows = document ? core::find_key(*document, "windows") : nullptr;
    const std::size_t count = windows != nullptr && windows->is_object() ? windows->size() : 0;
    const auto path = path_of(id);
    return core::Json{{"resumable", count > 0},
                      {"completed_windows", count},
                      {"checkpoint_id", id},
                      {"path", path ? path->string() : std::string{}}};
}

ProviderCheckpointStatus HistoricalCandleCheckpointStore::status(const HistoricalDataPlan& plan) const {
    const core::Json summary = status_of(plan);
    return ProviderCheckpointStatus{.resumable = summary["resumable"].get<bool>(),
                                    .completed_windows = summary["completed_windows"].get<std::int64_t>()};
}

}  // namespace tav::providers::zerodha
