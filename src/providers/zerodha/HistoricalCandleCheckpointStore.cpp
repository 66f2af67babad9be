#include "providers/zerodha/HistoricalCandleCheckpointStore.hpp"

#include <fstream>
#include <iterator>

#include "core/AsciiText.hpp"
#include "core/AtomicFile.hpp"
#include "core/CsvReader.hpp"
#include "core/IsoTime.hpp"
#include "core/JsonFragments.hpp"
#include "core/Log.hpp"
#include "core/Sha256.hpp"
#include "core/StaleTemporaries.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"
#include "providers/zerodha/InstrumentMasterRecord.hpp"
#include "storage/UserDataManager.hpp"

namespace tav::providers::zerodha {
namespace {

namespace fs = std::filesystem;

spdlog::logger& historical_candle_checkpoint_store_logger() {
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
core::TempNameScheme checkpoint_temp_name() { return core::temp_names::hidden_per_thread(".tmp"); }

//! A folder store keeps what it last wrote of this many documents.
constexpr std::size_t REMEMBERED_DOCUMENTS = 4;

constexpr std::string_view WINDOWS_KEY = "windows";

const core::JsonStyle& canonical_style() {
    static const core::JsonStyle style = core::JsonStyle::compact_sorted();
    return style;
}

std::string text_value(std::string_view text) {
    std::string out;
    core::append_json_string(out, text, canonical_style());
    return out;
}

std::string quoted_key(std::string_view key) {
    std::string out = text_value(key);
    out.push_back(':');
    return out;
}

//! The whole file, or nothing when it cannot be read (the JSON reader then
//! reports why).
//! The file's bytes as mapped, or nothing when it cannot be read. A window's
//! resume check and its save each compare the whole file, which grows to
//! megabytes over a long request, so it is viewed, not copied.
std::optional<core::MappedFile> mapped_bytes(const fs::path& path) {
    try {
        return core::MappedFile(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

core::Json safe_metadata(const storage::OHLCRecord& record) {
    core::Json metadata = core::Json::object();
    for (const auto& [key, value] : record.metadata) {
        metadata[key] = value;
    }
    return checkpoint_safe_value(metadata);
}

//! The canonical text of checkpoint_row(record), laid out directly (a window
//! holds up to 10,000 rows): the members in code-point order of their keys.
void append_checkpoint_row(std::string& out, const storage::OHLCRecord& record) {
    const core::JsonStyle& style = canonical_style();
    out.append("{\"close\":");
    core::append_json_float(out, record.close, style);
    out.append(",\"high\":");
    core::append_json_float(out, record.high, style);
    out.append(",\"low\":");
    core::append_json_float(out, record.low, style);
    out.append(",\"metadata\":");
    if (record.metadata.empty()) {
        out.append("{}");
    } else {
        core::append_json(out, safe_metadata(record), style);
    }
    out.append(",\"open\":");
    core::append_json_float(out, record.open, style);
    out.append(",\"timestamp\":");
    core::append_json_string(out, iso_text(record.timestamp), style);
    out.append(",\"volume\":");
    core::append_json_float(out, record.volume.value_or(0.0), style);
    out.push_back('}');
}

//! The canonical text of the rows of `records`.
std::string checkpoint_rows_text(const std::vector<storage::OHLCRecord>& records) {
    std::string out;
    out.reserve(records.size() * 160 + 2);
    out.push_back('[');
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i != 0) {
            out.push_back(',');
        }
        append_checkpoint_row(out, records[i]);
    }
    out.push_back(']');
    return out;
}

}  // namespace

HistoricalCandleCheckpointStore::Document HistoricalCandleCheckpointStore::Document::of(const core::Json& document) {
    Document pieces;
    for (const auto& [key, value] : document.items()) {
        if (key == WINDOWS_KEY) {
            if (value.is_object()) {
                for (const auto& [id, entry] : value.items()) {
                    pieces.windows[id] = Piece{quoted_key(id), canonical_json(entry)};
                }
            }
            continue;
        }
        pieces.members[key] = Piece{quoted_key(key), canonical_json(value)};
    }
    return pieces;
}

void HistoricalCandleCheckpointStore::Document::set_member(const std::string& key, std::string value) {
    Piece& piece = members[key];
    if (piece.key.empty()) {
        piece.key = quoted_key(key);
    }
    piece.value = std::move(value);
}

template <typename Sink>
void HistoricalCandleCheckpointStore::Document::write_to(Sink&& sink) const {
    static const std::string windows_key = quoted_key(WINDOWS_KEY);
    sink("{");
    bool first = true;
    bool windows_written = false;
    const auto write_windows = [&] {
        sink(first ? "" : ",");
        first = false;
        sink(windows_key);
        sink("{");
        bool first_entry = true;
        for (const auto& [id, piece] : windows) {
            sink(first_entry ? "" : ",");
            first_entry = false;
            sink(piece.key);
            sink(piece.value);
        }
        sink("}");
        windows_written = true;
    };
    // The sorted writer orders members by their keys' bytes, as std::string compares them.
    for (const auto& [key, piece] : members) {
        if (!windows_written && key.compare(WINDOWS_KEY) > 0) {
            write_windows();
        }
        sink(first ? "" : ",");
        first = false;
        sink(piece.key);
        sink(piece.value);
    }
    if (!windows_written) {
        write_windows();
    }
    sink("}");
}

bool HistoricalCandleCheckpointStore::Document::same_text(std::string_view bytes) const {
    std::size_t at = 0;
    bool same = true;
    write_to([&](std::string_view piece) {
        if (same && bytes.substr(at, piece.size()) == piece) {
            at += piece.size();
        } else {
            same = false;
        }
    });
    return same && at == bytes.size();
}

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
    return core::Json{{"timestamp", iso_text(record.timestamp)},
                      {"open", record.open},
                      {"high", record.high},
                      {"low", record.low},
                      {"close", record.close},
                      {"volume", record.volume.value_or(0.0)},
                      {"metadata", safe_metadata(record)}};
}

std::string checkpoint_rows_checksum(const core::Json& rows) { return core::sha256_hex(canonical_json(rows)); }

fs::path default_historical_checkpoint_directory(std::string_view provider_id) {
    return storage::UserDataManager().get_config_directory() / "download_checkpoints" /
           core::ascii_lower(core::trim_ascii(provider_id));
}

HistoricalCandleCheckpointStore::HistoricalCandleCheckpointStore(std::string_view provider_id,
                                                                 std::optional<fs::path> storage_directory)
    : provider_id_(core::ascii_lower(core::trim_ascii(provider_id))), storage_directory_(std::move(storage_directory)) {
    if (storage_directory_) {
        // What writes of the documents a killed process left.
        (void)core::remove_stale_temporaries(*storage_directory_, checkpoint_temp_name(),
                                             [](std::string_view document) { return document.ends_with(".json"); });
    }
}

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

HistoricalCandleCheckpointStore::Document* HistoricalCandleCheckpointStore::load(const std::string& identity) const {
    std::lock_guard lock(mutex_);
    const auto path = path_of(identity);
    const auto held = documents_.find(identity);
    if (!path) {
        return held == documents_.end() ? nullptr : &held->second;
    }
    std::error_code error;
    if (!fs::exists(*path, error)) {
        if (held != documents_.end()) {
            documents_.erase(held);
        }
        return nullptr;
    }
    // A file that still holds exactly what this store wrote is that document;
    // anything else is read and checked afresh.
    if (held != documents_.end()) {
        if (const auto bytes = mapped_bytes(*path); bytes && held->second.same_text(bytes->text())) {
            held->second.used = ++uses_;
            return &held->second;
        }
        documents_.erase(held);
    }
    try {
        const core::Json document = core::read_json_file(*path);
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
        Document& pieces = documents_.insert_or_assign(identity, Document::of(document)).first->second;
        pieces.used = ++uses_;
        while (documents_.size() > REMEMBERED_DOCUMENTS) {
            auto oldest = documents_.end();
            for (auto it = documents_.begin(); it != documents_.end(); ++it) {
                if (it->first != identity && (oldest == documents_.end() || it->second.used < oldest->second.used)) {
                    oldest = it;
                }
            }
            documents_.erase(oldest);
        }
        return &pieces;
    } catch (const std::exception& failure) {
        quarantine(identity, failure.what());
        return nullptr;
    }
}

void HistoricalCandleCheckpointStore::write(const std::string& identity, Document& document) {
    document.used = ++uses_;
    const auto path = path_of(identity);
    if (!path) {
        return;  // the map is the store
    }
    try {
        fs::create_directories(path->parent_path());
        core::publish_atomically(
            *path, [&document](core::FileWriter& out) { document.write_to([&out](std::string_view piece) { out.write(piece); }); },
            core::AtomicFileOptions{}.with_temp_name(checkpoint_temp_name()).with_sync(true));
    } catch (...) {
        documents_.erase(identity);
        throw;
    }
}

void HistoricalCandleCheckpointStore::quarantine(const std::string& identity, const std::string& reason) const {
    std::lock_guard lock(mutex_);
    documents_.erase(identity);
    if (const auto path = path_of(identity)) {
        std::error_code error;
        if (fs::exists(*path, error)) {
            fs::rename(*path, fs::path(path->string() + ".corrupt"), error);
            if (error) {
                fs::remove(*path, error);
            }
        }
    }
    historical_candle_checkpoint_store_logger().warn("Historical candle checkpoint quarantined provider={} reason={}", provider_id_, reason);
}

std::optional<std::vector<core::Json>> HistoricalCandleCheckpointStore::load_window(
    const HistoricalDataPlan& plan, const HistoricalDataPlanWindow& window, std::string_view instrument_token) {
    const std::string id = identity(plan);
    std::lock_guard lock(mutex_);
    const Document* document = load(id);
    if (document == nullptr) {
        return std::nullopt;
    }
    const auto held = document->windows.find(window.window_id);
    if (held == document->windows.end()) {
        return std::nullopt;
    }
    const core::Json entry = core::parse_json(held->second.value);
    if (!entry.is_object() || text_member(entry, "instrument_token") != instrument_token ||
        text_member(entry, "start_datetime") != iso_text(window.start_datetime) ||
        text_member(entry, "end_datetime") != iso_text(window.end_datetime)) {
        return std::nullopt;
    }
    const core::Json* rows = core::find_key(entry, "rows");
    if (rows == nullptr || !rows->is_array() || checkpoint_rows_checksum(*rows) != text_member(entry, "checksum")) {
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
    // The entry's canonical text, members in key order; the rows are written once
    // and their checksum taken from that text.
    const std::string rows = checkpoint_rows_text(records);
    std::string entry;
    entry.reserve(rows.size() + 512);
    entry.append("{\"checksum\":");
    entry.append(text_value(core::sha256_hex(rows)));
    entry.append(",\"end_datetime\":");
    entry.append(text_value(iso_text(window.end_datetime)));
    entry.append(",\"instrument_token\":");
    entry.append(text_value(instrument_token));
    entry.append(",\"record_count\":");
    entry.append(std::to_string(records.size()));
    entry.append(",\"rows\":");
    entry.append(rows);
    entry.append(",\"sequence\":");
    entry.append(std::to_string(window.sequence));
    entry.append(",\"start_datetime\":");
    entry.append(text_value(iso_text(window.start_datetime)));
    entry.append(",\"validation\":");
    entry.append(canonical_json(checkpoint_safe_value(validation)));
    entry.push_back('}');

    std::lock_guard lock(mutex_);
    Document* document = load(id);
    if (document == nullptr) {
        Document fresh;
        fresh.set_member("schema_version", std::to_string(HISTORICAL_CHECKPOINT_SCHEMA_VERSION));
        fresh.set_member("provider_id", text_value(provider_id_));
        fresh.set_member("request_identity", text_value(id));
        fresh.set_member("created_at", text_value(now_text()));
        fresh.set_member("updated_at", text_value(now_text()));
        document = &documents_.insert_or_assign(id, std::move(fresh)).first->second;
    }
    Document::Piece& saved = document->windows[window.window_id];
    if (saved.key.empty()) {
        saved.key = quoted_key(window.window_id);
    }
    saved.value = std::move(entry);
    document->set_member("updated_at", text_value(now_text()));
    write(id, *document);
}

void HistoricalCandleCheckpointStore::complete(const HistoricalDataPlan& plan) {
    const std::string id = identity(plan);
    std::lock_guard lock(mutex_);
    documents_.erase(id);
    if (const auto path = path_of(id)) {
        std::error_code error;
        fs::remove(*path, error);
    }
}

core::Json HistoricalCandleCheckpointStore::status_of(const HistoricalDataPlan& plan) const {
    const std::string id = identity(plan);
    std::lock_guard lock(mutex_);
    const Document* document = load(id);
    const std::size_t count = document != nullptr ? document->windows.size() : 0;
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
