// storage/DataRepository.cpp
//
// Storage, symbols, listing, metadata and symbol files. The candle
// publication lives in DataRepositoryPublication.cpp.
#include "storage/DataRepository.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <set>
#include <unordered_map>

#include "core/AsciiText.hpp"
#include "core/AtomicFile.hpp"
#include "core/CandleSeries.hpp"
#include "core/CsvReader.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "core/NumberText.hpp"
#include "storage/OVTBinaryReader.hpp"
#include "storage/VolumeCapability.hpp"
#include "storage/market_data_library.hpp"
#include "storage/volume_capability.hpp"

namespace tav::storage {
namespace {

namespace fs = std::filesystem;
using core::Json;

constexpr std::string_view LOGGER = "ovt.market_data_library";

std::string trimmed(std::string_view text) { return std::string(core::trim_ascii(text)); }

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

//! A metadata entry as text: strings as they are, other values as their JSON text.
std::string entry_text(const Json& object, std::string_view key) {
    const Json* value = core::find_key(object, key);
    if (value == nullptr || value->is_null()) {
        return {};
    }
    if (value->is_string()) {
        return value->get<std::string>();
    }
    return core::dump_json(*value);
}

//! The entry when it is a non-empty text, else `fallback`.
std::string entry_or(const Json& object, std::string_view key, std::string_view fallback) {
    std::string text = entry_text(object, key);
    return text.empty() ? std::string(fallback) : text;
}

bool truthy(const Json* value) {
    if (value == nullptr || value->is_null()) {
        return false;
    }
    if (value->is_boolean()) {
        return value->get<bool>();
    }
    if (value->is_number()) {
        return value->get<double>() != 0.0;
    }
    if (value->is_string() || value->is_array() || value->is_object()) {
        return !value->empty();
    }
    return false;
}

std::optional<double> real_entry(const Json& object, std::string_view key) {
    const Json* value = core::find_key(object, key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (value->is_number()) {
        return value->get<double>();
    }
    if (value->is_string()) {
        return core::parse_double(value->get<std::string>());
    }
    return std::nullopt;
}

std::optional<int> int_entry(const Json& object, std::string_view key) {
    const auto real = real_entry(object, key);
    if (!real || !std::isfinite(*real) || std::fabs(*real) > 1e9) {
        return std::nullopt;
    }
    return static_cast<int>(*real);
}

std::string modification_time_text(const fs::path& path) {
    std::error_code ec;
    const auto written = fs::last_write_time(path, ec);
    if (ec) {
        return "Never";
    }
    const auto instant = std::chrono::floor<core::Microseconds>(std::chrono::file_clock::to_sys(written));
    return core::format_iso_utc(instant, core::IsoPrecision::SECONDS);
}

std::int64_t file_size_or_zero(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

//! The regular files directly inside `folder`, sorted by name so that listings do not
//! depend on the file system's order. Nothing when the folder does not exist.
std::vector<fs::path> folder_files(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        return files;
    }
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_error;
        if (it->is_regular_file(type_error)) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<DatasetFileName> parse_name(const fs::path& file, bool ticks) {
    const std::string name = file.filename().string();
    return ticks ? parse_tick_file_name(name) : parse_candle_file_name(name);
}

//! The legacy volume capability of a candle file, read from its "volume"
//! column row by row up to the first non-zero entry: nothing of the file is
//! kept, and the pages read are handed back as the reader passes them. An
//! unreadable file or one without the column counts as an empty table.
VolumeCapability legacy_volume_capability_of_file(const fs::path& path) {
    bool has_column = false;
    bool active = false;
    try {
        core::MappedFile file(path);
        core::CsvReader reader(file.text());
        if (!reader.next()) {
            return infer_legacy_volume_capability(false, false);
        }
        std::optional<std::size_t> column;
        for (std::size_t i = 0; i < reader.size(); ++i) {
            if (reader.field(i) == "volume") {
                column = i;
                break;
            }
        }
        if (!column) {
            return infer_legacy_volume_capability(false, false);
        }
        has_column = true;
        constexpr std::size_t RELEASE_STEP = std::size_t{4} << 20;
        std::size_t released = 0;
        while (!active && reader.next()) {
            const std::string_view text = core::trim_ascii(reader.field(*column));
            const std::optional<double> volume = text.empty() ? std::nullopt : core::parse_double(text);
            active = volume && !std::isnan(*volume) && *volume != 0.0;
            if (reader.offset() - released >= RELEASE_STEP) {
                released = reader.offset();
                file.release_before(released);
            }
        }
    } catch (const core::Error&) {
        return infer_legacy_volume_capability(false, false);
    }
    return infer_legacy_volume_capability(has_column, active);
}

//! "YYYY-MM-DD" of a time text that starts with a calendar date (also with
//! "." or "/" between its parts); none otherwise.
std::optional<std::string> leading_date(std::string_view text) {
    text = core::trim_ascii(text);
    if (text.size() < 10 || (text[4] != '-' && text[4] != '.' && text[4] != '/') || text[7] != text[4]) {
        return std::nullopt;
    }
    for (const std::size_t i : {0U, 1U, 2U, 3U, 5U, 6U, 8U, 9U}) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return std::nullopt;
    }
    if (text.size() > 10 && std::isdigit(static_cast<unsigned char>(text[10])) != 0) return std::nullopt;
    const auto number = [text](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
        return value;
    };
    const std::chrono::year_month_day day{std::chrono::year{number(0, 4)},
                                          std::chrono::month{static_cast<unsigned>(number(5, 2))},
                                          std::chrono::day{static_cast<unsigned>(number(8, 2))}};
    if (!day.ok()) return std::nullopt;
    std::string date(text.substr(0, 10));
    date[4] = '-';
    date[7] = '-';
    return date;
}

//! The dates of a candle file's first and last rows (earlier first), from the
//! first of its "time", "timestamp", "datetime" and "date" columns whose values
//! start with a date; none when the file or those rows cannot be read so.
std::optional<std::pair<std::string, std::string>> candle_file_dates(const fs::path& path) {
    try {
        const core::MappedFile file(path);
        const std::string_view text = file.text();
        core::CsvReader reader(text);
        if (!reader.next()) return std::nullopt;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < reader.size(); ++i) names.push_back(lower(trimmed(reader.field(i))));
        if (!reader.next()) return std::nullopt;
        std::string_view tail = text;
        while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' ')) {
            tail.remove_suffix(1);
        }
        const std::size_t line_start = tail.find_last_of('\n');
        core::CsvReader last(line_start == std::string_view::npos ? tail : tail.substr(line_start + 1));
        if (!last.next()) return std::nullopt;
        for (const char* candidate : {"time", "timestamp", "datetime", "date"}) {
            const auto column = std::find(names.begin(), names.end(), candidate);
            if (column == names.end()) continue;
            const auto index = static_cast<std::size_t>(column - names.begin());
            const auto first = leading_date(reader.field(index));
            const auto final_date = leading_date(last.field(index));
            if (first && final_date) {
                return *first <= *final_date ? std::pair(*first, *final_date) : std::pair(*final_date, *first);
            }
        }
    } catch (const core::Error&) {
    }
    return std::nullopt;
}

