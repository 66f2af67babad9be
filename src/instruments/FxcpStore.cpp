// instruments/FxcpStore.cpp
#include "instruments/FxcpStore.hpp"

#include <algorithm>
#include <fstream>
#include <tuple>

#include "core/AtomicFile.hpp"
#include "core/Sha256.hpp"
#include "core/StaleTemporaries.hpp"
#include "instruments/ConversionGraphStep.hpp"
#include "instruments/ConversionTempNames.hpp"
#include "instruments/FxcpCodec.hpp"
#include "instruments/FxcpError.hpp"
#include "instruments/forex_conversion.hpp"
#include "instruments/forex_conversion_pack.hpp"

namespace tav::instruments {
namespace {

namespace fs = std::filesystem;

constexpr const char* ESCAPED = "FXCP segment escaped the isolated repository.";
constexpr const char* CHANGED = "FXCP segment is missing or has changed.";
constexpr const char* INDEX_UNSUPPORTED = "FXCP index version is unsupported.";

std::string lower_ascii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return lowered;
}

//! True when `path` names something strictly below `root`; both resolved.
bool fxcp_store_strictly_inside(const fs::path& path, const fs::path& root) {
    const fs::path relative = path.lexically_relative(root);
    if (relative.empty() || relative == ".") {
        return false;
    }
    return *relative.begin() != "..";
}

bool is_version_one(const core::Json* version) {
    return version != nullptr && version->is_number() && version->get<double>() == FXCP_INDEX_VERSION;
}

std::vector<std::byte> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        throw FxcpFormatError(CHANGED);
    }
    const auto size = static_cast<std::size_t>(in.tellg());
    std::vector<std::byte> bytes(size);
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        throw FxcpFormatError(CHANGED);
    }
    return bytes;
}

std::string sha256_of(std::span<const std::byte> bytes) {
    core::Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return hash.finish_hex();
}

core::Json fresh_state(const char* list_key, bool list_is_array) {
    core::Json state = core::Json::object();
    state["version"] = FXCP_INDEX_VERSION;
    state[list_key] = list_is_array ? core::Json::array() : core::Json::object();
    return state;
}

core::Json parse_state_file(const fs::path& path) {
    try {
        return core::read_json_file(path);
    } catch (const std::exception&) {
        throw FxcpFormatError("Unreadable FXCP state: " + path.filename().string() + ".");
    }
}

}  // namespace

FxcpStore::FxcpStore(const fs::path& internal_forex_root)
    : root_(internal_forex_root / "FXCP"),
      index_path_(root_ / "index.json"),
      readiness_path_(root_ / "readiness.json"),
      diagnostics_path_(root_ / "diagnostics.json") {}

std::string FxcpStore::segment_id_for(std::string_view pair, std::string_view provider_id,
                                      core::UtcTimeNs coverage_start, core::UtcTimeNs coverage_end,
                                      std::string_view source_fingerprint) {
    std::string identity = normalize_pair_symbol(pair);
    identity += '|';
    identity += provider_id;
    identity += '|';
    identity += conversion_iso_text(normalize_fxcp_coverage_boundary(coverage_start));
    identity += '|';
    identity += conversion_iso_text(normalize_fxcp_coverage_boundary(coverage_end));
    identity += '|';
    identity += source_fingerprint;
    return "fxcp-" + core::sha256_hex(identity).substr(0, 24);
}

// --- state files ----------------------------------------------------------------

core::TempNameScheme FxcpStore::state_temp_name(const fs::path& state_file) {
    return conversion_temp_name(state_file.stem().string(), state_file.filename().string());
}

std::size_t FxcpStore::remove_stale_temporaries() const {
    std::size_t removed = 0;
    for (const fs::path& state : {index_path_, readiness_path_, diagnostics_path_}) {
        removed += core::remove_stale_temporaries_of(state, state_temp_name(state));
    }
    // The packs, in segments/<provider>/<pair>; links are not followed.
    std::error_code error;
    for (fs::recursive_directory_iterator it(root_ / "segments", error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) {
            removed += core::remove_stale_temporaries(it->path(), FxcpCodec::temp_name_scheme());
        }
    }
    return removed;
}

