// instruments/InternalForexConversionStore.cpp
#include "instruments/InternalForexConversionStore.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <tuple>

#include "core/AtomicFile.hpp"
#include "core/CsvReader.hpp"
#include "core/IsoTime.hpp"
#include "core/Json.hpp"
#include "core/Sha256.hpp"
#include "core/StaleTemporaries.hpp"
#include "core/Uuid.hpp"
#include "instruments/ConversionContextError.hpp"
#include "instruments/ConversionGraphStep.hpp"
#include "instruments/ConversionTempNames.hpp"
#include "instruments/forex_conversion.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace tav::instruments {
namespace {

namespace fs = std::filesystem;

std::string internal_forex_conversion_store_lower_ascii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return lowered;
}

std::string internal_forex_conversion_store_upper_ascii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return upper;
}

std::string trimmed_lower(std::string_view text) { return internal_forex_conversion_store_lower_ascii(core::trim_ascii(text)); }

bool inside(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty() && std::next(r) == root.end()) {
            break;  // a root written with a trailing separator
        }
        if (p == path.end() || *p != *r) {
            return false;
        }
    }
    return true;
}

std::string dataset_id_of(std::string_view provider_id, std::string_view pair, std::string_view dataset_type,
                          std::string_view timeframe, const std::string& path) {
    std::string identity = internal_forex_conversion_store_lower_ascii(provider_id);
    identity += '|';
    identity += pair;
    identity += '|';
    identity += dataset_type;
    identity += '|';
    identity += timeframe;
    identity += '|';
    identity += path;
    return "fxcd-" + core::sha256_hex(identity).substr(0, 20);
}

std::string safe_provider(std::string_view provider_id) {
    std::string safe;
    for (char c : provider_id) {
        const auto u = static_cast<unsigned char>(c);
        safe.push_back(std::isalnum(u) != 0 && u < 0x80 ? static_cast<char>(std::tolower(u)) : '_');
    }
    const auto first = safe.find_first_not_of('_');
    if (first == std::string::npos) {
        return "provider";
    }
    const auto last = safe.find_last_not_of('_');
    return safe.substr(first, last - first + 1);
}

}  // namespace

// --- InternalConversionDataset ------------------------------------------------

std::optional<core::UtcTimeNs> InternalConversionDataset::start() const noexcept {
    return parse_conversion_time(coverage_start);
}

std::optional<core::UtcTimeNs> InternalConversionDataset::end() const noexcept {
    return parse_conversion_time(coverage_end);
}

core::Json InternalConversionDataset::to_json() const {
    core::Json mapping = core::Json::object();
    mapping["dataset_id"] = dataset_id;
    mapping["pair"] = pair;
    mapping["provider_id"] = provider_id;
    mapping["dataset_type"] = dataset_type;
    mapping["timeframe"] = timeframe;
    mapping["coverage_start"] = coverage_start;
    mapping["coverage_end"] = coverage_end;
    mapping["path"] = path;
    mapping["fingerprint"] = fingerprint;
    mapping["observation_policy"] = observation_policy;
    return mapping;
}

InternalConversionDataset InternalConversionDataset::from_json(const core::Json& mapping) {
    InternalConversionDataset entry;
    entry.dataset_id = mapping_text(mapping, "dataset_id");
    entry.pair = mapping_text(mapping, "pair");
    entry.provider_id = mapping_text(mapping, "provider_id");
    entry.dataset_type = mapping_text(mapping, "dataset_type");
    entry.timeframe = mapping_text(mapping, "timeframe");
    entry.coverage_start = mapping_text(mapping, "coverage_start");
    entry.coverage_end = mapping_text(mapping, "coverage_end");
    entry.path = mapping_text(mapping, "path");
    entry.fingerprint = mapping_text(mapping, "fingerprint");
    entry.observation_policy = mapping_text(mapping, "observation_policy");
    return entry;
}

// --- InternalForexConversionStore ---------------------------------------------

InternalForexConversionStore::InternalForexConversionStore(fs::path root)
    : root_(std::move(root)), index_path_(root_ / INDEX_FILE_NAME) {}

fs::path InternalForexConversionStore::require_internal_path(const fs::path& path) const {
    fs::path resolved = resolved_path(path);
    if (!inside(resolved, resolved_path(root_))) {
        throw ConversionContextError("Internal conversion data escaped its isolated root.");
    }
    return resolved;
}