//! Whether a candle file has what a candle file needs before its dates mean
//! anything: a header naming a time column and the open, high, low and close
//! columns, and at least one row after it. An empty file, a header alone or
//! another file's header has none of the data its name promises.
bool candle_file_has_candle_rows(const fs::path& path) {
    try {
        const core::MappedFile file(path);
        core::CsvReader reader(file.text());
        if (!reader.next()) return false;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < reader.size(); ++i) names.push_back(lower(trimmed(reader.field(i))));
        // The names the candle loader reads, plain or in brackets as MetaTrader writes them.
        const auto has = [&](std::string_view name) {
            return std::find(names.begin(), names.end(), name) != names.end() ||
                   std::find(names.begin(), names.end(), "<" + std::string(name) + ">") != names.end();
        };
        const bool timed = has("time") || has("timestamp") || has("datetime") || has("date");
        if (!timed || !has("open") || !has("high") || !has("low") || !has("close")) return false;
        return reader.next();
    } catch (const core::Error&) {
    }
    return false;
}

std::string date_text(RecordTimestamp value) {
    return core::format_iso_date(std::chrono::sys_days{core::split_day(value.wall_clock().time_since_epoch()).day});
}

void require_valid_deletion_symbol(std::string_view symbol) {
    const bool refused = symbol.empty() || symbol.find_first_of("/\\*?[") != std::string_view::npos ||
                         symbol.find('\0') != std::string_view::npos || symbol == "." || symbol == "..";
    if (refused) {
        throw core::ValueError(
            "Cannot delete files of symbol '" + std::string(symbol) +
            "': a symbol must not be empty or contain a path separator, a NUL or a wildcard.");
    }
}

}  // namespace

