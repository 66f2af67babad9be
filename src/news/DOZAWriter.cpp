#include "news/DOZAWriter.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include <zlib.h>

#include "core/AtomicFile.hpp"
#include "core/JsonFragments.hpp"
#include "core/Sha256.hpp"
#include "core/StaleTemporaries.hpp"
#include "core/Uuid.hpp"
#include "news/DOZAReader.hpp"
#include "news/NewsNormalization.hpp"
#include "news/NewsText.hpp"

namespace tav::news {

namespace {

using core::Json;

core::UtcTime system_now() {
    return std::chrono::floor<core::Microseconds>(std::chrono::system_clock::now());
}

std::string provider_display_name(const std::string& key) {
    std::string words = key;
    std::replace(words.begin(), words.end(), '_', ' ');
    return title_case(words);
}

Json provider_entries(const std::vector<std::string_view>& keys, const std::optional<std::string>& provider,
                      const std::optional<std::string>& provider_version, const std::string& retrieval_mode) {
    Json entries = Json::array();
    const auto entry = [&](std::string_view key) {
        return Json{{"provider_key", key},
                    {"provider_name", provider.value_or(provider_display_name(std::string(key)))},
                    {"provider_version", provider_version.value_or("")},
                    {"source_url", nullptr},
                    {"license_note", nullptr},
                    {"retrieval_started_utc", nullptr},
                    {"retrieval_completed_utc", nullptr},
                    {"retrieval_mode", retrieval_mode}};
    };
    if (keys.empty()) {
        entries.push_back(entry(provider.value_or("unknown")));
    }
    for (const std::string_view key : keys) {
        entries.push_back(entry(key));
    }
    return entries;
}

// The distinct texts of a set gathered event by event, in code-point (byte) order.
class DozaDistinctTexts {
public:
    explicit DozaDistinctTexts(std::size_t expected) { seen_.reserve(expected); }
    void add(std::string_view text) { seen_.insert(text); }
    [[nodiscard]] std::vector<std::string_view> sorted() const {
        std::vector<std::string_view> texts(seen_.begin(), seen_.end());
        std::sort(texts.begin(), texts.end());
        return texts;
    }
    [[nodiscard]] Json sorted_list() const {
        Json list = Json::array();
        for (const std::string_view text : sorted()) {
            list.push_back(text);
        }
        return list;
    }

private:
    std::unordered_set<std::string_view> seen_;
};

// The index objects hold one key per event. Their entries are gathered as (key, value)
// pairs in event order and sorted by key, stably, so the values of one key keep event
// order; the objects are written as text in key order (the byte order of UTF-8 keys is
// their code-point order): canonical JSON objects.
template <typename Value>
using DozaIndexPairs = std::vector<std::pair<std::string_view, Value>>;

const core::JsonStyle& doza_index_style() {
    static const core::JsonStyle style = core::JsonStyle::compact_sorted();
    return style;
}

template <typename Value>
void doza_index_sort(DozaIndexPairs<Value>& pairs) {
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// key -> list of every value with that key.
std::string doza_index_lists(DozaIndexPairs<std::string_view> pairs) {
    doza_index_sort(pairs);
    std::string out;
    out.reserve(pairs.size() * 64 + 2);
    out.push_back('{');
    for (std::size_t i = 0; i < pairs.size();) {
        if (i > 0) {
            out.push_back(',');
        }
        const std::string_view key = pairs[i].first;
        core::append_json_string(out, key, doza_index_style());
        out.append(":[");
        for (std::size_t first = i; i < pairs.size() && pairs[i].first == key; ++i) {
            if (i > first) {
                out.push_back(',');
            }
            core::append_json_string(out, pairs[i].second, doza_index_style());
        }
        out.push_back(']');
    }
    out.push_back('}');
    return out;
}

// key -> the value given last for it.
template <typename Value, typename WriteValue>
std::string doza_index_last(DozaIndexPairs<Value> pairs, WriteValue write_value) {
    doza_index_sort(pairs);
    std::string out;
    out.reserve(pairs.size() * 64 + 2);
    out.push_back('{');
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i + 1 < pairs.size() && pairs[i + 1].first == pairs[i].first) {
            continue;
        }
        if (out.size() > 1) {
            out.push_back(',');
        }
        core::append_json_string(out, pairs[i].first, doza_index_style());
        out.push_back(':');
        write_value(out, pairs[i].second);
    }
    out.push_back('}');
    return out;
}

}  // namespace