std::vector<InternalConversionDataset> InternalForexConversionStore::read_index() const {
    std::error_code error;
    if (!fs::exists(index_path_, error)) {
        return {};
    }
    core::Json payload;
    try {
        payload = core::read_json_file(index_path_);
    } catch (const std::exception&) {
        throw ConversionContextError("Internal conversion index is unreadable.");
    }
    const core::Json* version = core::find_key(payload, "version");
    const core::Json* datasets = core::find_key(payload, "datasets");
    const bool version_one = version != nullptr && version->is_number() && !version->is_boolean() &&
                             version->get<double>() == INTERNAL_INDEX_VERSION;
    if (!payload.is_object() || !version_one || datasets == nullptr || !datasets->is_array()) {
        throw ConversionContextError("Internal conversion index version is unsupported.");
    }
    std::vector<InternalConversionDataset> entries;
    for (const auto& item : *datasets) {
        if (!item.is_object()) {
            throw ConversionContextError("Internal conversion index version is unsupported.");
        }
        entries.push_back(InternalConversionDataset::from_json(item));
    }
    return entries;
}

void InternalForexConversionStore::write_index(const std::vector<InternalConversionDataset>& datasets) const {
    fs::create_directories(root_);
    core::Json list = core::Json::array();
    for (const auto& entry : datasets) {
        list.push_back(entry.to_json());
    }
    core::Json payload = core::Json::object();
    payload["version"] = INTERNAL_INDEX_VERSION;
    payload["datasets"] = std::move(list);
    core::publish_text_atomically(index_path_, core::dump_json(payload, core::JsonStyle::indented(2, true)),
                                  core::AtomicFileOptions{}.with_temp_name(index_temp_name()).with_sync(true));
}

core::TempNameScheme InternalForexConversionStore::index_temp_name() {
    return conversion_temp_name("conversion_index", std::string(INDEX_FILE_NAME));
}

std::size_t InternalForexConversionStore::remove_stale_temporaries() const {
    return core::remove_stale_temporaries_of(index_path_, index_temp_name());
}

std::vector<InternalConversionDataset> InternalForexConversionStore::entries() const {
    auto list = read_index();
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return std::tie(a.pair, a.provider_id, a.dataset_type, a.path) <
               std::tie(b.pair, b.provider_id, b.dataset_type, b.path);
    });
    return list;
}

bool InternalForexConversionStore::file_unchanged(const fs::path& path, const std::string& fingerprint) const {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        return false;
    }
    try {
        return file_fingerprint(path) == fingerprint;
    } catch (const core::OsError&) {
        return false;
    }
}

std::optional<InternalConversionDataset> InternalForexConversionStore::find_covering(std::string_view pair,
                                                                                     std::string_view provider_id,
                                                                                     core::UtcTimeNs start,
                                                                                     core::UtcTimeNs end) const {
    const std::string wanted_pair = require_supported_pair(pair);
    const std::string provider = trimmed_lower(provider_id);
    std::optional<InternalConversionDataset> best;
    for (const auto& entry : entries()) {
        const fs::path path = require_internal_path(entry.path);
        const auto entry_start = entry.start();
        const auto entry_end = entry.end();
        if (entry.pair != wanted_pair || internal_forex_conversion_store_lower_ascii(entry.provider_id) != provider || !entry_start ||
            !entry_end || *entry_start > start || *entry_end < end || !file_unchanged(path, entry.fingerprint)) {
            continue;
        }
        const auto better = [&](const InternalConversionDataset& a, const InternalConversionDataset& b) {
            const bool a_tick = a.dataset_type == "tick";
            const bool b_tick = b.dataset_type == "tick";
            if (a_tick != b_tick) {
                return a_tick;
            }
            const auto a_end = *a.end();
            const auto b_end = *b.end();
            if (a_end != b_end) {
                return a_end > b_end;
            }
            return a.path > b.path;
        };
        if (!best || better(entry, *best)) {
            best = entry;
        }
    }
    return best;
}

fs::path InternalForexConversionStore::validate_entry(const InternalConversionDataset& entry) const {
    const fs::path path = require_internal_path(entry.path);
    if (!file_unchanged(path, entry.fingerprint)) {
        throw ConversionCoverageUnavailable("Internal historical conversion context is missing or has changed.");
    }
    return path;
}

InternalConversionDataset InternalForexConversionStore::register_dataset(const InternalConversionDataset& entry) const {
    (void)require_internal_path(entry.path);
    auto datasets = read_index();
    std::erase_if(datasets, [&](const auto& existing) { return existing.dataset_id == entry.dataset_id; });
    datasets.push_back(entry);
    write_index(datasets);
    return entry;
}