std::vector<fs::path> DataRepository::candidate_dataset_files(const fs::path& folder, bool ticks) {
    const std::vector<fs::path> files = folder_files(folder);
    std::vector<fs::path> out;
    if (!ticks) {
        std::copy_if(files.begin(), files.end(), std::back_inserter(out),
                     [](const fs::path& p) { return p.extension() == ".csv"; });
        return out;
    }
    std::set<std::string> vaza_stems;
    for (const auto& file : files) {
        if (file.extension() == ".vaza") {
            out.push_back(file);
            vaza_stems.insert(file.stem().string());
        }
    }
    for (const auto& file : files) {
        if (file.extension() == ".csv" && vaza_stems.count(file.stem().string()) == 0) {
            out.push_back(file);
        }
    }
    return out;
}

DataRepository::DataRepository(std::optional<StorageSettings> storage_settings,
                               ReplayContextFormBuilder context_form_builder)
    : storage_settings_(storage_settings ? std::move(*storage_settings) : StorageSettings()),
      user_data_manager_(storage_settings_.user_data_manager()),
      context_form_builder_(std::move(context_form_builder)) {
    auto [path, status] = storage_settings_.ensure_valid_storage();
    storage_path_ = std::move(path);
    storage_status_ = std::move(status);
    remove_stale_temporaries();
}

// --- Storage ---------------------------------------------------------------

StorageValidationResult DataRepository::reload_storage() {
    // The folder checks run outside the lock; only the stored results are swapped under it.
    const fs::path path = storage_settings_.load_storage_path();
    try {
        user_data_manager_.ensure_directories();
    } catch (const core::OsError&) {
        // The validation below says what is wrong with the folder.
    }
    StorageValidationResult status = storage_settings_.validate_storage_path(path, true);
    std::lock_guard lock(storage_state_mutex_);
    storage_path_ = path;
    storage_status_ = status;
    return status;
}

StorageValidationResult DataRepository::set_storage_path(const fs::path& storage_path) {
    std::lock_guard lock(storage_state_mutex_);
    storage_status_ = storage_settings_.validate_storage_path(storage_path, true);
    if (storage_status_.valid) {
        (void)storage_settings_.save_storage_path(storage_status_.resolved_path);
        storage_path_ = storage_settings_.load_storage_path();
    }
    return storage_status_;
}

StorageValidationResult DataRepository::ensure_storage_available() {
    StorageValidationResult status = storage_settings_.validate_storage_path(storage_path(), true);
    {
        std::lock_guard lock(storage_state_mutex_);
        storage_status_ = status;
    }
    if (!status.valid) {
        throw StorageUnavailableError(status.message);
    }
    return status;
}

fs::path DataRepository::storage_path() const {
    std::lock_guard lock(storage_state_mutex_);
    return storage_path_;
}

StorageValidationResult DataRepository::storage_status() const {
    std::lock_guard lock(storage_state_mutex_);
    return storage_status_;
}

fs::path DataRepository::candle_folder() const { return storage_path() / "Candle"; }
fs::path DataRepository::tick_folder() const { return storage_path() / "Tick"; }
fs::path DataRepository::symbols_path() const { return user_data_manager_.get_config_directory() / "symbols.json"; }
fs::path DataRepository::metadata_folder() const { return user_data_manager_.get_config_directory() / "metadata"; }

fs::path DataRepository::metadata_path(const fs::path& dataset_path) const {
    return metadata_folder() / (dataset_path.stem().string() + ".metadata.json");
}

Json DataRepository::read_metadata(const fs::path& dataset_path) const {
    const fs::path path = metadata_path(dataset_path);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return Json::object();
    }
    try {
        Json value = core::read_json_file(path);
        return value.is_object() ? value : Json::object();
    } catch (const core::Error&) {
        return Json::object();
    }
}

// --- Symbols ---------------------------------------------------------------

