// providers/data_source_manager/CanonicalTickMerge.cpp
#include "providers/data_source_manager/CanonicalTickMerge.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <set>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "core/NumberText.hpp"
#include "core/AsciiText.hpp"
#include "providers/dukascopy_downloader/DownloadClock.hpp"
#include "storage/DatasetCatalogue.hpp"
#include "storage/DatasetDiscovery.hpp"
#include "storage/OVTBinaryReader.hpp"
#include "storage/OVTBinaryWriter.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace tav::providers::dukascopy {

namespace {

using storage::DatasetRecord;
using storage::OVTBinaryReader;
using storage::VAZATickRecord;

constexpr std::string_view MERGE_TMP_SUFFIX = ".merge_tmp.vaza";
constexpr std::size_t CHUNK_TICKS = 8192;

std::optional<core::UtcTimeNs> json_time(const core::Json& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_string()) {
        return std::nullopt;
    }
    return storage::try_catalogue_timestamp(storage::TimeValue(it->get<std::string>()));
}

std::string text_or_empty(const core::Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

//! "X.merge_tmp.vaza" sorts right after "X.vaza".
std::pair<std::string, int> preference_key(const std::filesystem::path& path) {
    std::string text = path.string();
    if (core::ascii_lower(text).ends_with(MERGE_TMP_SUFFIX)) {
        return {text.substr(0, text.size() - MERGE_TMP_SUFFIX.size()) + ".vaza", 1};
    }
    return {text, 0};
}

void check_cancelled(const core::CancellationToken* token) {
    if (token != nullptr && token->is_cancelled()) {
        throw core::RuntimeError("Canonical merge cancelled before publication.");
    }
}

void emit(const ProgressCallback& progress, std::string_view stage, std::string message) {
    if (progress) {
        progress(core::Json{{"stage", stage}, {"message", std::move(message)}});
    }
}

core::Json segments_json(std::span<const BackendSegment> segments) {
    core::Json out = core::Json::array();
    for (const auto& s : segments) {
        out.push_back(s.to_dict());
    }
    return out;
}

struct MergedMetadataInputs {
    core::Json base = core::Json::object();
    bool streaming = true;
    std::string symbol;
    std::string provider;
    core::UtcTimeNs start{};
    core::UtcTimeNs end{};
    std::int64_t total_tick_count = 0;
    std::vector<storage::CoverageRange> coverage;
    std::vector<BackendSegment> backend_segments;
};

core::Json merged_metadata(const MergedMetadataInputs& in) {
    core::Json m = in.base.is_object() ? in.base : core::Json::object();
    const core::Json old = m;
    if (!m.contains("format_version")) {
        m["format_version"] = 1;
    }
    m["symbol"] = in.symbol;
    m["provider"] = in.provider;
    if (in.streaming) {
        const std::string previous = text_or_empty(old, "input_symbol");
        m["input_symbol"] = previous.empty() ? in.symbol : previous;
    } else if (!old.contains("input_symbol")) {
        m["input_symbol"] = in.symbol;
    }
    m["timeframe"] = "Tick";
    if (old.contains("provider_timeframe") && !old["provider_timeframe"].is_null()) {
        m["provider_timeframe"] = old["provider_timeframe"];
    } else if (old.contains("timeframe") && !old["timeframe"].is_null()) {
        m["provider_timeframe"] = old["timeframe"];
    } else {
        m["provider_timeframe"] = "M1";
    }
    m["data_type"] = "tick";
    m["semantic_resolution"] = "Tick";
    m["start_timestamp"] = storage::catalogue_timestamp_text(in.start);
    m["end_timestamp"] = storage::catalogue_timestamp_text(in.end);
    m["total_tick_count"] = in.total_tick_count;
    m["coverage_segments"] = storage::ranges_to_list(in.coverage);
    m["coverage_semantics"] = "resolved_hourly_v1";
    m["backend_coverage_segments"] = segments_json(in.backend_segments);
    m["backend"] = merged_backend_name(in.backend_segments);
    if (!m.contains("price_precision")) {
        m["price_precision"] = 5;
    }
    if (!m.contains("application_version")) {
        m["application_version"] = "Tavrello";
    }
    return m;
}

//! Deletes the folded inputs after the publication; a file already gone is fine.
void delete_inputs(std::span<const DatasetRecord> records, const std::filesystem::path& canonical) {
    for (const auto& record : records) {
        if (record.path == canonical) {
            continue;
        }
        std::error_code error;
        std::filesystem::remove(record.path, error);
        if (error && error != std::errc::no_such_file_or_directory) {
            throw core::OsError(
                fmt::format("Could not delete merged tick file {}: {}", record.path.string(), error.message()));
        }
    }
}

//! A finished merge temporary a crash left under the canonical name's own
//! temporary is an input: it is moved aside first, so writing the new
//! temporary cannot overwrite ticks that are still to be read.
void move_input_off_merge_temp(std::vector<DatasetRecord>& records, const std::filesystem::path& canonical) {
    const auto temp = storage::vaza_temp_path(canonical, storage::VAZATempName::MERGE_TMP);
    for (auto& record : records) {
        if (record.path != temp) {
            continue;
        }
        const std::string stem = temp.string().substr(0, temp.string().size() - MERGE_TMP_SUFFIX.size());
        std::filesystem::path aside;
        for (int n = 0;; ++n) {
            aside = stem + (n == 0 ? std::string(".recovered.vaza") : fmt::format(".recovered_{}.vaza", n));
            if (!std::filesystem::exists(aside)) {
                break;
            }
        }
        std::filesystem::rename(record.path, aside);
        record.path = aside;
    }
}

//! Opens every input in the given order and gathers what the merged metadata
//! needs: all coverage segments, the canonical file's metadata as the base,
//! the backend segments and the sum of the tick counts.
std::vector<std::unique_ptr<OVTBinaryReader>> open_inputs(std::span<const DatasetRecord> records,
                                                          const std::filesystem::path& canonical,
                                                          MergedMetadataInputs& in,
                                                          std::vector<storage::CoverageRange>& all_segments) {
    std::vector<std::unique_ptr<OVTBinaryReader>> readers;
    readers.reserve(records.size());
    for (const auto& record : records) {
        readers.push_back(std::make_unique<OVTBinaryReader>(record.path));
        readers.back()->open();
        const core::Json& metadata = readers.back()->metadata();
        all_segments.insert(all_segments.end(), record.coverage_segments.begin(), record.coverage_segments.end());
        if (record.path == canonical) {
            in.base = metadata;
        }
        auto segments = backend_segments_from_metadata(metadata, record.coverage_segments);
        in.backend_segments.insert(in.backend_segments.end(), segments.begin(), segments.end());
        in.total_tick_count += record.tick_count;
    }
    return readers;
}

storage::VAZAPublishOptions publish_options(const CanonicalMergeRequest& request) {
    storage::VAZAPublishOptions options;
    options.temp_name = storage::VAZATempName::MERGE_TMP;
    options.expected_symbol = request.symbol;
    options.expected_provider = request.provider;
    options.coordinator = request.coordinator;
    return options;
}

CanonicalMergeResult stream_non_overlapping(const CanonicalMergeRequest& request, std::vector<DatasetRecord> records,
                                            const std::filesystem::path& canonical) {
    const MonotonicClock clock = performance_clock();
    const double started = clock();
    check_cancelled(request.cancellation);
    emit(request.progress, "finalizing", "[DUKASCOPY] Merging new coverage into the canonical dataset.");

    std::stable_sort(records.begin(), records.end(), [](const DatasetRecord& a, const DatasetRecord& b) {
        return std::pair(a.coverage_start(), a.coverage_end()) < std::pair(b.coverage_start(), b.coverage_end());
    });
    MergedMetadataInputs in;
    in.symbol = request.symbol;
    in.provider = request.provider;
    std::vector<storage::CoverageRange> all_segments;
    auto readers = open_inputs(records, canonical, in, all_segments);
    std::int64_t input_bytes = 0;
    for (const auto& record : records) {
        input_bytes += record.dataset_size;
    }
    in.coverage = storage::merge_ranges(all_segments);
    in.backend_segments = merge_backend_coverage_segments(std::move(in.backend_segments));
    if (!in.coverage.empty()) {
        in.start = in.coverage.front().start();
        in.end = in.coverage.back().end();
    }
    const core::Json metadata = merged_metadata(in);

    const std::string total_text = core::group_thousands(std::to_string(input_bytes));
    storage::publish_vaza(
        canonical, metadata,
        [&](storage::OVTBinaryWriter& writer) {
            storage::VAZATickArray chunk;
            std::int64_t processed = 0;
            for (const auto& reader : readers) {
                for (std::size_t n = 0; n < reader->index().size(); ++n) {
                    check_cancelled(request.cancellation);
                    reader->read_chunk_into(static_cast<std::int64_t>(n), chunk);
                    writer.write_records(chunk.records());
                    processed += static_cast<std::int64_t>(chunk.size()) * storage::vaza::TICK_RECORD_SIZE;
                    emit(request.progress, "finalizing",
                         fmt::format("[DUKASCOPY] Merging canonical data ({} / {} bytes).",
                                     core::group_thousands(std::to_string(std::min(input_bytes, processed))),
                                     total_text));
                }
            }
            emit(request.progress, "verifying", "[DUKASCOPY] Validating merged coverage before publication.");
            check_cancelled(request.cancellation);
        },
        publish_options(request));
    readers.clear();
    delete_inputs(records, canonical);

    std::error_code ignored;
    const auto output_bytes = std::filesystem::file_size(canonical, ignored);
    CanonicalMergeResult result;
    result.path = canonical;
    result.finalization_metrics = core::Json{
        {"mode", "streaming_non_overlapping_extension"},
        {"record_count", records.size()},
        {"tick_count", in.total_tick_count},
        {"input_bytes", input_bytes},
        {"output_bytes", ignored ? 0 : static_cast<std::int64_t>(output_bytes)},
        {"elapsed_seconds", std::round((clock() - started) * 1e6) / 1e6},
    };
    emit(request.progress, "completed", "[DUKASCOPY] Canonical dataset published.");
    return result;
}

//! Visits the ticks of time-ordered inputs in time order (inputs in the given
//! order among equal times); of the ticks sharing a time, a (bid, ask) pair
//! seen again later keeps only its last occurrence.
void merge_sorted_inputs(const std::vector<std::unique_ptr<OVTBinaryReader>>& readers,
                         const std::function<void(const VAZATickRecord&)>& visit) {
    struct Cursor {
        const OVTBinaryReader* reader = nullptr;
        std::size_t next_chunk = 0;
        storage::VAZATickArray chunk;
        std::size_t position = 0;

        bool load() {
            while (position >= chunk.size()) {
                if (next_chunk >= reader->index().size()) {
                    return false;
                }
                reader->read_chunk_into(static_cast<std::int64_t>(next_chunk++), chunk);
                position = 0;
            }
            return true;
        }
    };
    std::vector<Cursor> cursors(readers.size());
    using Head = std::pair<std::int64_t, std::size_t>;
    std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;
    for (std::size_t i = 0; i < readers.size(); ++i) {
        cursors[i].reader = readers[i].get();
        if (cursors[i].load()) {
            heads.emplace(cursors[i].chunk[0].timestamp_ns, i);
        }
    }
    std::vector<VAZATickRecord> group;
    std::vector<VAZATickRecord> kept;
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    auto flush = [&] {
        if (group.size() == 1) {
            visit(group.front());
        } else if (!group.empty()) {
            kept.clear();
            // Small groups (the usual case) are searched in place; a large
            // one goes through a set so a burst of ticks stays linear.
            const bool small = group.size() <= 32;
            seen.clear();
            for (auto it = group.rbegin(); it != group.rend(); ++it) {
                const std::pair key(std::bit_cast<std::uint64_t>(it->bid), std::bit_cast<std::uint64_t>(it->ask));
                const bool repeated =
                    small ? std::any_of(kept.begin(), kept.end(),
                                        [&](const VAZATickRecord& k) {
                                            return std::pair(std::bit_cast<std::uint64_t>(k.bid),
                                                             std::bit_cast<std::uint64_t>(k.ask)) == key;
                                        })
                          : !seen.insert(key).second;
                if (!repeated) {
                    kept.push_back(*it);
                }
            }
            for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
                visit(*it);
            }
        }
        group.clear();
    };
    while (!heads.empty()) {
        const auto [time, i] = heads.top();
        heads.pop();
        Cursor& cursor = cursors[i];
        if (!group.empty() && group.front().timestamp_ns != time) {
            flush();
        }
        group.push_back(cursor.chunk[cursor.position++]);
        if (cursor.load()) {
            heads.emplace(cursor.chunk[cursor.position].timestamp_ns, i);
        }
    }
    flush();
}