DOZAPayload build_doza_payload(std::span<const NormalizedNewsEvent> events, const std::string& uuid,
                               core::UtcTime created, core::UtcTime updated,
                               const std::optional<std::string>& provider,
                               const std::optional<std::string>& provider_version, const std::string& retrieval_mode,
                               const std::string& generator_version) {
    // Records in their stored order: unscheduled first, then by time, date and release id.
    std::vector<std::string> scheduled_texts;
    std::vector<std::string> date_texts;
    scheduled_texts.reserve(events.size());
    date_texts.reserve(events.size());
    for (const NormalizedNewsEvent& event : events) {
        scheduled_texts.push_back(event->scheduled_utc ? doza_utc_text(*event->scheduled_utc) : std::string());
        date_texts.push_back(format_date(event->local_date));
    }
    std::vector<std::size_t> order(events.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::tie(scheduled_texts[a], date_texts[a], events[a]->release_id) <
               std::tie(scheduled_texts[b], date_texts[b], events[b]->release_id);
    });
    DozaIndexPairs<std::size_t> by_release_id;
    by_release_id.reserve(order.size());
    for (std::size_t position = 0; position < order.size(); ++position) {
        by_release_id.emplace_back(events[order[position]]->release_id, position);
    }

    DozaIndexPairs<std::string_view> by_internal_event_id;
    DozaIndexPairs<std::string_view> by_provider;
    DozaIndexPairs<std::string_view> by_scheduled_utc;
    DozaIndexPairs<std::string_view> by_local_date;
    DozaIndexPairs<std::string_view> by_currency;
    DozaIndexPairs<std::string_view> by_impact;
    for (auto* pairs : {&by_internal_event_id, &by_provider, &by_scheduled_utc, &by_local_date, &by_currency, &by_impact}) {
        pairs->reserve(events.size());
    }
    std::vector<std::string> provider_texts;
    provider_texts.reserve(events.size());
    DozaDistinctTexts provider_keys(16);
    DozaDistinctTexts currencies(16);
    DozaDistinctTexts impacts(8);
    DozaDistinctTexts strings(events.size());
    std::optional<std::string_view> first_date;
    std::optional<std::string_view> last_date;
    std::optional<std::string_view> first_time;
    std::optional<std::string_view> last_time;
    std::int64_t deleted = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const NormalizedNewsEventFields& e = events[i].fields();
        const std::string_view impact = core::enum_text(e.impact);
        by_internal_event_id.emplace_back(e.internal_event_id, e.release_id);
        provider_texts.push_back(e.provider_key + ":" + e.provider_release_id);
        by_provider.emplace_back(provider_texts.back(), e.release_id);
        if (e.scheduled_utc) {
            const std::string_view time = scheduled_texts[i];
            by_scheduled_utc.emplace_back(time, e.release_id);
            first_time = std::min(first_time.value_or(time), time);
            last_time = std::max(last_time.value_or(time), time);
        }
        const std::string_view date = date_texts[i];
        by_local_date.emplace_back(date, e.release_id);
        by_currency.emplace_back(e.currency, e.release_id);
        by_impact.emplace_back(impact, e.release_id);
        first_date = std::min(first_date.value_or(date), date);
        last_date = std::max(last_date.value_or(date), date);
        provider_keys.add(e.provider_key);
        currencies.add(e.currency);
        impacts.add(impact);
        for (const std::string* text : {&e.provider_key, &e.title, &e.currency, &e.country, &e.source_timezone}) {
            if (!text->empty()) {
                strings.add(*text);
            }
        }
        for (const auto* text : {&e.normalized_title, &e.category, &e.subcategory}) {
            if (*text && !(*text)->empty()) {
                strings.add(**text);
            }
        }
        deleted += e.revision_status == RevisionStatus::DELETED ? 1 : 0;
    }
    const auto count = static_cast<std::int64_t>(events.size());
    const auto text_or_null = [](const std::optional<std::string_view>& text) {
        return text ? Json(*text) : Json(nullptr);
    };

    const Json providers = provider_entries(provider_keys.sorted(), provider, provider_version, retrieval_mode);
    Json provider_versions = Json::object();
    for (const Json& entry : providers) {
        provider_versions[entry["provider_key"].get<std::string>()] = entry["provider_version"];
    }
    const Json metadata = {{"database_uuid", uuid},
                           {"schema_version", DOZA_SCHEMA_VERSION},
                           {"created_utc", doza_utc_text(created)},
                           {"last_updated_utc", doza_utc_text(updated)},
                           {"coverage_start_local_date", text_or_null(first_date)},
                           {"coverage_end_local_date", text_or_null(last_date)},
                           {"coverage_start_utc", text_or_null(first_time)},
                           {"coverage_end_utc", text_or_null(last_time)},
                           {"providers", providers},
                           {"provider_versions", provider_versions},
                           {"generator_version", generator_version},
                           {"event_count", count},
                           {"release_count", count},
                           {"currency_set", currencies.sorted_list()},
                           {"impact_set", impacts.sorted_list()},
                           {"compression", "none"},
                           {"checksum_algorithm", "sha256"},
                           {"validation_status", "passed"},
                           {"validation_messages", Json::array()},
                           {"storage_format", DOZA_FORMAT_FAMILY}};

    std::string magic_hex;
    for (const unsigned char byte : DOZA_MAGIC) {
        static constexpr char DIGITS[] = "0123456789abcdef";
        magic_hex += DIGITS[byte >> 4];
        magic_hex += DIGITS[byte & 15];
    }
    Json header = {{"magic", magic_hex},
                   {"format_family", DOZA_FORMAT_FAMILY},
                   {"schema_major", DOZA_SCHEMA_MAJOR},
                   {"schema_minor", DOZA_SCHEMA_MINOR},
                   {"header_size", 0},
                   {"file_uuid", uuid},
                   {"created_utc_ms", core::epoch_us(created) / 1000 - (core::epoch_us(created) % 1000 < 0 ? 1 : 0)},
                   {"generator_name", DOZA_GENERATOR_NAME},
                   {"generator_version", generator_version},
                   {"flags", 0},
                   {"reserved", std::string(128, '0')}};
    const std::string header_text = doza_canonical_json(header);
    header["header_crc32c"] =
        crc32(0L, reinterpret_cast<const Bytef*>(header_text.data()), static_cast<uInt>(header_text.size()));

    const Json version = {{"schema_version", DOZA_SCHEMA_VERSION},
                          {"min_reader_major", 1},
                          {"min_reader_minor", 0},
                          {"writer_contract", "doza-v1"},
                          {"required_features", Json::array()},
                          {"optional_features", Json::array()},
                          {"migration_hint", nullptr}};
    const auto text_value = [](std::string& out, std::string_view text) {
        core::append_json_string(out, text, doza_index_style());
    };
    const std::string index_texts[] = {
        doza_index_lists(std::move(by_currency)),
        doza_index_lists(std::move(by_impact)),
        doza_index_last(std::move(by_internal_event_id), text_value),
        doza_index_lists(std::move(by_local_date)),
        doza_index_lists(std::move(by_provider)),
        doza_index_last(std::move(by_release_id),
                        [](std::string& out, std::size_t position) { out += std::to_string(position); }),
        doza_index_lists(std::move(by_scheduled_utc)),
    };
    const std::pair<std::string_view, std::string_view> index_members[] = {
        {"by_currency", index_texts[0]},      {"by_impact", index_texts[1]},   {"by_internal_event_id", index_texts[2]},
        {"by_local_date", index_texts[3]},    {"by_provider", index_texts[4]}, {"by_release_id", index_texts[5]},
        {"by_scheduled_utc", index_texts[6]},
    };

    // Each section is serialised once; the checksum and the payload are taken from those
    // texts, in sorted key order, without joining them into a text of their own first. The
    // records, the bulk of the file, are written as text straight from the events into the
    // payload, in their place between the index and the extension area.
    std::map<std::string_view, std::string> section_texts;
    section_texts.emplace("header", doza_canonical_json(header));
    section_texts.emplace("version", doza_canonical_json(version));
    section_texts.emplace("metadata", doza_canonical_json(metadata));
    section_texts.emplace("provider_catalog", doza_canonical_json(providers));
    section_texts.emplace("string_table", doza_canonical_json(strings.sorted_list()));
    section_texts.emplace("event_index", doza_object_text(index_members));
    section_texts.emplace("reserved_blocks", "[]");
    section_texts.emplace("extension_area", "{}");
    constexpr std::string_view RECORDS = "event_records";
    constexpr std::string_view FOOTER = "footer";
    section_texts.emplace(RECORDS, std::string());  // written in place below

    DOZAPayload payload{std::string(DOZA_MAGIC), metadata};
    std::string& bytes = payload.bytes;
    std::size_t size = bytes.size() + 2 + events.size() * 2560 + 1024;
    for (const auto& [key, text] : section_texts) {
        size += key.size() + text.size() + 4;
    }
    bytes.reserve(size);
    // The canonical text of the members but the footer, "{" "key":value joined by "," "}",
    // is the checksum's text; the footer stands in the payload between its neighbours.
    bool first_member = true;
    const auto open_member = [&](std::string_view key) {
        bytes.append(first_member ? "\"" : ",\"");
        first_member = false;
        bytes.append(key);
        bytes.append("\":");
    };
    const std::size_t hashed_from = bytes.size();
    std::size_t records_size = 0;
    bytes.push_back('{');
    auto section = section_texts.begin();
    for (; section != section_texts.end() && section->first < FOOTER; ++section) {
        open_member(section->first);
        if (section->first != RECORDS) {
            bytes.append(section->second);
            continue;
        }
        const std::size_t start = bytes.size();
        bytes.push_back('[');
        for (std::size_t position = 0; position < order.size(); ++position) {
            if (position > 0) {
                bytes.push_back(',');
            }
            append_doza_event_record(bytes, events[order[position]]);
        }
        bytes.push_back(']');
        records_size = bytes.size() - start;
    }
    core::Sha256 hash;
    hash.update(std::string_view(bytes).substr(hashed_from));
    for (auto rest = section; rest != section_texts.end(); ++rest) {
        hash.update(",\"");
        hash.update(rest->first);
        hash.update("\":");
        hash.update(rest->second);
    }
    hash.update("}");
    const std::string logical_sha256 = hash.finish_hex();

    Json directory = Json::array();
    for (const std::string_view name : DOZA_SECTIONS) {
        directory.push_back({{"type", name},
                             {"flags", 0},
                             {"compressed_size", 0},
                             {"uncompressed_size", name == RECORDS ? records_size : section_texts.at(name).size()}});
    }
    const std::string footer_text = doza_canonical_json({{"section_directory", directory},
                                                         {"event_count", count},
                                                         {"deleted_count", deleted},
                                                         {"logical_sha256", logical_sha256},
                                                         {"file_sha256", logical_sha256},
                                                         {"footer_magic", DOZA_FOOTER_MAGIC}});
    open_member(FOOTER);
    bytes.append(footer_text);
    for (; section != section_texts.end(); ++section) {
        open_member(section->first);
        bytes.append(section->second);
    }
    bytes.push_back('}');
    return payload;
}

