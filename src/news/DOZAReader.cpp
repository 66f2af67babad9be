#include "news/DOZAReader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>
#include <unordered_set>

#include "core/CsvReader.hpp"
#include "core/Sha256.hpp"
#include "news/NewsNormalization.hpp"
#include "news/NormalizedNewsEventValidator.hpp"
#include "news/doza_canonical_read.hpp"

namespace tav::news {

namespace {

using core::Json;
using doza_read::DozaCanonicalPayload;
using doza_read::DozaReadKeeps;
using doza_read::integer_equals;
using doza_read::object_member;
using doza_read::text_member;

[[noreturn]] void fail(const std::string& message) {
    throw DOZADatabaseError(message);
}

[[noreturn]] void unreadable(int error) {
    fail("Unable to read DOZA database: " + std::string(std::strerror(error)));
}

// The file's bytes, mapped rather than copied into a buffer of their own: a read touches the
// file's cached pages once. A database is only ever replaced whole, by a rename, so the
// mapped file does not change under the read.
core::MappedFile map_file_bytes(const std::filesystem::path& path) {
    std::error_code status_error;
    const auto type = std::filesystem::status(path, status_error).type();
    if (type == std::filesystem::file_type::directory) {
        unreadable(EISDIR);
    }
    // A pipe, socket or device would block or never end: only a plain file is a database.
    if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found &&
        type != std::filesystem::file_type::none) {
        fail("Unable to read DOZA database: not a regular file");
    }
    try {
        return core::MappedFile(path);
    } catch (const core::OsError& error) {
        // "Cannot read {path}: {reason}": the reason alone is told.
        std::string_view reason = error.what();
        const std::string context = "Cannot read " + path.string() + ": ";
        if (reason.starts_with(context)) {
            reason.remove_prefix(context.size());
        }
        fail("Unable to read DOZA database: " + std::string(reason));
    }
}

// The payload after the checks a metadata read needs too (steps up to the footer magic).
struct CheckedPayload {
    Json payload;
    const Json* metadata = nullptr;
    const Json* footer = nullptr;
};

CheckedPayload parse_and_check(std::string_view bytes) {
    CheckedPayload checked;
    if (!bytes.starts_with(DOZA_MAGIC)) {
        fail("Invalid DOZA header magic.");
    }
    try {
        checked.payload = core::parse_json(bytes.substr(DOZA_MAGIC.size()));
    } catch (const core::ValueError& error) {
        std::string_view detail = error.what();
        if (detail.starts_with("Invalid JSON: ")) {
            detail.remove_prefix(std::string_view("Invalid JSON: ").size());
        }
        fail("Invalid DOZA JSON payload: " + std::string(detail));
    }
    const Json& payload = checked.payload;
    if (!payload.is_object()) {
        fail("DOZA payload must be an object.");
    }
    for (const std::string_view block : {"header", "version", "metadata", "footer"}) {
        if (object_member(payload, block) == nullptr) {
            fail("DOZA block is missing or invalid: " + std::string(block));
        }
    }
    const Json& header = *object_member(payload, "header");
    const Json& version = *object_member(payload, "version");
    if (text_member(header, "format_family") != DOZA_FORMAT_FAMILY) {
        fail("Invalid DOZA format family.");
    }
    if (!integer_equals(header, "schema_major", DOZA_SCHEMA_MAJOR)) {
        throw UnsupportedDOZASchemaError("Unsupported DOZA schema major version.");
    }
    const std::string_view schema = text_member(version, "schema_version");
    if (schema.substr(0, schema.find('.')) != "1") {
        throw UnsupportedDOZASchemaError("Unsupported DOZA version block.");
    }
    if (const Json* required = core::find_key(version, "required_features");
        required != nullptr && !required->is_null() && !required->empty()) {
        throw UnsupportedDOZASchemaError("DOZA database requires unsupported features.");
    }
    checked.metadata = object_member(payload, "metadata");
    checked.footer = object_member(payload, "footer");
    if (text_member(*checked.footer, "footer_magic") != DOZA_FOOTER_MAGIC) {
        fail("Invalid DOZA footer magic.");
    }
    return checked;
}

// The checksum over the sections present, in the canonical text of their object. The
// parsed road serves files that are not the writer's own bytes, so the text is always
// written out again: bytes sealed as they stand are not the canonical text.
void check_logical_checksum(const Json& payload, const Json& footer) {
    std::vector<std::string_view> keys(DOZA_SECTIONS.begin(), DOZA_SECTIONS.end());
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> texts;
    std::vector<std::pair<std::string_view, std::string_view>> members;
    texts.reserve(keys.size());
    for (const std::string_view key : keys) {
        if (const Json* section = core::find_key(payload, key)) {
            texts.push_back(doza_canonical_json(*section));
            members.emplace_back(key, texts.back());
        }
    }
    if (core::sha256_hex(doza_object_text(members)) != text_member(footer, "logical_sha256")) {
        fail("DOZA logical checksum failed.");
    }
}
// Every fault of a read leaves as a DOZADatabaseError, whatever layer found it.
template <typename F>
auto as_database_error(F&& read) {
    try {
        return read();
    } catch (const DOZADatabaseError&) {
        throw;
    } catch (const core::Error& error) {
        throw DOZADatabaseError(error.what());
    }
}

DOZADatabase read_database(const std::filesystem::path& source, DozaReadKeeps keeps = DozaReadKeeps::EVERYTHING) {
    const core::MappedFile file = map_file_bytes(source);
    if (std::optional<DOZADatabase> database = doza_read::doza_reader_read_canonical(source, file.text(), keeps)) {
        return std::move(*database);
    }
    CheckedPayload checked = parse_and_check(file.text());
    const Json& payload = checked.payload;
    for (const std::string_view section : DOZA_SECTIONS) {
        if (core::find_key(payload, section) == nullptr) {
            fail("DOZA section is missing: " + std::string(section));
        }
    }
    check_logical_checksum(payload, *checked.footer);

    const Json& records = payload["event_records"];
    if (!records.is_array()) {
        fail("DOZA event records block is invalid.");
    }
    const auto count = static_cast<std::int64_t>(records.size());
    if (!integer_equals(*checked.footer, "event_count", count)) {
        fail("DOZA footer event count does not match event records.");
    }
    if (!integer_equals(*checked.metadata, "event_count", count)) {
        fail("DOZA metadata event count does not match event records.");
    }
    const Json& index = payload["event_index"];
    if (!index.is_object()) {
        fail("DOZA event index block is invalid.");
    }
    const Json* by_release = object_member(index, "by_release_id");
    if (by_release == nullptr) {
        fail("DOZA release index is missing.");
    }

    DOZADatabase database;
    database.events.reserve(records.size());
    for (const Json& record : records) {
        database.events.push_back(doza_event_from_record(record));
    }
    std::unordered_set<std::string_view> release_ids;
    for (const NormalizedNewsEvent& event : database.events) {
        release_ids.insert(event->release_id);
    }
    bool index_matches = release_ids.size() == by_release->size();
    for (const auto& [key, position] : by_release->items()) {
        index_matches = index_matches && release_ids.contains(key);
    }
    if (!index_matches) {
        fail("DOZA release index does not match event records.");
    }
    require_valid_batch(database.events, "DOZA event records failed validation");
    database.path = source;
    database.metadata = *checked.metadata;
    database.event_index = index;
    database.checksum = std::string(text_member(*checked.footer, "logical_sha256"));
    return database;
}

}  // namespace