CanonicalMergeResult merge_overlapping(const CanonicalMergeRequest& request, const std::vector<DatasetRecord>& records,
                                       const std::filesystem::path& canonical) {
    CanonicalMergeResult result;
    result.path = canonical;
    MergedMetadataInputs in;
    in.streaming = false;
    in.symbol = request.symbol;
    in.provider = request.provider;
    std::vector<storage::CoverageRange> all_segments;
    auto readers = open_inputs(records, canonical, in, all_segments);
    std::int64_t written = 0;
    std::int64_t first_ns = 0;
    std::int64_t last_ns = 0;
    merge_sorted_inputs(readers, [&](const VAZATickRecord& tick) {
        if (written++ == 0) {
            first_ns = tick.timestamp_ns;
        }
        last_ns = tick.timestamp_ns;
    });
    if (written == 0) {
        return result;
    }
    in.total_tick_count = written;
    in.coverage = storage::merge_ranges(all_segments);
    in.backend_segments = merge_backend_coverage_segments(std::move(in.backend_segments));
    if (in.coverage.empty()) {
        in.start = core::from_epoch_ns(first_ns);
        in.end = core::from_epoch_ns(last_ns);
    } else {
        in.start = in.coverage.front().start();
        in.end = in.coverage.back().end();
    }
    storage::publish_vaza(
        canonical, merged_metadata(in),
        [&](storage::OVTBinaryWriter& writer) {
            std::vector<VAZATickRecord> batch;
            batch.reserve(CHUNK_TICKS);
            merge_sorted_inputs(readers, [&](const VAZATickRecord& tick) {
                batch.push_back(tick);
                if (batch.size() == CHUNK_TICKS) {
                    writer.write_records(batch);
                    batch.clear();
                }
            });
            writer.write_records(batch);
        },
        publish_options(request));
    readers.clear();
    delete_inputs(records, canonical);
    return result;
}

}  // namespace

