// news/doza_record_scanner.hpp
//
// A file in the writer's canonical layout (no white space, keys in ascending order, the
// canonical escapes) is read section by section: the small sections are parsed on their
// own, and the event records are scanned straight into their fields. The scan is strict:
// whatever it does not recognise as the writer's own text declines the fast road, and the
// whole file is then read through its parsed tree as before, whose answers and messages
// are the rule. Because every byte it accepts is canonical, the checksum over the bytes is
// the checksum over the canonical text of the content.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Json.hpp"
#include "news/DOZAFormat.hpp"
#include "news/NewsNormalization.hpp"
#include "news/NormalizedNewsEvent.hpp"

namespace tav::news::doza_read {

using core::Json;

// The bytes the writer leaves as they are inside a string: printable ASCII but the quote
// and the backslash.
inline constexpr std::array<bool, 256> DOZA_PLAIN_TEXT_BYTES = [] {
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

}  // namespace tav::news::doza_read