std::vector<FxcpSegment> FxcpStore::read_index() const {
    std::error_code error;
    if (!fs::exists(index_path_, error)) {
        return {};
    }
    const core::Json payload = parse_state_file(index_path_);
    const core::Json* list = core::find_key(payload, "segments");
    if (!payload.is_object() || !is_version_one(core::find_key(payload, "version")) || list == nullptr ||
        !list->is_array()) {
        throw FxcpFormatError(INDEX_UNSUPPORTED);
    }
    std::vector<FxcpSegment> segments;
    segments.reserve(list->size());
    for (const auto& item : *list) {
        segments.push_back(FxcpSegment::from_json(item));
    }
    return segments;
}

core::Json FxcpStore::read_state(const fs::path& path, const char* list_key, bool list_is_array) const {
    std::error_code error;
    if (!fs::exists(path, error)) {
        return fresh_state(list_key, list_is_array);
    }
    core::Json payload = parse_state_file(path);
    if (!payload.is_object()) {
        throw FxcpFormatError("Unreadable FXCP state: " + path.filename().string() + ".");
    }
    auto found = payload.find(list_key);
    if (found == payload.end()) {
        payload[list_key] = list_is_array ? core::Json::array() : core::Json::object();
    } else if (list_is_array ? !found->is_array() : !found->is_object()) {
        throw FxcpFormatError("Unreadable FXCP state: " + path.filename().string() + ".");
    }
    return payload;
}

void FxcpStore::write_state(const fs::path& path, const core::Json& payload) const {
    fs::create_directories(path.parent_path());
    core::publish_text_atomically(path, core::dump_json(payload, core::JsonStyle::indented(2, true)),
                                  core::AtomicFileOptions{}.with_temp_name(state_temp_name(path)).with_sync(true));
}

// --- segments -------------------------------------------------------------------

std::vector<FxcpSegment> FxcpStore::segments(std::string_view pair, std::string_view provider_id) const {
    const std::string wanted_pair = normalize_pair_symbol(pair);
    const std::string wanted_provider = lower_ascii(provider_id);
    std::vector<FxcpSegment> result = read_index();
    std::erase_if(result, [&](const FxcpSegment& segment) {
        return (!wanted_pair.empty() && segment.pair != wanted_pair) ||
               (!wanted_provider.empty() && lower_ascii(segment.provider_id) != wanted_provider);
    });
    std::stable_sort(result.begin(), result.end(), [](const FxcpSegment& a, const FxcpSegment& b) {
        return std::tie(a.pair, a.coverage_start, a.segment_id) < std::tie(b.pair, b.coverage_start, b.segment_id);
    });
    return result;
}