DOZAWriter::DOZAWriter(std::string generator_version, DOZAWriterSources sources)
    : generator_version_(std::move(generator_version)), sources_(std::move(sources)) {
    if (!sources_.new_uuid) {
        sources_.new_uuid = &core::random_uuid4;
    }
    if (!sources_.now) {
        sources_.now = &system_now;
    }
}

std::filesystem::path DOZAWriter::database_file_for(const std::filesystem::path& database_path) {
    if (lower_ascii(database_path.extension().string()) == ".doza") {
        return database_path;
    }
    return database_path / DOZA_FILE_NAME;
}

std::size_t DOZAWriter::remove_stale_temporaries(const std::filesystem::path& database_path) {
    return core::remove_stale_temporaries_of(database_file_for(database_path), core::temp_names::hidden_unique());
}

DatabaseInfo DOZAWriter::publish(std::span<const NormalizedNewsEvent> events, const std::filesystem::path& file,
                                 const Identity& identity, const std::optional<std::string>& provider,
                                 const std::optional<std::string>& provider_version,
                                 const std::string& retrieval_mode) const {
    const DOZAPayload payload = build_doza_payload(events, identity.uuid, identity.created, identity.updated,
                                                   provider, provider_version, retrieval_mode, generator_version_);
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path());
    }
    // The new file must hold the built bytes before it may replace the installed one. The
    // events were validated and the payload built from them alone, so comparing the bytes
    // proves what a full read of the file would, at a fraction of its cost.
    // The file is read piece by piece into one buffer: all of it, and nothing after it.
    const auto read_back = [&payload](const std::filesystem::path& temp) {
        constexpr std::size_t PIECE_BYTES = std::size_t{1} << 20;
        std::ifstream stored(temp, std::ios::binary);
        std::string piece(std::min(PIECE_BYTES, payload.bytes.size()) + 1, '\0');
        const std::string_view expected = payload.bytes;
        std::size_t at = 0;
        while (true) {
            const std::size_t wanted = std::min(piece.size(), expected.size() - at + 1);
            stored.read(piece.data(), static_cast<std::streamsize>(wanted));
            const auto got = static_cast<std::size_t>(stored.gcount());
            if (got > expected.size() - at || std::string_view(piece.data(), got) != expected.substr(at, got)) {
                throw DOZADatabaseError("DOZA database did not read back as written.");
            }
            at += got;
            if (got < wanted) {
                break;
            }
        }
        if (at != expected.size()) {
            throw DOZADatabaseError("DOZA database did not read back as written.");
        }
    };
    core::publish_text_atomically(file, payload.bytes,
                                  core::AtomicFileOptions{}.with_sync(true).with_validator(read_back));
    return database_info_from_metadata(file, payload.metadata, "passed");
}

