// news/DOZACanonicalReader.cpp
//
// Files in the writer's canonical layout, read section by section: the
// members of the payload as byte ranges, their checksum over the bytes as
// they stand, and the records scanned straight into events.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "core/Sha256.hpp"
#include "news/NormalizedNewsEventValidator.hpp"
#include "news/doza_canonical_read.hpp"
#include "news/doza_record_scanner.hpp"

namespace tav::news::doza_read {

namespace {

// The members of a payload written in canonical form, as byte ranges of the text: no
// white space, keys without escapes and in ascending order. Nothing for any other text
// (which is then checked through its parsed form). Only the layout is scanned here; the
// parser has already accepted the text as JSON.
std::optional<std::vector<DozaReaderMemberText>> doza_reader_canonical_members(std::string_view text) {
    std::vector<DozaReaderMemberText> members;
    std::size_t at = 0;
    const auto next = [&]() -> char { return at < text.size() ? text[at] : '\0'; };
    // Past the string that starts at `at`; false on an unterminated one. A quote ends it
    // unless an odd run of backslashes stands before it.
    const auto skip_string = [&]() -> bool {
        std::size_t from = at + 1;
        while (true) {
            const void* found = std::memchr(text.data() + from, '"', text.size() - from);
            if (found == nullptr) {
                return false;
            }
            const auto quote = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
            std::size_t backslashes = 0;
            while (quote - backslashes > at + 1 && text[quote - backslashes - 1] == '\\') {
                ++backslashes;
            }
            if (backslashes % 2 == 0) {
                at = quote + 1;
                return true;
            }
            from = quote + 1;
        }
    };
    if (next() != '{') {
        return std::nullopt;
    }
    ++at;
    if (next() == '}') {
        return at + 1 == text.size() ? std::optional(members) : std::nullopt;
    }
    while (true) {
        if (next() != '"') {
            return std::nullopt;
        }
        const std::size_t key_start = at + 1;
        if (!skip_string()) {
            return std::nullopt;
        }
        const std::string_view key = text.substr(key_start, at - 1 - key_start);
        if (key.find('\\') != std::string_view::npos || (!members.empty() && !(members.back().key < key))) {
            return std::nullopt;
        }
        if (next() != ':') {
            return std::nullopt;
        }
        const std::size_t value_start = ++at;
        int depth = 0;
        while (at < text.size()) {
            const char c = text[at];
            if (c == '"') {
                if (!skip_string()) {
                    return std::nullopt;
                }
                continue;
            }
            if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
                return std::nullopt;
            }
            if (depth == 0 && (c == ',' || c == '}')) {
                break;
            }
            depth += c == '{' || c == '[' ? 1 : c == '}' || c == ']' ? -1 : 0;
            ++at;
        }
        if (at == value_start || at >= text.size()) {
            return std::nullopt;
        }
        members.push_back({key, text.substr(value_start, at - value_start)});
        if (text[at] == '}') {
            return at + 1 == text.size() ? std::optional(members) : std::nullopt;
        }
        ++at;
    }
}

// A canonical payload's checksum over its own bytes: the sections' texts are already the
// canonical JSON of their content, so they need not be written out again.
bool doza_reader_members_match_checksum(const std::vector<DozaReaderMemberText>& members, const Json& footer) {
    core::Sha256 hash;
    bool first = true;
    hash.update("{");
    for (const DozaReaderMemberText& member : members) {
        if (std::find(DOZA_SECTIONS.begin(), DOZA_SECTIONS.end(), member.key) == DOZA_SECTIONS.end()) {
            if (member.key == "footer") {
                continue;
            }
            return false;  // a member outside the sections: the parsed form decides
        }
        hash.update(first ? "\"" : ",\"");
        hash.update(member.key);
        hash.update("\":");
        hash.update(member.value);
        first = false;
    }
    hash.update("}");
    return hash.finish_hex() == text_member(footer, "logical_sha256");
}

// The tree of a section's text; nothing when the text is not the writer's canonical
// text of what it holds.
std::optional<Json> doza_reader_canonical_section(std::string_view text) {
    DozaRecordScanner scanner{text};
    Json value;
    if (!scanner.json_value(value) || scanner.at != text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<DozaCanonicalPayload> doza_reader_canonical_payload(std::string_view bytes) {
    if (!bytes.starts_with(DOZA_MAGIC)) {
        return std::nullopt;
    }
    const std::string_view text = bytes.substr(DOZA_MAGIC.size());
    auto members = doza_reader_canonical_members(text);
    if (!members) {
        return std::nullopt;
    }
    DozaCanonicalPayload payload;
    payload.members = std::move(*members);
    const std::pair<std::string_view, Json*> blocks[] = {
        {"header", &payload.header}, {"version", &payload.version}, {"metadata", &payload.metadata},
        {"footer", &payload.footer}};
    for (const auto& [key, block] : blocks) {
        const auto block_text = payload.section(key);
        std::optional<Json> parsed = block_text ? doza_reader_canonical_section(*block_text) : std::nullopt;
        if (!parsed || !parsed->is_object()) {
            return std::nullopt;
        }
        *block = std::move(*parsed);
    }
    const std::string_view schema = text_member(payload.version, "schema_version");
    const Json* required = core::find_key(payload.version, "required_features");
    if (text_member(payload.header, "format_family") != DOZA_FORMAT_FAMILY ||
        !integer_equals(payload.header, "schema_major", DOZA_SCHEMA_MAJOR) ||
        schema.substr(0, schema.find('.')) != "1" || (required != nullptr && !required->is_null() && !required->empty()) ||
        text_member(payload.footer, "footer_magic") != DOZA_FOOTER_MAGIC ||
        !doza_reader_members_match_checksum(payload.members, payload.footer)) {
        return std::nullopt;
    }
    return payload;
}

std::optional<DOZADatabase> doza_reader_read_canonical(const std::filesystem::path& source, std::string_view bytes,
                                                       DozaReadKeeps keeps) {
    if (!bytes.starts_with(DOZA_MAGIC)) {
        return std::nullopt;
    }
    const std::string_view text = bytes.substr(DOZA_MAGIC.size());
    DozaRecordScanner scanner{text};
    scanner.keep_source = keeps == DozaReadKeeps::EVERYTHING;
    Json header;
    Json version;
    Json metadata;
    Json footer;
    Json index;
    std::vector<std::string_view> release_keys;
    std::vector<NormalizedNewsEvent> events;
    // The footer member with the comma that joins it to the others: the bytes the
    // checksum leaves out.
    std::size_t cut_begin = 0;
    std::size_t cut_end = 0;
    unsigned seen = 0;
    const bool read = scanner.object([&](std::string_view key) {
        const auto section = std::find(DOZA_SECTIONS.begin(), DOZA_SECTIONS.end(), key);
        const auto slot = static_cast<unsigned>(section - DOZA_SECTIONS.begin());
        seen |= 1U << slot;
        switch (slot) {
            case 0: return scanner.json_value(header);
            case 1: return scanner.json_value(version);
            case 2: return scanner.json_value(metadata);
            case 5:
                if (keeps == DozaReadKeeps::EVERYTHING) {
                    return scanner.json_value(index);
                }
                return scanner.release_keys(release_keys);
            case 6:
                // A record takes about two kilobytes of text.
                events.reserve(text.size() / 2048);
                return scanner.records(events);
            case 3:
            case 4:
            case 7:
            case 8: return scanner.check_value();
            default: break;
        }
        // Past the sections only the footer may stand; its key holds no escape.
        constexpr std::string_view FOOTER_MEMBER = "\"footer\":";
        if (key != "footer" || !text.substr(0, scanner.at).ends_with(FOOTER_MEMBER)) {
            return false;
        }
        const std::size_t member = scanner.at - FOOTER_MEMBER.size();
        if (!scanner.json_value(footer)) {
            return false;
        }
        // "{a,footer,b}" is sealed as "{a,b}", "{footer,b}" as "{b}".
        const bool first = text[member - 1] == '{';
        cut_begin = first ? member : member - 1;
        cut_end = first && scanner.peek() == ',' ? scanner.at + 1 : scanner.at;
        return true;
    });
    if (!read || scanner.at != text.size() || seen != (1U << (DOZA_SECTIONS.size() + 1)) - 1 ||
        !header.is_object() || !version.is_object() || !metadata.is_object() || !footer.is_object()) {
        return std::nullopt;
    }
    const std::string_view schema = text_member(version, "schema_version");
    const Json* required = core::find_key(version, "required_features");
    if (text_member(header, "format_family") != DOZA_FORMAT_FAMILY ||
        !integer_equals(header, "schema_major", DOZA_SCHEMA_MAJOR) || schema.substr(0, schema.find('.')) != "1" ||
        (required != nullptr && !required->is_null() && !required->empty()) ||
        text_member(footer, "footer_magic") != DOZA_FOOTER_MAGIC) {
        return std::nullopt;
    }
    core::Sha256 hash;
    hash.update(text.substr(0, cut_begin));
    hash.update(text.substr(cut_end));
    if (hash.finish_hex() != text_member(footer, "logical_sha256")) {
        return std::nullopt;
    }
    const auto count = static_cast<std::int64_t>(events.size());
    if (!integer_equals(footer, "event_count", count) || !integer_equals(metadata, "event_count", count)) {
        return std::nullopt;
    }
    if (keeps == DozaReadKeeps::EVERYTHING) {
        const Json* by_release = index.is_object() ? object_member(index, "by_release_id") : nullptr;
        if (by_release == nullptr) {
            return std::nullopt;
        }
        release_keys.reserve(by_release->size());
        for (const auto& [key, position] : by_release->items()) {
            release_keys.emplace_back(key);
        }
    }
    std::unordered_set<std::string_view> release_ids;
    release_ids.reserve(events.size());
    for (const NormalizedNewsEvent& event : events) {
        release_ids.insert(event->release_id);
    }
    // The index's keys are distinct (ascending), so equal counts and each key found is the same set.
    bool index_matches = release_ids.size() == release_keys.size();
    for (const std::string_view key : release_keys) {
        index_matches = index_matches && release_ids.contains(key);
    }
    if (!index_matches || !NormalizedNewsEventValidator().validate_many(events).passed) {
        return std::nullopt;
    }
    DOZADatabase database;
    database.path = source;
    database.events = std::move(events);
    database.metadata = std::move(metadata);
    database.event_index = std::move(index);
    database.checksum = std::string(text_member(footer, "logical_sha256"));
    return database;
}

}  // namespace tav::news::doza_read