InternalConversionDataset InternalForexConversionStore::register_vaza(const fs::path& path, std::string_view pair,
                                                                      std::string_view provider_id) const {
    const fs::path resolved = require_internal_path(path);
    const std::string valid_pair = require_supported_pair(pair);
    storage::VAZAPublicationSummary summary;
    try {
        summary = storage::validate_vaza_publication(resolved, valid_pair, provider_id);
    } catch (const std::exception&) {
        throw ConversionContextError("Internal conversion Tick artifact failed validation.");
    }
    InternalConversionDataset entry;
    entry.path = resolved.string();
    entry.dataset_id = dataset_id_of(provider_id, pair, "tick", "Tick", entry.path);
    entry.pair = valid_pair;
    entry.provider_id = trimmed_lower(provider_id);
    entry.dataset_type = "tick";
    entry.timeframe = "Tick";
    entry.coverage_start = summary.start_timestamp;
    entry.coverage_end = summary.end_timestamp;
    entry.fingerprint = file_fingerprint(resolved);
    entry.observation_policy = "latest_tick_at_or_before";
    return register_dataset(entry);
}

InternalConversionDataset InternalForexConversionStore::register_candle_csv(const fs::path& path,
                                                                            std::string_view pair,
                                                                            std::string_view provider_id,
                                                                            std::string_view timeframe) const {
    const fs::path resolved = require_internal_path(path);
    const std::string valid_pair = require_supported_pair(pair);
    const core::MappedFile file(resolved);
    core::CsvReader reader(file.text());
    std::optional<std::size_t> time_column;
    bool has_open = false;
    if (reader.next()) {
        for (std::size_t i = 0; i < reader.size(); ++i) {
            const auto name = core::trim_ascii(reader[i]);
            if (name == "time" && !time_column) {
                time_column = i;
            }
            has_open = has_open || name == "open";
        }
    }
    if (!time_column || !has_open) {
        throw ConversionContextError("Internal Candle support requires time and open columns.");
    }
    std::optional<core::UtcTimeNs> first;
    std::optional<core::UtcTimeNs> last;
    while (reader.next()) {
        if (const auto at = parse_conversion_time(reader[*time_column])) {
            if (!first) {
                first = at;
            }
            last = at;
        }
    }
    if (!first) {
        throw ConversionContextError("Internal Candle support has no valid timestamps.");
    }
    const std::string trimmed_timeframe(core::trim_ascii(timeframe));
    InternalConversionDataset entry;
    entry.path = resolved.string();
    entry.dataset_id = dataset_id_of(provider_id, pair, "candle", timeframe, entry.path);
    entry.pair = valid_pair;
    entry.provider_id = trimmed_lower(provider_id);
    entry.dataset_type = "candle";
    entry.timeframe = trimmed_timeframe.empty() ? std::string("M1") : internal_forex_conversion_store_upper_ascii(trimmed_timeframe);
    entry.coverage_start = conversion_iso_text(*first);
    entry.coverage_end = conversion_iso_text(*last);
    entry.fingerprint = file_fingerprint(resolved);
    entry.observation_policy = "candle_open_at_open_timestamp";
    return register_dataset(entry);
}

fs::path InternalForexConversionStore::acquisition_root(std::string_view provider_id, std::string_view pair) const {
    return root_ / "Providers" / safe_provider(provider_id) / require_supported_pair(pair);
}

fs::path InternalForexConversionStore::create_acquisition_request_root(std::string_view provider_id,
                                                                       std::string_view pair, core::UtcTimeNs start,
                                                                       core::UtcTimeNs end) const {
    const std::string identity = conversion_iso_text(start) + "|" + conversion_iso_text(end);
    const std::string stem = "request_" + core::sha256_hex(identity).substr(0, 16);
    const fs::path requests = acquisition_root(provider_id, pair) / "Requests";
    fs::create_directories(requests);
    for (int counter = 0; counter <= 9999; ++counter) {
        std::string name = stem;
        if (counter > 0) {
            char suffix[8];
            std::snprintf(suffix, sizeof suffix, "_%04d", counter);
            name += suffix;
        }
        const fs::path candidate = requests / name;
        // create_directory reports false, without an error, when the folder exists.
        if (fs::create_directory(candidate)) {
            return candidate;
        }
    }
    throw ConversionContextError("Unable to reserve an internal acquisition folder.");
}

}  // namespace tav::instruments