std::string DataRepository::normalize_symbol(std::string_view symbol) {
    std::string out;
    for (const char c : core::trim_ascii(symbol)) {
        if (c == ' ' || c == '/' || c == '_') {
            continue;
        }
        out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return out;
}

std::vector<std::string> DataRepository::read_custom_symbols() const {
    const fs::path path = symbols_path();
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return {};
    }
    Json entries;
    try {
        entries = core::read_json_file(path);
        if (!entries.is_array()) {
            throw core::ValueError("Invalid symbols database: " + path.string());
        }
    } catch (const core::ValueError&) {
        // Unreadable text or the wrong shape: kept for the user, never emptied.
        (void)damaged_files_->set_aside(path);
        return {};
    }
    std::vector<std::string> out;
    for (const auto& entry : entries) {
        std::string symbol = normalize_symbol(entry.is_string() ? entry.get<std::string>() : core::dump_json(entry));
        if (!symbol.empty()) {
            out.push_back(std::move(symbol));
        }
    }
    return out;
}

void DataRepository::write_symbols(const std::vector<std::string>& symbols) const {
    std::vector<std::string> sorted = symbols;
    std::sort(sorted.begin(), sorted.end());
    Json array = Json::array();
    for (const auto& symbol : sorted) {
        array.push_back(symbol);
    }
    const fs::path path = symbols_path();
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    core::publish_text_atomically(path, core::dump_json(array, core::JsonStyle::indented(2)),
                                  core::AtomicFileOptions{}.with_sync(true));
}

std::vector<std::string> DataRepository::custom_symbols() {
    ensure_storage_available();
    return read_custom_symbols();
}

std::vector<std::string> DataRepository::symbols() {
    // A workspace that can be read but not written (a full disk) still shows what it holds.
    if (!reload_storage().readable) {
        return {};
    }
    std::set<std::string> all;
    for (auto& symbol : read_custom_symbols()) {
        all.insert(std::move(symbol));
    }
    for (const bool ticks : {false, true}) {
        for (const auto& file : candidate_dataset_files(ticks ? tick_folder() : candle_folder(), ticks)) {
            if (const auto name = parse_name(file, ticks)) {
                all.insert(name->symbol);
            }
        }
    }
    return {all.begin(), all.end()};
}

std::string DataRepository::add_symbol(std::string_view symbol) {
    ensure_storage_available();
    std::string normalized = normalize_symbol(symbol);
    if (normalized.empty()) {
        throw core::ValueError("Enter a symbol.");
    }
    const bool well_formed = normalized.size() >= 2 && normalized.size() <= 32 &&
                             std::all_of(normalized.begin(), normalized.end(), [](char c) {
                                 return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                             });
    if (!well_formed) {
        throw core::ValueError("Use 2-32 letters or numbers for the symbol.");
    }
    const auto managed = symbols();
    if (std::find(managed.begin(), managed.end(), normalized) != managed.end()) {
        throw core::ValueError(normalized + " is already managed.");
    }
    auto custom = custom_symbols();
    custom.push_back(normalized);
    write_symbols(custom);
    return normalized;
}

void DataRepository::remove_symbol(std::string_view symbol) {
    ensure_storage_available();
    const std::string normalized = normalize_symbol(symbol);
    auto custom = custom_symbols();
    custom.erase(std::remove(custom.begin(), custom.end(), normalized), custom.end());
    write_symbols(custom);
}

// --- Listing ---------------------------------------------------------------

std::map<std::string, SymbolDataInfo, std::less<>> DataRepository::scan() {
    std::map<std::string, SymbolDataInfo, std::less<>> out;
    if (!reload_storage().readable) {
        return out;
    }
    for (const bool ticks : {false, true}) {
        for (const auto& file : candidate_dataset_files(ticks ? tick_folder() : candle_folder(), ticks)) {
            const auto name = parse_name(file, ticks);
            if (!name) {
                continue;
            }
            auto [it, created] = out.try_emplace(name->symbol);
            SymbolDataInfo& info = it->second;
            if (created) {
                info.symbol = name->symbol;
            }
            info.status = std::string(SYMBOL_STATUS_DOWNLOADED);
            if (info.start_date.empty() || name->start_date < info.start_date) {
                info.start_date = name->start_date;
            }
            if (info.end_date.empty() || name->end_date > info.end_date) {
                info.end_date = name->end_date;
            }
            const int start_year = std::stoi(name->start_date.substr(0, 4));
            const int end_year = std::stoi(name->end_date.substr(0, 4));
            info.start_year = info.start_year ? std::min(*info.start_year, start_year) : start_year;
            info.end_year = info.end_year ? std::max(*info.end_year, end_year) : end_year;
            info.storage_bytes += file_size_or_zero(file);
            (ticks ? info.tick_path : info.candle_path) = file.string();
            info.last_updated = modification_time_text(file);
        }
    }
    return out;
}