core::Json BackendSegment::to_dict() const {
    return core::Json{{"backend", backend},
                      {"start", storage::catalogue_timestamp_text(start)},
                      {"end", storage::catalogue_timestamp_text(end)}};
}

std::vector<BackendSegment> backend_segments_from_metadata(const core::Json& metadata,
                                                           std::span<const storage::CoverageRange> fallback_segments) {
    std::vector<BackendSegment> out;
    if (!metadata.is_object()) {
        return out;
    }
    const auto listed = metadata.find("backend_coverage_segments");
    if (listed != metadata.end() && listed->is_array()) {
        for (const auto& entry : *listed) {
            if (!entry.is_object()) {
                continue;
            }
            const auto start = json_time(entry, "start");
            const auto end = json_time(entry, "end");
            if (!start || !end || *end < *start) {
                continue;
            }
            std::string backend = core::ascii_upper(text_or_empty(entry, "backend"));
            out.push_back({backend.empty() ? "UNKNOWN" : std::move(backend), *start, *end});
        }
    }
    if (!out.empty()) {
        return out;
    }
    std::string backend = core::ascii_upper(text_or_empty(metadata, "backend"));
    if (backend.empty()) {
        backend = "UNKNOWN";
    }
    for (const auto& segment : fallback_segments) {
        out.push_back({backend, segment.start(), segment.end()});
    }
    return out;
}