FxcpSegment FxcpStore::write_segment(std::string_view pair, std::string_view provider_id,
                                     core::UtcTimeNs coverage_start, core::UtcTimeNs coverage_end,
                                     std::span<const std::int64_t> timestamps_ns, std::span<const double> rates,
                                     std::string_view source_kind, std::string_view source_fingerprint) {
    const std::string normalized = normalize_pair_symbol(pair);
    FxcpSegment segment;
    segment.segment_id = segment_id_for(normalized, provider_id, coverage_start, coverage_end, source_fingerprint);
    const fs::path path = root_ / "segments" / lower_ascii(provider_id) / normalized / (segment.segment_id + ".fxcp");
    // Provider ids and pairs come from outside: neither may lead the pack
    // out of the repository ("..", separators, links).
    const fs::path resolved = resolved_path(path);
    if (!fxcp_store_strictly_inside(resolved, resolved_path(root_)) ||
        !fxcp_store_strictly_inside(resolved, resolved_path(root_ / "segments"))) {
        throw FxcpFormatError(ESCAPED);
    }

    const std::lock_guard guard(*lock_);
    FxcpCodec::write(resolved, normalized, provider_id, coverage_start, coverage_end, timestamps_ns, rates,
                     source_kind, source_fingerprint);
    const auto bytes = file_bytes(resolved);
    const FxcpPack pack = FxcpCodec::decode(bytes);
    const core::Json& metadata = pack.metadata();
    segment.pair = normalized;
    segment.provider_id = std::string(provider_id);
    segment.coverage_start = mapping_text(metadata, "coverage_start");
    segment.coverage_end = mapping_text(metadata, "coverage_end");
    segment.observation_start = mapping_text(metadata, "observation_start");
    segment.observation_end = mapping_text(metadata, "observation_end");
    segment.observation_count = static_cast<std::int64_t>(pack.size());
    segment.path = resolved_path(resolved).string();
    segment.fingerprint = sha256_of(bytes);
    segment.source_kind = std::string(source_kind);
    segment.source_fingerprint = std::string(source_fingerprint);

    std::vector<FxcpSegment> index = read_index();
    std::erase_if(index, [&](const FxcpSegment& existing) { return existing.segment_id == segment.segment_id; });
    index.push_back(segment);
    core::Json list = core::Json::array();
    for (const auto& entry : index) {
        list.push_back(entry.to_json());
    }
    core::Json payload = core::Json::object();
    payload["version"] = FXCP_INDEX_VERSION;
    payload["segments"] = std::move(list);
    write_state(index_path_, payload);
    return segment;
}

FxcpPack FxcpStore::validate(const FxcpSegment& segment) const {
    const fs::path path = resolved_path(segment.path);
    if (segment.path.empty() || !fxcp_store_strictly_inside(path, resolved_path(root_))) {
        throw FxcpFormatError(ESCAPED);
    }
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        throw FxcpFormatError(CHANGED);
    }
    const auto bytes = file_bytes(path);
    if (sha256_of(bytes) != segment.fingerprint) {
        throw FxcpFormatError(CHANGED);
    }
    FxcpPack pack = FxcpCodec::decode(bytes);
    const core::Json& metadata = pack.metadata();
    const core::Json* count = core::find_key(metadata, "observation_count");
    const bool count_agrees = segment.observation_count && count != nullptr && count->is_number_integer() &&
                              count->get<std::int64_t>() == *segment.observation_count;
    const auto text_agrees = [&](const char* key, const std::string& value) {
        const core::Json* stored = core::find_key(metadata, key);
        return stored != nullptr && stored->is_string() && stored->get_ref<const std::string&>() == value;
    };
    if (!text_agrees("pair", segment.pair) || !text_agrees("provider_id", segment.provider_id) ||
        !text_agrees("coverage_start", segment.coverage_start) ||
        !text_agrees("coverage_end", segment.coverage_end) ||
        !text_agrees("observation_start", segment.observation_start) ||
        !text_agrees("observation_end", segment.observation_end) || !count_agrees) {
        throw FxcpFormatError("FXCP index and artifact metadata disagree.");
    }
    const auto start = fxcp_boundary_from_text(segment.coverage_start);
    if (!start || normalize_fxcp_coverage_boundary(core::from_epoch_ns(pack.timestamps_ns().front())) > *start) {
        throw FxcpFormatError("FXCP has no causal observation at coverage start.");
    }
    return pack;
}

std::vector<FxcpStore::Usable> FxcpStore::usable_segments(std::string_view pair, std::string_view provider_id) const {
    std::vector<Usable> usable;
    for (auto& segment : segments(pair, provider_id)) {
        try {
            (void)validate(segment);
        } catch (const FxcpError&) {
            continue;
        } catch (const core::ValueError&) {
            continue;
        } catch (const core::KeyError&) {
            continue;
        } catch (const core::OsError&) {
            continue;
        } catch (const fs::filesystem_error&) {
            continue;
        }
        const auto start = fxcp_boundary_from_text(segment.coverage_start);
        const auto end = fxcp_boundary_from_text(segment.coverage_end);
        if (start && end) {
            usable.push_back({std::move(segment), *start, *end});
        }
    }
    return usable;
}