SymbolDataInfo DataRepository::symbol_info(std::string_view symbol) {
    auto all = scan();
    if (const auto it = all.find(symbol); it != all.end()) {
        return it->second;
    }
    SymbolDataInfo info;
    info.symbol = std::string(symbol);
    return info;
}

std::vector<MarketDatasetInfo> DataRepository::list_folder(const fs::path& folder, bool ticks) {
    std::vector<MarketDatasetInfo> out;
    for (const auto& file : candidate_dataset_files(folder, ticks)) {
        const auto name = parse_name(file, ticks);
        if (!name) {
            continue;
        }
        Json metadata = read_metadata(file);
        const std::string symbol = entry_or(metadata, "symbol", name->symbol);
        // Where the file came from is what its metadata (or a container's own) says; a
        // file copied in by hand says nothing, and is no provider's download.
        std::string provider = entry_text(metadata, "provider");
        if (provider.empty() && ticks && file.extension() == ".vaza") {
            provider = tick_container_provider(file);
        }
        if (provider.empty()) {
            provider = std::string(LOCAL_FILE_PROVIDER);
        }

        // Market repair: files named after a currency pair, an index or a future
        // carry that market even when their metadata predates the classification.
        const std::string stored = entry_text(metadata, "market_id");
        std::string stored_lower = lower(trimmed(stored));
        if (stored_lower.empty()) {
            stored_lower = "unknown";
        }
        const std::string market = canonical_market_id_for_dataset(symbol, provider, stored);
        if (market != "unknown" && market != stored_lower) {
            Json repaired = metadata;
            for (const auto& [key, value] :
                 {std::pair<std::string, std::string>{"symbol", symbol}, {"provider", provider}, {"path", file.string()}}) {
                if (entry_text(repaired, key).empty()) {
                    repaired[key] = value;
                }
            }
            repaired["market_id"] = market;
            if (market == "forex") {
                repaired["exchange_id"] = "forex";
            }
            if (Json* context = repaired.contains("replay_instrument_context") ? &repaired["replay_instrument_context"]
                                                                                : nullptr;
                context != nullptr && context->is_object()) {
                (*context)["market_id"] = market;
                if (market == "forex") {
                    (*context)["exchange_id"] = "forex";
                }
            }
            try {
                write_json_atomically(metadata_path(file), repaired);
            } catch (const core::Error&) {
                core::get_logger(LOGGER)->warn("Could not persist repaired dataset market metadata path={}",
                                               file.string());
            }
            metadata = std::move(repaired);
        }

        // Coverage repair: a candle file copied in without dates of its own is
        // listed with the dates of its first and last rows, not those of its
        // name, so a start can only be picked where there is data.
        bool covered = false;
        bool without_rows = false;
        const bool undated = !metadata.contains("start_date") || !metadata.contains("end_date");
        if (!ticks && file.extension() == ".csv") {
            // Without candles (an empty file, a header alone, another file's
            // header) the file covers nothing, whatever its name or an older
            // listing's repair says: no dates, so nothing counts it as data.
            without_rows = !candle_file_has_candle_rows(file);
            if (const auto dates = undated && !without_rows ? candle_file_dates(file) : std::nullopt) {
                metadata["start_date"] = dates->first;
                metadata["end_date"] = dates->second;
                covered = true;
            }
        }
        // Volume repair: files older than declared volume semantics are classified
        // once from their volume column; the result is kept so the file is not read again.
        const bool classify = !metadata.contains("volume_semantics") && file.extension() == ".csv";
        if (classify) {
            const Json capability = legacy_volume_capability_of_file(file).to_dict();
            for (const auto& [key, value] : capability.items()) {
                metadata[key] = value;
            }
        }
        if (covered || classify) {
            try {
                write_json_atomically(metadata_path(file), metadata);
            } catch (const core::Error&) {
                core::get_logger(LOGGER)->warn("Could not persist repaired dataset {} metadata path={}",
                                               classify ? "volume" : "coverage", file.string());
            }
        }

        MarketDatasetInfo info;
        info.symbol = symbol;
        info.dataset_type = entry_or(metadata, "dataset_type", ticks ? "tick" : "candle");
        info.timeframe = entry_or(metadata, "timeframe", ticks ? std::string_view("Tick") : name->timeframe);
        info.start_date = without_rows ? std::string() : entry_or(metadata, "start_date", name->start_date);
        info.end_date = without_rows ? std::string() : entry_or(metadata, "end_date", name->end_date);
        info.provider = provider;
        info.path = file.string();
        info.storage_bytes = file_size_or_zero(file);
        info.last_updated = modification_time_text(file);
        info.market_id = entry_or(metadata, "market_id", "unknown");
        info.exchange_id = entry_or(metadata, "exchange_id", "unknown");
        // A file named after a currency pair and copied in without metadata is a currency pair.
        info.instrument_type =
            entry_or(metadata, "instrument_type", info.market_id == "forex" ? "currency_pair" : "unknown");
        info.timezone_name = entry_or(metadata, "timezone_name", entry_or(metadata, "timezone", "UTC"));
        info.currency = entry_text(metadata, "currency");
        info.tick_size = real_entry(metadata, "tick_size");
        info.price_precision = int_entry(metadata, "price_precision");
        info.volume_available = truthy(core::find_key(metadata, "volume_available"));
        info.volume_semantics = entry_or(metadata, "volume_semantics", "unavailable");
        info.volume_quality = entry_or(metadata, "volume_quality", "unknown");
        info.volume_source_field = entry_text(metadata, "volume_source_field");
        if (const Json* context = core::find_key(metadata, "replay_instrument_context");
            context != nullptr && context->is_object()) {
            info.replay_instrument_context = *context;
        }
        // The segments a merged candle file records, when they still span its listed dates.
        if (const auto declared = coverage_segments_from_metadata(metadata); declared && declared->size() > 1) {
            const std::vector<CoverageSegment> listed = info.held_segments();
            if (listed.size() == 1 && declared->front().first == listed.front().first &&
                declared->back().last == listed.front().last) {
                info.coverage_segments = *declared;
            }
        }
        info.component_paths = {info.path};
        out.push_back(std::move(info));
    }
    return out;
}