std::vector<BackendSegment> merge_backend_coverage_segments(std::vector<BackendSegment> segments) {
    for (auto& s : segments) {
        s.backend = core::ascii_upper(s.backend);
    }
    std::sort(segments.begin(), segments.end(), [](const BackendSegment& a, const BackendSegment& b) {
        return std::tie(a.start, a.end, a.backend) < std::tie(b.start, b.end, b.backend);
    });
    // Each segment joins the latest one of its own backend, so a segment of
    // another backend sorting between two touching ones does not split them.
    std::vector<BackendSegment> merged;
    std::map<std::string, std::size_t, std::less<>> latest;
    for (auto& s : segments) {
        const auto it = latest.find(s.backend);
        if (it != latest.end() && s.start <= merged[it->second].end + storage::DEFAULT_MERGE_TOLERANCE) {
            merged[it->second].end = std::max(merged[it->second].end, s.end);
        } else {
            latest[s.backend] = merged.size();
            merged.push_back(std::move(s));
        }
    }
    return merged;
}

std::string merged_backend_name(std::span<const BackendSegment> segments) {
    std::set<std::string> named;
    for (const auto& s : segments) {
        if (s.backend != "UNKNOWN") {
            named.insert(s.backend);
        }
    }
    if (named.empty()) {
        return "UNKNOWN";
    }
    return named.size() == 1 ? *named.begin() : "MIXED";
}

