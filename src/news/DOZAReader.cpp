#include "news/DOZAReader.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <limits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>
#include <unordered_set>

#include "core/CsvReader.hpp"
#include "core/Sha256.hpp"
#include "news/NewsNormalization.hpp"
#include "news/NormalizedNewsEventValidator.hpp"

namespace tav::news {

namespace {

using core::Json;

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

const Json* object_member(const Json& object, std::string_view key) {
    const Json* found = core::find_key(object, key);
    return found != nullptr && found->is_object() ? found : nullptr;
}

std::string_view text_member(const Json& object, std::string_view key) {
    const Json* found = core::find_key(object, key);
    return found != nullptr && found->is_string() ? std::string_view(found->get_ref<const std::string&>())
                                                  : std::string_view();
}

bool integer_equals(const Json& object, std::string_view key, std::int64_t expected) {
    const Json* found = core::find_key(object, key);
    return found != nullptr && found->is_number_integer() && found->get<std::int64_t>() == expected;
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

// One member of the payload's top level as it stands in the file.
struct DozaReaderMemberText {
    std::string_view key;
    std::string_view value;
};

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

// ---- the writer's own layout, read without the whole tree ---------------------------------
//
// A file in the writer's canonical layout (no white space, keys in ascending order, the
// canonical escapes) is read section by section: the small sections are parsed on their
// own, and the event records are scanned straight into their fields. The scan is strict:
// whatever it does not recognise as the writer's own text declines the fast road, and the
// whole file is then read through its parsed tree as before, whose answers and messages
// are the rule. Because every byte it accepts is canonical, the checksum over the bytes is
// the checksum over the canonical text of the content.

// The bytes the writer leaves as they are inside a string: printable ASCII but the quote
// and the backslash.
constexpr std::array<bool, 256> DOZA_PLAIN_TEXT_BYTES = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c <= 0x7E; ++c) {
        plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    }
    return plain;
}();

// Reads the canonical text of event records, one value at a time.
struct DozaRecordScanner {
    std::string_view text;
    std::size_t at = 0;
    //! False when the source records are checked but not kept: a replay never shows where an
    //! event came from, and the events' checks do not look at it.
    bool keep_source = true;

    [[nodiscard]] char peek() const noexcept { return at < text.size() ? text[at] : '\0'; }
    bool consume(char c) noexcept {
        if (peek() != c) {
            return false;
        }
        ++at;
        return true;
    }
    bool literal(std::string_view word) noexcept {
        if (!holds_at(at, word)) {
            return false;
        }
        at += word.size();
        return true;
    }
    // The words compared here are a few bytes long: a loop in place beats a call.
    [[nodiscard]] bool holds_at(std::size_t from, std::string_view word) const noexcept {
        if (word.size() > text.size() - std::min(from, text.size())) {
            return false;
        }
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (text[from + i] != word[i]) {
                return false;
            }
        }
        return true;
    }