DatasetIdentity DataRepository::canonical_dataset_identity(const MarketDatasetInfo& dataset) {
    const auto id_or_unknown = [](std::string_view text) {
        std::string value = lower(trimmed(text));
        return value.empty() ? std::string("unknown") : value;
    };
    return {id_or_unknown(dataset.market_id),
            id_or_unknown(dataset.exchange_id),
            upper(trimmed(dataset.symbol)),
            lower(trimmed(dataset.provider)),
            lower(dataset.dataset_type),
            upper(dataset.timeframe),
            lower(fs::path(dataset.path).extension().string())};
}

std::vector<MarketDatasetInfo> DataRepository::scan_datasets() {
    if (!reload_storage().readable) {
        return {};
    }
    std::vector<MarketDatasetInfo> records = list_folder(candle_folder(), false);
    for (auto& record : list_folder(tick_folder(), true)) {
        records.push_back(std::move(record));
    }

    // Group by identity, groups in order of first appearance.
    std::vector<std::vector<const MarketDatasetInfo*>> groups;
    std::map<DatasetIdentity, std::size_t> group_of;
    for (const auto& record : records) {
        const auto [it, created] = group_of.try_emplace(canonical_dataset_identity(record), groups.size());
        if (created) {
            groups.emplace_back();
        }
        groups[it->second].push_back(&record);
    }

    std::vector<MarketDatasetInfo> out;
    for (auto& members : groups) {
        if (members.size() == 1) {
            out.push_back(*members.front());
            continue;
        }
        const MarketDatasetInfo& canonical = **std::max_element(
            members.begin(), members.end(), [](const MarketDatasetInfo* a, const MarketDatasetInfo* b) {
                return std::tie(a->end_date, a->start_date, a->path) < std::tie(b->end_date, b->start_date, b->path);
            });
        MarketDatasetInfo merged;
        merged.symbol = canonical.symbol;
        merged.dataset_type = canonical.dataset_type;
        merged.timeframe = canonical.timeframe;
        merged.provider = canonical.provider;
        merged.path = canonical.path;
        merged.market_id = canonical.market_id;
        merged.exchange_id = canonical.exchange_id;
        merged.timezone_name = canonical.timezone_name;
        merged.instrument_type = canonical.instrument_type;
        merged.currency = canonical.currency;
        merged.tick_size = canonical.tick_size;
        merged.price_precision = canonical.price_precision;
        merged.replay_instrument_context = canonical.replay_instrument_context;
        merged.start_date = members.front()->start_date;
        merged.end_date = members.front()->end_date;
        merged.last_updated = members.front()->last_updated;
        for (const MarketDatasetInfo* member : members) {
            merged.start_date = std::min(merged.start_date, member->start_date);
            merged.end_date = std::max(merged.end_date, member->end_date);
            merged.last_updated = std::max(merged.last_updated, member->last_updated);
            merged.storage_bytes += member->storage_bytes;
            merged.volume_available = merged.volume_available || member->volume_available;
        }
        std::stable_sort(members.begin(), members.end(), [](const MarketDatasetInfo* a, const MarketDatasetInfo* b) {
            return std::tie(a->start_date, a->end_date, a->path) < std::tie(b->start_date, b->end_date, b->path);
        });
        // The days the files hold together; a file of unknown dates leaves them unknown.
        std::vector<CoverageSegment> spans;
        bool dated = true;
        for (const MarketDatasetInfo* member : members) {
            const std::vector<CoverageSegment> held = member->held_segments();
            dated = dated && !held.empty();
            spans.insert(spans.end(), held.begin(), held.end());
        }
        if (std::vector<CoverageSegment> joined =
                join_coverage_segments(std::move(spans), candle_period_days(upper(merged.timeframe)));
            dated && joined.size() > 1) {
            merged.coverage_segments = std::move(joined);
        }
        std::set<std::string> seen;
        for (const MarketDatasetInfo* member : members) {
            const std::vector<std::string> own =
                member->component_paths.empty() ? std::vector<std::string>{member->path} : member->component_paths;
            for (const auto& path : own) {
                if (seen.insert(path).second) {
                    merged.component_paths.push_back(path);
                }
            }
        }
        out.push_back(std::move(merged));
    }
    std::stable_sort(out.begin(), out.end(), [](const MarketDatasetInfo& a, const MarketDatasetInfo& b) {
        return std::tie(a.symbol, a.dataset_type, a.timeframe, a.start_date, a.end_date) <
               std::tie(b.symbol, b.dataset_type, b.timeframe, b.start_date, b.end_date);
    });
    return out;
}