std::filesystem::path canonical_dataset_path(std::span<const DatasetRecord> records,
                                             std::span<const DatasetRecord> preferred_records) {
    std::vector<const DatasetRecord*> preferred;
    for (const auto& record : preferred_records) {
        preferred.push_back(&record);
    }
    std::stable_sort(preferred.begin(), preferred.end(), [](const DatasetRecord* a, const DatasetRecord* b) {
        return preference_key(a->path) < preference_key(b->path);
    });
    for (const auto* candidate : preferred) {
        const bool selected = std::any_of(records.begin(), records.end(),
                                          [&](const DatasetRecord& r) { return r.path == candidate->path; });
        if (selected) {
            return candidate->path;
        }
    }
    const auto smallest = std::min_element(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return std::tuple(a.coverage_start(), a.coverage_end(), a.path.string()) <
               std::tuple(b.coverage_start(), b.coverage_end(), b.path.string());
    });
    return smallest == records.end() ? std::filesystem::path() : smallest->path;
}

bool records_are_non_overlapping(std::span<const DatasetRecord> records) {
    std::vector<std::pair<core::UtcTimeNs, core::UtcTimeNs>> envelopes;
    for (const auto& record : records) {
        envelopes.emplace_back(record.coverage_start(), record.coverage_end());
    }
    std::sort(envelopes.begin(), envelopes.end());
    for (std::size_t i = 1; i < envelopes.size(); ++i) {
        if (!(envelopes[i - 1].second < envelopes[i].first)) {
            return false;
        }
    }
    return true;
}

CanonicalMergeResult canonicalize_tick_history(const CanonicalMergeRequest& request) {
    const storage::DatasetCatalogue catalogue = storage::DatasetDiscovery(request.tick_folder).discover();
    std::vector<DatasetRecord> records;
    for (auto& record : catalogue.records_for(request.symbol, request.provider)) {
        if (record.is_healthy() && record.dataset_type == "tick" && core::ascii_lower(record.path.extension().string()) == ".vaza") {
            records.push_back(std::move(record));
        }
    }
    if (records.empty()) {
        return {};
    }
    const std::filesystem::path canonical = canonical_dataset_path(records, request.preferred_records);
    if (records.size() == 1 && records.front().path == canonical) {
        return {canonical, std::nullopt};
    }
    move_input_off_merge_temp(records, canonical);
    if (records_are_non_overlapping(records)) {
        return stream_non_overlapping(request, std::move(records), canonical);
    }
    return merge_overlapping(request, records, canonical);
}

}  // namespace tav::providers::dukascopy