DOZADatabase DOZAReader::read(const std::filesystem::path& source) const {
    return as_database_error([&] { return read_database(source); });
}

std::vector<NewsEvent> DOZAReader::read_runtime_events(const std::filesystem::path& source) const {
    return as_database_error([&] { return read_database(source, DozaReadKeeps::REPLAY_ONLY).to_runtime_events(); });
}

Json DOZAReader::read_metadata(const std::filesystem::path& source) const {
    return as_database_error([&] {
        const core::MappedFile file = map_file_bytes(source);
        if (std::optional<DozaCanonicalPayload> payload = doza_read::doza_reader_canonical_payload(file.text())) {
            return std::move(payload->metadata);
        }
        const CheckedPayload checked = parse_and_check(file.text());
        check_logical_checksum(checked.payload, *checked.footer);
        return *checked.metadata;
    });
}

DOZAValidationResult DOZAReader::validate(const std::filesystem::path& source) const {
    try {
        (void)read(source);
        return {true, {}, {}};
    } catch (const DOZADatabaseError& error) {
        return {false, {error.what()}, {}};
    }
}

std::vector<NewsEvent> DOZADatabase::to_runtime_events() const {
    std::vector<NewsEvent> runtime;
    runtime.reserve(events.size());
    for (const NormalizedNewsEvent& event : events) {
        if (auto converted = normalized_event_to_runtime_event(event)) {
            runtime.push_back(std::move(*converted));
        }
    }
    std::stable_sort(runtime.begin(), runtime.end(), [](const NewsEvent& a, const NewsEvent& b) {
        return a.timestamp_utc() < b.timestamp_utc();
    });
    return runtime;
}

DatabaseInfo database_info_from_metadata(const std::filesystem::path& path, const Json& metadata,
                                         const std::optional<std::string>& validation_status) {
    const auto text_of = [&](std::string_view key) -> std::optional<std::string> {
        const Json* found = core::find_key(metadata, key);
        if (found == nullptr || !found->is_string() || found->get_ref<const std::string&>().empty()) {
            return std::nullopt;
        }
        return found->get<std::string>();
    };
    const auto date_of = [&](std::string_view key) -> std::optional<LocalDate> {
        const auto text = text_of(key);
        if (!text) {
            return std::nullopt;
        }
        try {
            return parse_date(*text);
        } catch (const core::ValueError&) {
            return std::nullopt;
        }
    };
    DatabaseInfo info;
    info.installed = true;
    info.coverage_start = date_of("coverage_start_local_date");
    info.coverage_end = date_of("coverage_end_local_date");
    const Json* count = core::find_key(metadata, "event_count");
    info.event_count = count != nullptr && count->is_number_integer() ? count->get<std::int64_t>() : 0;
    std::error_code error;
    if (const auto size = std::filesystem::file_size(path, error); !error) {
        info.database_size_bytes = size;
    }
    info.storage_format = text_of("storage_format").value_or("DOZA");
    if (const auto updated = text_of("last_updated_utc")) {
        try {
            info.last_updated = parse_utc_timestamp(*updated);
        } catch (const core::ValueError&) {
            info.last_updated.reset();
        }
    }
    info.database_path = path;
    info.schema_version = text_of("schema_version").value_or(std::string(DOZA_SCHEMA_VERSION));
    info.validation_status = validation_status.value_or(text_of("validation_status").value_or("unknown"));
    return info;
}

}  // namespace tav::news