DatabaseInfo DOZAWriter::write(std::span<const NormalizedNewsEvent> events, const std::filesystem::path& destination,
                               const std::optional<std::string>& provider,
                               const std::optional<std::string>& provider_version,
                               const std::string& retrieval_mode) const {
    require_valid_batch(events, "Normalized events failed DOZA validation");
    return write_validated(events, destination, provider, provider_version, retrieval_mode);
}

DatabaseInfo DOZAWriter::write_validated(std::span<const NormalizedNewsEvent> events,
                                         const std::filesystem::path& destination,
                                         const std::optional<std::string>& provider,
                                         const std::optional<std::string>& provider_version,
                                         const std::string& retrieval_mode) const {
    const core::UtcTime now = sources_.now();
    return publish(events, database_file_for(destination), {sources_.new_uuid(), now, now}, provider,
                   provider_version, retrieval_mode);
}

DatabaseInfo DOZAWriter::update(std::span<const NormalizedNewsEvent> events,
                                const std::filesystem::path& destination, const std::optional<std::string>& provider,
                                const std::optional<std::string>& provider_version) const {
    const std::filesystem::path file = database_file_for(destination);
    std::error_code error;
    if (std::filesystem::status(file, error).type() == std::filesystem::file_type::not_found) {
        return write(events, destination, provider, provider_version, "incremental");
    }
    DOZADatabase stored = DOZAReader().read(file);
    std::vector<NormalizedNewsEvent> merged = std::move(stored.events);
    // A stored event gives way to the incoming release of it: the same release id, or the
    // same event id under a new release id (a forecast or previous value that moved since).
    // Each stored event gives way once; a second release of it in the same batch is
    // appended and refused below as a duplicate event id.
    std::unordered_map<std::string, std::size_t> position_of;
    std::unordered_map<std::string, std::size_t> stored_event_at;
    position_of.reserve(merged.size() + events.size());
    stored_event_at.reserve(merged.size());
    for (std::size_t i = 0; i < merged.size(); ++i) {
        position_of.emplace(merged[i]->release_id, i);
        stored_event_at[merged[i]->internal_event_id] = i;
    }
    for (const NormalizedNewsEvent& incoming : events) {
        if (const auto found = position_of.find(incoming->release_id); found != position_of.end()) {
            stored_event_at.erase(merged[found->second]->internal_event_id);
            merged[found->second] = incoming;
        } else if (const auto stored_event = stored_event_at.find(incoming->internal_event_id);
                   stored_event != stored_event_at.end()) {
            const std::size_t at = stored_event->second;
            stored_event_at.erase(stored_event);
            position_of.erase(merged[at]->release_id);
            position_of.emplace(incoming->release_id, at);
            merged[at] = incoming;
        } else {
            position_of.emplace(incoming->release_id, merged.size());
            merged.push_back(incoming);
        }
    }
    require_valid_batch(merged, "Normalized events failed DOZA validation");

    const auto stored_text = [&](std::string_view key) -> std::string {
        const Json* value = core::find_key(stored.metadata, key);
        return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
    };
    const core::UtcTime now = sources_.now();
    Identity identity{stored_text("database_uuid"), now, now};
    if (identity.uuid.empty()) {
        identity.uuid = sources_.new_uuid();
    }
    if (const std::string created = stored_text("created_utc"); !created.empty()) {
        identity.created = parse_utc_timestamp(created);
    }
    return publish(merged, file, identity, provider, provider_version, "incremental");
}