std::vector<FxcpSegment> FxcpStore::covering(std::string_view pair, std::string_view provider_id,
                                             core::UtcTimeNs start, core::UtcTimeNs end) const {
    const core::UtcTime from = normalize_fxcp_coverage_boundary(start);
    const core::UtcTime to = normalize_fxcp_coverage_boundary(end);
    std::vector<Usable> candidates = usable_segments(pair, provider_id);
    std::erase_if(candidates, [&](const Usable& c) { return c.end < from || c.start > to; });
    std::stable_sort(candidates.begin(), candidates.end(), [](const Usable& a, const Usable& b) {
        return a.start != b.start ? a.start < b.start : a.end > b.end;
    });
    std::vector<FxcpSegment> selected;
    core::UtcTime cursor = from;
    for (auto& candidate : candidates) {
        if (candidate.start > cursor) {
            return {};  // a gap before this segment
        }
        if (candidate.end >= cursor) {
            (void)validate(candidate.segment);  // it may have changed since the scan: now it raises
            selected.push_back(std::move(candidate.segment));
            cursor = candidate.end;
            if (cursor >= to) {
                return selected;
            }
        }
    }
    return {};
}

std::vector<FxcpInterval> FxcpStore::missing_intervals(std::string_view pair, std::string_view provider_id,
                                                       core::UtcTimeNs start, core::UtcTimeNs end) const {
    const core::UtcTime from = normalize_fxcp_coverage_boundary(start);
    const core::UtcTime to = normalize_fxcp_coverage_boundary(end);
    std::vector<FxcpInterval> ranges;
    for (const auto& usable : usable_segments(pair, provider_id)) {
        if (usable.end >= from && usable.start <= to) {
            ranges.emplace_back(std::max(from, usable.start), std::min(to, usable.end));
        }
    }
    std::sort(ranges.begin(), ranges.end());
    if (from == to && ranges.empty()) {
        return {{from, to}};
    }
    std::vector<FxcpInterval> gaps;
    core::UtcTime cursor = from;
    for (const auto& [left, right] : ranges) {
        if (left > cursor) {
            gaps.emplace_back(cursor, left);
        }
        cursor = std::max(cursor, right);
    }
    if (cursor < to) {
        gaps.emplace_back(cursor, to);
    }
    return gaps;
}

// --- readiness and diagnostics ----------------------------------------------------

void FxcpStore::record_readiness(std::string_view dataset_key, const core::Json& payload) {
    const std::lock_guard guard(*lock_);
    core::Json state = read_state(readiness_path_, "datasets", false);
    state["datasets"][std::string(dataset_key)] = payload;
    write_state(readiness_path_, state);
}

core::Json FxcpStore::readiness(std::string_view dataset_key) const {
    const core::Json state = read_state(readiness_path_, "datasets", false);
    const core::Json* record = core::find_key(state.at("datasets"), dataset_key);
    return record != nullptr ? *record : core::Json::object();
}

void FxcpStore::record_diagnostic(const core::Json& payload) {
    const std::lock_guard guard(*lock_);
    core::Json state = read_state(diagnostics_path_, "events", true);
    core::Json& events = state["events"];
    events.push_back(payload);
    if (events.size() > MAX_DIAGNOSTIC_EVENTS) {
        const auto excess = static_cast<std::ptrdiff_t>(events.size() - MAX_DIAGNOSTIC_EVENTS);
        events.erase(events.begin(), events.begin() + excess);
    }
    write_state(diagnostics_path_, state);
}

core::Json FxcpStore::diagnostics() const { return read_state(diagnostics_path_, "events", true)["events"]; }

}  // namespace tav::instruments