    static int hex_digit(char c) noexcept {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;  // the writer's hexadecimal digits are lower-case
    }
    bool code_unit(unsigned& unit) noexcept {
        if (!literal("\\u") || at + 4 > text.size()) {
            return false;
        }
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hex_digit(text[at++]);
            if (digit < 0) {
                return false;
            }
            unit = unit * 16 + static_cast<unsigned>(digit);
        }
        return true;
    }
    static void append_utf8(std::string& out, unsigned point) {
        if (point < 0x80) {
            out.push_back(static_cast<char>(point));
        } else if (point < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (point >> 6)));
            out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (point >> 12)));
            out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (point >> 18)));
            out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
    }

    // A string as the writer escapes it: printable ASCII as is, the quote, the backslash
    // and the five short escapes, every other character as \u and four digits.
    bool text_value(std::string& out) { return scan_text(&out); }
    // The same check of a string whose value is not kept.
    bool check_text() { return scan_text(nullptr); }

    bool scan_text(std::string* out) {
        if (!consume('"')) {
            return false;
        }
        if (out != nullptr) {
            out->clear();
        }
        while (at < text.size()) {
            const auto c = static_cast<unsigned char>(text[at]);
            if (c == '"') {
                ++at;
                return true;
            }
            if (c != '\\') {
                if (!DOZA_PLAIN_TEXT_BYTES[c]) {
                    return false;
                }
                const std::size_t run = at;
                while (at < text.size() && DOZA_PLAIN_TEXT_BYTES[static_cast<unsigned char>(text[at])]) {
                    ++at;
                }
                if (out != nullptr) {
                    out->append(text.substr(run, at - run));
                }
                continue;
            }
            const char escape = at + 1 < text.size() ? text[at + 1] : '\0';
            const char* const SHORT = "\"\\bfnrt";
            const char* const MEANS = "\"\\\b\f\n\r\t";
            if (const char* found = std::strchr(SHORT, escape); found != nullptr && escape != '\0') {
                if (out != nullptr) {
                    out->push_back(MEANS[found - SHORT]);
                }
                at += 2;
                continue;
            }
            unsigned unit = 0;
            if (!code_unit(unit)) {
                return false;
            }
            // Characters that have a shorter canonical form never come as \u.
            if ((unit >= 0x20 && unit <= 0x7E) || unit == '\b' || unit == '\f' || unit == '\n' || unit == '\r' ||
                unit == '\t' || (unit >= 0xDC00 && unit <= 0xDFFF)) {
                return false;
            }
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                unsigned low = 0;
                if (!code_unit(low) || low < 0xDC00 || low > 0xDFFF) {
                    return false;
                }
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            }
            if (out != nullptr) {
                append_utf8(*out, unit);
            }
        }
        return false;
    }

    bool optional_text(std::optional<std::string>& out) {
        if (literal("null")) {
            out.reset();
            return true;
        }
        std::string value;
        if (!text_value(value)) {
            return false;
        }
        out = std::move(value);
        return true;
    }

    // A whole number as the writer writes it: an optional minus, no leading zeros.
    template <typename T>
    bool optional_integer(std::optional<T>& out) {
        if (literal("null")) {
            out.reset();
            return true;
        }
        const std::size_t start = at;
        consume('-');
        const std::size_t digits = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
        if (at == digits || (text[digits] == '0' && at - digits > 1) || text.substr(start, at - start) == "-0") {
            return false;
        }
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data() + start, text.data() + at, value);
        if (error != std::errc() || end != text.data() + at || value < std::numeric_limits<T>::min() ||
            value > std::numeric_limits<T>::max()) {
            return false;
        }
        out = static_cast<T>(value);
        return true;
    }

    bool texts(std::vector<std::string>& out) {
        out.clear();
        if (literal("null")) {
            return true;
        }
        if (!consume('[')) {
            return false;
        }
        if (consume(']')) {
            return true;
        }
        do {
            if (!text_value(out.emplace_back())) {
                return false;
            }
        } while (consume(','));
        return consume(']');
    }

    // A string as text_value reads it, seen in place when it holds no escape and else
    // decoded into `storage`.
    bool text_view(std::string& storage, std::string_view& out) {
        if (peek() != '"') {
            return false;
        }
        std::size_t end = at + 1;
        while (end < text.size() && DOZA_PLAIN_TEXT_BYTES[static_cast<unsigned char>(text[end])]) {
            ++end;
        }
        if (end < text.size() && text[end] == '"') {
            out = text.substr(at + 1, end - at - 1);
            at = end + 1;
            return true;
        }
        if (!text_value(storage)) {
            return false;
        }
        out = storage;
        return true;
    }

    template <core::TextEnum E>
    bool enum_value(E& out) {
        std::string storage;
        std::string_view value;
        if (!text_view(storage, value)) {
            return false;
        }
        const auto member = core::try_parse_enum<E>(value);
        if (!member) {
            return false;
        }
        out = *member;
        return true;
    }

    bool utc_value(core::UtcTime& out) {
        std::string storage;
        std::string_view value;
        if (!text_view(storage, value)) {
            return false;
        }
        try {
            out = parse_utc_timestamp(value);
        } catch (const core::ValueError&) {
            return false;
        }
        return true;
    }

    bool date_value(LocalDate& out) {
        std::string storage;
        std::string_view value;
        if (!text_view(storage, value)) {
            return false;
        }
        try {
            out = parse_date(value);
        } catch (const core::ValueError&) {
            return false;
        }
        return true;
    }

    // An object's members in ascending key order, each handed to `member` (which reads
    // the value and says whether it took it).
    template <typename Member>
    bool object(Member&& member) {
        if (!consume('{')) {
            return false;
        }
        if (consume('}')) {
            return true;
        }
        // A key decoded from escapes is kept until the next one is compared with it.
        std::string storage[2];
        std::size_t slot = 0;
        std::string_view previous;
        bool first = true;
        do {
            std::string_view key;
            if (!text_view(storage[slot], key) || !consume(':') || (!first && !(previous < key)) || !member(key)) {
                return false;
            }
            previous = key;
            slot ^= 1;
            first = false;
        } while (consume(','));
        return consume('}');
    }

    // The members of an object whose keys are `keys` (sorted, no escapes) or some of them,
    // in that order, each handed to `member` with its key's position in `keys`. The writer
    // writes every key of such an object, so each is matched at its place first; a key
    // outside the list, or out of order, is not the writer's text.
    template <std::size_t N, typename Member>
    bool fixed_object(const std::array<std::string_view, N>& keys, Member&& member) {
        if (!consume('{')) {
            return false;
        }
        if (consume('}')) {
            return true;
        }
        std::size_t next = 0;
        do {
            std::size_t found = next;
            while (found < N && !member_key(keys[found])) {
                ++found;
            }
            if (found == N || !member(found)) {
                return false;
            }
            next = found + 1;
        } while (consume(','));
        return consume('}');
    }
    // Past `"key":` when it stands at the scan position.
    bool member_key(std::string_view key) noexcept {
        const std::size_t end = at + key.size() + 3;
        if (end > text.size() || text[at] != '"' || text[at + key.size() + 1] != '"' ||
            text[at + key.size() + 2] != ':' || !holds_at(at + 1, key)) {
            return false;
        }
        at = end;
        return true;
    }

    static constexpr std::array<std::string_view, 6> VALUE_KEYS = {"normalized_text", "numeric_value", "raw",
                                                                   "scale",           "unit",          "value_status"};

    bool value_record(NormalizedNewsValue& out) {
        out = NormalizedNewsValue{};
        out.value_status = NewsValueStatus::UNKNOWN;
        return fixed_object(VALUE_KEYS, [&](std::size_t key) {
            switch (key) {
                case 0: return optional_text(out.normalized_text);
                case 1: {
                    std::optional<std::string> number;
                    if (!optional_text(number)) return false;
                    if (number) {
                        out.numeric_value = core::Decimal::try_parse(*number);
                        if (!out.numeric_value) return false;
                    }
                    return true;
                }
                case 2: return optional_text(out.raw);
                case 3: return optional_integer(out.scale);
                case 4: return optional_text(out.unit);
                default: return literal("null") || enum_value(out.value_status);
            }
        });
    }

    // A whole number as the writer writes it, held as the parser holds it: unsigned when
    // not negative.
    bool json_number(Json& out) { return scan_number(&out); }

    bool scan_number(Json* out) {
        const std::size_t start = at;
        const bool negative = consume('-');
        const std::size_t digits = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            ++at;
        }
        if (at == digits || (text[digits] == '0' && at - digits > 1) || (negative && text[digits] == '0')) {
            return false;
        }
        const char* first = text.data() + start;
        const char* last = text.data() + at;
        if (negative) {
            std::int64_t value = 0;
            const auto [end, error] = std::from_chars(first, last, value);
            if (out != nullptr) {
                *out = value;
            }
            return error == std::errc() && end == last;
        }
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (out != nullptr) {
            *out = value;
        }
        return error == std::errc() && end == last;
    }

    // What json_value accepts, checked without building the tree.
    bool check_value(int depth = 0) {
        if (depth > 1000) {
            return false;
        }
        switch (peek()) {
            case '{':
                return object([&](std::string_view) { return check_value(depth + 1); });
            case '[': {
                ++at;
                if (consume(']')) {
                    return true;
                }
                do {
                    if (!check_value(depth + 1)) {
                        return false;
                    }
                } while (consume(','));
                return consume(']');
            }
            case '"':
                return check_text();
            case 't':
                return literal("true");
            case 'f':
                return literal("false");
            case 'n':
                return literal("null");
            default:
                return scan_number(nullptr);
        }
    }

    // The keys of an object whose values are checked and not kept, as ranges of the text;
    // false also for a key written with an escape (which the caller then reads whole).
    bool object_keys(std::vector<std::string_view>& keys, int depth) {
        if (depth > 1000 || !consume('{')) {
            return false;
        }
        if (consume('}')) {
            return true;
        }
        std::string storage;
        std::string_view previous;
        bool first = true;
        do {
            const std::size_t start = at + 1;
            std::string_view key;
            // A decoded key is shorter than its text: one with an escape declines.
            if (!text_view(storage, key) || key.size() != at - 1 - start || !consume(':') ||
                (!first && !(previous < key)) || !check_value(depth + 1)) {
                return false;
            }
            keys.push_back(key);
            previous = key;
            first = false;
        } while (consume(','));
        return consume('}');
    }

    // Any value as the writer writes it (keys ascending, no fractional numbers), built
    // into a tree; deeper than the parser's limit declines.
    bool json_value(Json& out, int depth = 0) {
        if (depth > 1000) {
            return false;
        }
        switch (peek()) {
            case '{': {
                ++at;
                out = Json::object();
                auto& members = static_cast<std::vector<std::pair<const std::string, Json>>&>(out.get_ref<Json::object_t&>());
                if (consume('}')) {
                    return true;
                }
                std::string key;
                do {
                    if (!text_value(key) || !consume(':') || (!members.empty() && !(members.back().first < key))) {
                        return false;
                    }
                    members.emplace_back(key, Json());
                    if (!json_value(members.back().second, depth + 1)) {
                        return false;
                    }
                } while (consume(','));
                return consume('}');
            }
            case '[': {
                ++at;
                out = Json::array();
                auto& items = out.get_ref<Json::array_t&>();
                if (consume(']')) {
                    return true;
                }
                do {
                    items.emplace_back();
                    if (!json_value(items.back(), depth + 1)) {
                        return false;
                    }
                } while (consume(','));
                return consume(']');
            }
            case '"': {
                std::string value;
                if (!text_value(value)) {
                    return false;
                }
                out = std::move(value);
                return true;
            }
            case 't':
                out = true;
                return literal("true");
            case 'f':
                out = false;
                return literal("false");
            case 'n':
                out = nullptr;
                return literal("null");
            default:
                return json_number(out);
        }
    }

    bool raw_object(core::Json& out) {
        if (literal("null")) {
            out = core::Json::object();
            return true;
        }
        if (!keep_source) {
            return peek() == '{' && check_value();
        }
        return peek() == '{' && json_value(out);
    }

    static constexpr std::array<std::string_view, 6> SOURCE_KEYS = {
        "detail_url", "export_url", "provider_label", "provider_raw", "raw_payload_hash", "raw_payload_ref"};

    // A text or null, checked and, when the source is kept, kept.
    bool source_text(std::optional<std::string>& out) {
        if (keep_source) {
            return optional_text(out);
        }
        return literal("null") || check_text();
    }

    bool source_record(NormalizedNewsSource& out) {
        out = NormalizedNewsSource{};
        return fixed_object(SOURCE_KEYS, [&](std::size_t key) {
            switch (key) {
                case 0: return source_text(out.detail_url);
                case 1: return source_text(out.export_url);
                case 2: return source_text(out.provider_label);
                case 3: return raw_object(out.provider_raw);
                case 4: return source_text(out.raw_payload_hash);
                default: return source_text(out.raw_payload_ref);
            }
        });
    }

    bool values(NewsValueSlots& out) {
        out.clear();
        return object([&](std::string_view slot) {
            NormalizedNewsValue value;
            if (!value_record(value)) return false;
            out.insert_or_assign(std::string(slot), std::move(value));
            return true;
        });
    }

    // The record's keys in the writer's (sorted) order.
    static constexpr std::array<std::string_view, 33> RECORD_KEYS = {
        "affected_symbols", "category",          "country",           "created_utc",       "currency",
        "deleted_reason",   "event_type",        "impact",            "importance_rank",   "internal_event_id",
        "local_date",       "local_time",        "normalized_title",  "notes",             "provider_event_id",
        "provider_key",     "provider_release_id", "provider_revision", "related_event_ids", "release_id",
        "revision_status",  "scheduled_utc",     "schema_version",     "source",            "source_timezone",
        "subcategory",      "tags",              "time_status",       "timezone_confidence", "title",
        "updated_utc",      "utc_offset_minutes", "values"};

    static_assert(std::is_sorted(RECORD_KEYS.begin(), RECORD_KEYS.end()) &&
                  std::is_sorted(VALUE_KEYS.begin(), VALUE_KEYS.end()) &&
                  std::is_sorted(SOURCE_KEYS.begin(), SOURCE_KEYS.end()));

    // One record; nothing when it is not the writer's own text or lacks a required field.
    std::optional<NormalizedNewsEventFields> record() {
        NormalizedNewsEventFields e;
        e.schema_version.clear();
        unsigned required = 0;
        const auto need = [&](bool read, unsigned bit) {
            required |= read ? bit : 0U;
            return read;
        };
        const bool read = fixed_object(RECORD_KEYS, [&](std::size_t key) {
            switch (key) {
                case 0: return texts(e.affected_symbols);
                case 1: return optional_text(e.category);
                case 2: {
                    std::optional<std::string> country;
                    if (!optional_text(country)) return false;
                    e.country = country.value_or("");
                    return true;
                }
                case 3: return need(utc_value(e.created_utc), 1U << 0);
                case 4: return need(text_value(e.currency), 1U << 1);
                case 5: return optional_text(e.deleted_reason);
                case 6: return need(enum_value(e.event_type), 1U << 2);
                case 7: return need(enum_value(e.impact), 1U << 3);
                case 8: return optional_integer(e.importance_rank);
                case 9: return need(text_value(e.internal_event_id), 1U << 4);
                case 10: return need(date_value(e.local_date), 1U << 5);
                case 11: return optional_text(e.local_time);
                case 12: return optional_text(e.normalized_title);
                case 13: return optional_text(e.notes);
                case 14: return need(text_value(e.provider_event_id), 1U << 6);
                case 15: return need(text_value(e.provider_key), 1U << 7);
                case 16: return need(text_value(e.provider_release_id), 1U << 8);
                case 17: return optional_text(e.provider_revision);
                case 18: return texts(e.related_event_ids);
                case 19: return need(text_value(e.release_id), 1U << 9);
                case 20: return need(enum_value(e.revision_status), 1U << 10);
                case 21: {
                    if (literal("null")) return true;
                    core::UtcTime scheduled{};
                    if (!utc_value(scheduled)) return false;
                    e.scheduled_utc = scheduled;
                    return true;
                }
                case 22: {
                    std::optional<std::string> version;
                    if (!optional_text(version)) return false;
                    e.schema_version = version.value_or("");
                    return true;
                }
                case 23: return need(source_record(e.source), 1U << 11);
                case 24: return need(text_value(e.source_timezone), 1U << 12);
                case 25: return optional_text(e.subcategory);
                case 26: return texts(e.tags);
                case 27: return need(enum_value(e.time_status), 1U << 13);
                case 28: return optional_text(e.timezone_confidence);
                case 29: return need(text_value(e.title), 1U << 14);
                case 30: return need(utc_value(e.updated_utc), 1U << 15);
                case 31: return optional_integer(e.utc_offset_minutes);
                default: return need(values(e.values), 1U << 16);
            }
        });
        if (!read || required != (1U << 17) - 1) {
            return std::nullopt;
        }
        if (e.schema_version.empty()) {
            e.schema_version = std::string(DOZA_SCHEMA_VERSION);
        }
        return e;
    }

    // A list of records, appended to `events`.
    bool records(std::vector<NormalizedNewsEvent>& events) {
        if (!consume('[')) {
            return false;
        }
        if (consume(']')) {
            return true;
        }
        do {
            std::optional<NormalizedNewsEventFields> fields = record();
            if (!fields) {
                return false;
            }
            events.emplace_back(std::move(*fields));
        } while (consume(','));
        return consume(']');
    }

    // The keys of the index's by_release_id object, the index itself checked and not kept;
    // false when it has no such object or escapes one of its keys.
    bool release_keys(std::vector<std::string_view>& keys) {
        bool found = false;
        const bool read = object([&](std::string_view key) {
            if (key == "by_release_id") {
                found = true;
                return object_keys(keys, 1);
            }
            return check_value(1);
        });
        return read && found;
    }
};