DatabaseInfo DOZAWriter::prepare_database_info(const std::filesystem::path& database_path) const {
    const std::filesystem::path file = database_file_for(database_path);
    DatabaseInfo info;
    info.database_path = file;
    std::error_code error;
    if (std::filesystem::status(file, error).type() == std::filesystem::file_type::not_found) {
        return info;
    }
    try {
        return database_info_from_metadata(file, DOZAReader().read_metadata(file), "passed");
    } catch (const DOZADatabaseError&) {
        info.installed = true;
        if (const auto size = std::filesystem::file_size(file, error); !error) {
            info.database_size_bytes = size;
        }
        info.validation_status = "failed";
        return info;
    }
}

namespace {

template <typename Event, typename DateOf, typename UpdatedOf>
DatabaseInfo preview(std::span<const Event> events, const std::filesystem::path& file, DateOf date_of,
                     UpdatedOf updated_of) {
    DatabaseInfo info;
    info.database_path = file;
    info.event_count = static_cast<std::int64_t>(events.size());
    info.schema_version = std::string(DOZA_SCHEMA_VERSION);
    info.validation_status = "preview";
    for (const Event& event : events) {
        const LocalDate date = date_of(event);
        const core::UtcTime updated = updated_of(event);
        info.coverage_start = std::min(info.coverage_start.value_or(date), date);
        info.coverage_end = std::max(info.coverage_end.value_or(date), date);
        info.last_updated = std::max(info.last_updated.value_or(updated), updated);
    }
    return info;
}

}  // namespace

DatabaseInfo DOZAWriter::preview_database_info(std::span<const NewsEvent> events,
                                               const std::filesystem::path& database_path) const {
    return preview(
        events, database_file_for(database_path),
        [](const NewsEvent& e) { return LocalDate{std::chrono::floor<std::chrono::days>(e.timestamp_utc())}; },
        [](const NewsEvent& e) { return e.timestamp_utc(); });
}

DatabaseInfo DOZAWriter::preview_database_info(std::span<const NormalizedNewsEvent> events,
                                               const std::filesystem::path& database_path) const {
    return preview(
        events, database_file_for(database_path), [](const NormalizedNewsEvent& e) { return e->local_date; },
        [](const NormalizedNewsEvent& e) { return e->updated_utc; });
}

}  // namespace tav::news