std::vector<MarketDatasetInfo> DataRepository::downloaded_datasets_for_replay(std::string_view replay_mode) {
    const std::string_view wanted = replay_mode == "Tick Replay" ? "tick" : "candle";
    std::vector<MarketDatasetInfo> out;
    for (auto& dataset : scan_datasets()) {
        if (dataset.dataset_type == wanted) {
            out.push_back(std::move(dataset));
        }
    }
    return out;
}

MarketDatasetInfo DataRepository::dataset_from_path(const fs::path& path) {
    const std::string wanted = path.string();
    for (auto& dataset : scan_datasets()) {
        if (dataset.path == wanted) {
            return std::move(dataset);
        }
    }
    throw core::FileNotFoundError("Downloaded dataset was not found: " + wanted);
}

// --- Metadata ----------------------------------------------------------------

Json DataRepository::write_dataset_metadata(std::string_view dataset_type, const fs::path& path,
                                            std::string_view symbol, std::string_view timeframe,
                                            RecordTimestamp start_datetime, RecordTimestamp end_datetime,
                                            std::string_view provider, const UniversalDataset* universal_dataset,
                                            std::optional<std::int64_t> record_count_override,
                                            std::span<const CoverageSegment> coverage_segments) {
    Json payload = Json::object();
    payload["symbol"] = std::string(symbol);
    payload["dataset_type"] = std::string(dataset_type);
    payload["timeframe"] = std::string(timeframe);
    payload["start_date"] = date_text(start_datetime);
    payload["end_date"] = date_text(end_datetime);
    payload["provider"] = std::string(provider);
    payload["path"] = path.string();
    // Daily and longer candles are dated by the trading day of their market,
    // as the replay labels them, not by the UTC day their time falls on.
    const auto trading_date = [&](RecordTimestamp value, std::string_view zone) {
        if (dataset_type == "tick") {
            return date_text(value);
        }
        return core::format_iso_date(
            candle_trading_day(value.epoch_us(), value.is_aware(), core::ascii_upper(timeframe), zone));
    };

    if (universal_dataset != nullptr) {
        if (!context_form_builder_) {
            throw core::RuntimeError(
                "Dataset metadata needs the replay instrument context builder, and none was given.");
        }
        const Json context = context_form_builder_(*universal_dataset, path.string());
        const auto context_entry = [&context](std::string_view key) {
            const Json* value = core::find_key(context, key);
            return value == nullptr ? Json(nullptr) : *value;
        };
        payload["market_id"] = context_entry("market_id");
        payload["exchange_id"] = context_entry("exchange_id");
        payload["instrument_type"] = context_entry("instrument_type");
        payload["timezone_name"] = context_entry("timezone_name");
        if (const Json zone = context_entry("timezone_name"); zone.is_string()) {
            payload["start_date"] = trading_date(start_datetime, zone.get<std::string>());
            payload["end_date"] = trading_date(end_datetime, zone.get<std::string>());
        }
        payload["currency"] = context_entry("quote_currency");
        payload["tick_size"] = context_entry("tick_size");
        payload["price_precision"] = context_entry("price_precision");
        const Json volume = VolumeCapability::from_metadata(context_entry("capabilities")).to_dict();
        for (const auto& [key, value] : volume.items()) {
            payload[key] = value;
        }
        payload["schema_id"] = universal_dataset->schema().schema_id;
        payload["record_count"] =
            record_count_override.value_or(static_cast<std::int64_t>(universal_dataset->record_count()));
        payload["replay_instrument_context"] = context;

        const DatasetMetadata& metadata = universal_dataset->metadata();
        const auto provenance = [&](std::string_view key, bool source_record_first) -> Json {
            const std::string name(key);
            if (source_record_first && metadata.source) {
                if (const auto it = metadata.source->metadata.find(name); it != metadata.source->metadata.end()) {
                    return it->second;
                }
            }
            if (const auto it = universal_dataset->source_metadata().find(name);
                it != universal_dataset->source_metadata().end()) {
                return it->second;
            }
            if (const auto it = metadata.metadata.find(name); it != metadata.metadata.end()) {
                return it->second;
            }
            return "";
        };
        payload["dataset_provenance"] = Json{{"provider_id", metadata.provider_id},
                                             {"source_symbol", provenance("source_symbol", true)},
                                             {"provider_maturity", provenance("provider_maturity", false)},
                                             {"adjustment_policy", provenance("adjustment_policy", false)}};
    }
    if (!coverage_segments.empty()) {
        payload[std::string(COVERAGE_SEGMENTS_KEY)] = coverage_segments_to_json(coverage_segments);
    }
    write_json_atomically(metadata_path(path), payload);
    return payload;
}