// The sections of a payload in the canonical layout whose checksum matches its bytes,
// with its four blocks parsed apart and checked as a read checks them. Nothing for any
// other payload, or one that fails a check (the parsed road then says why).
struct DozaCanonicalPayload {
    std::vector<DozaReaderMemberText> members;
    Json header;
    Json version;
    Json metadata;
    Json footer;

    [[nodiscard]] std::optional<std::string_view> section(std::string_view key) const {
        for (const DozaReaderMemberText& member : members) {
            if (member.key == key) {
                return member.value;
            }
        }
        return std::nullopt;
    }
};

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

// The four blocks are checked to be canonical here; a full read checks every other
// section too, while a status query (read_metadata) takes the records and the index as
// the checksum over their bytes vouches for them.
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

// What a read keeps besides the events' fields that a replay uses.
enum class DozaReadKeeps {
    EVERYTHING,   // the index tree and every record whole
    REPLAY_ONLY,  // neither the index nor the events' source records, which are checked all the same
};

// A full read of a canonical payload, in one pass over its text: each member of the
// payload is scanned by the reader of its section (the four blocks into trees, the records
// into events, the index for its release keys, the other sections only checked), and the
// checksum is taken over the bytes around the footer. Nothing where the parsed road must
// decide. Both ways of keeping check the same bytes and accept the same files.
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
    if (std::optional<DOZADatabase> database = doza_reader_read_canonical(source, file.text(), keeps)) {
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
        if (std::optional<DozaCanonicalPayload> payload = doza_reader_canonical_payload(file.text())) {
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