// --- Symbol files ------------------------------------------------------------

int DataRepository::delete_symbol(std::string_view symbol) {
    ensure_storage_available();
    // Names are compared literally, never as a pattern: a symbol such as "*"
    // must not reach beyond its own files.
    require_valid_deletion_symbol(symbol);
    const std::string prefix = std::string(symbol) + "_";
    int deleted = 0;
    for (const fs::path& folder : {candle_folder(), tick_folder()}) {
        for (const auto& file : folder_files(folder)) {
            const std::string name = file.filename().string();
            const bool ours = name.size() > prefix.size() && name.starts_with(prefix) &&
                              (name.ends_with(".csv") || name.ends_with(".vaza"));
            if (!ours) {
                continue;
            }
            std::error_code ec;
            if (fs::remove(file, ec)) {
                ++deleted;
            } else if (ec) {
                throw core::OsError("Could not delete '" + file.string() + "': " + ec.message());
            }
        }
    }
    return deleted;
}

bool DataRepository::verify_symbol(std::string_view symbol) {
    ensure_storage_available();
    const SymbolDataInfo info = symbol_info(symbol);
    if (!info.is_downloaded()) {
        return false;
    }
    std::error_code ec;
    return (!info.candle_path.empty() && fs::exists(info.candle_path, ec)) ||
           (!info.tick_path.empty() && fs::exists(info.tick_path, ec));
}

}  // namespace tav::storage
