// core/Json.cpp
#include "core/Json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/JsonFragments.hpp"
#include "core/JsonReaders.hpp"
#include "core/NumberText.hpp"

namespace tav::core {

using detail::JsonTreeBudget;

namespace {

// Deeper documents are refused (reading) or not written: the writer and every
// loader walk the tree recursively, and no file of the system comes near it.
constexpr int MAX_JSON_DEPTH = 1000;

// ---------------------------------------------------------------- writer

constexpr char HEX_DIGITS[] = "0123456789abcdef";

void append_u_escape(std::string& out, unsigned code_unit) {
    out.append("\\u");
    out.push_back(HEX_DIGITS[(code_unit >> 12) & 0xF]);
    out.push_back(HEX_DIGITS[(code_unit >> 8) & 0xF]);
    out.push_back(HEX_DIGITS[(code_unit >> 4) & 0xF]);
    out.push_back(HEX_DIGITS[code_unit & 0xF]);
}

[[noreturn]] void throw_invalid_utf8(std::string_view text, std::size_t pos) {
    throw ValueError(fmt::format("Invalid UTF-8 in JSON string at byte {}: 0x{:02x}", pos,
                                 static_cast<unsigned char>(text[pos])));
}

// Decodes the multi-byte UTF-8 sequence starting at `pos`, rejecting overlong
// forms, surrogates and code points above U+10FFFF. Returns the code point and
// advances `pos` past the sequence.
char32_t decode_utf8(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    int length = 0;
    char32_t code_point = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07u;
        minimum = 0x10000;
    } else {
        throw_invalid_utf8(text, pos);
    }
    if (pos + static_cast<std::size_t>(length) > text.size()) {
        throw_invalid_utf8(text, pos);
    }
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(i)]);
        if ((next & 0xC0u) != 0x80u) {
            throw_invalid_utf8(text, pos);
        }
        code_point = (code_point << 6) | (next & 0x3Fu);
    }
    if (code_point < minimum || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
        throw_invalid_utf8(text, pos);
    }
    pos += static_cast<std::size_t>(length);
    return code_point;
}

// Characters every style writes as they are: printable ASCII but '"' and '\\'.
constexpr std::array<bool, 256> AS_IS = [] {
    std::array<bool, 256> as_is{};
    for (int c = 0x20; c < 0x7F; ++c) {
        as_is[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    }
    return as_is;
}();

// True when one of the eight bytes of `word` is not in AS_IS: below ' ', '"', '\\', DEL or
// above. Each test may also flag a byte above one it rightly flags, never a word without one.
constexpr bool holds_a_byte_to_escape(std::uint64_t word) noexcept {
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;
    const auto holds_zero = [](std::uint64_t value) { return ((value - ONES) & ~value & HIGHS) != 0; };
    const bool below_blank = ((word - ONES * 0x20) & ~word & HIGHS) != 0;
    const bool del_or_above = ((word | (word + ONES)) & HIGHS) != 0;
    return below_blank || del_or_above || holds_zero(word ^ (ONES * '"')) || holds_zero(word ^ (ONES * '\\'));
}

void append_string(std::string& out, std::string_view text, bool ensure_ascii) {
    out.push_back('"');
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t run_end = pos;
        // Plain text eight bytes at a time, then byte by byte up to the first one to escape.
        while (text.size() - run_end >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + run_end, sizeof word);
            if (holds_a_byte_to_escape(word)) {
                break;
            }
            run_end += 8;
        }
        if (const std::size_t tail = text.size() - run_end; tail > 0 && tail < 8) {
            // The last few bytes, padded with plain ones, in one test.
            std::uint64_t word = 0x2020202020202020ULL;
            std::memcpy(&word, text.data() + run_end, tail);
            if (!holds_a_byte_to_escape(word)) {
                run_end = text.size();
            }
        }
        while (run_end < text.size() && AS_IS[static_cast<unsigned char>(text[run_end])]) {
            ++run_end;
        }
        if (run_end != pos) {
            out.append(text.data() + pos, run_end - pos);
            pos = run_end;
            if (pos == text.size()) {
                break;
            }
        }
        const auto c = static_cast<unsigned char>(text[pos]);
        if (c >= 0x80) {
            const std::size_t start = pos;
            const char32_t code_point = decode_utf8(text, pos);
            if (!ensure_ascii) {
                out.append(text.substr(start, pos - start));
            } else if (code_point < 0x10000) {
                append_u_escape(out, code_point);
            } else {
                const char32_t offset = code_point - 0x10000;
                append_u_escape(out, 0xD800 + (offset >> 10));
                append_u_escape(out, 0xDC00 + (offset & 0x3FF));
            }
            continue;
        }
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            case '\b': out.append("\\b"); break;
            case '\f': out.append("\\f"); break;
            default:
                // The ASCII mode escapes everything outside ' '..'~', DEL included.
                if (c < 0x20 || (ensure_ascii && c == 0x7F)) {
                    append_u_escape(out, c);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
        ++pos;
    }
    out.push_back('"');
}

template <typename Integer>
void append_integer(std::string& out, Integer value) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

void append_float(std::string& out, double value, const JsonStyle& style) {
    if (std::isfinite(value)) {
        out.append(shortest_repr(value));
        return;
    }
    if (!style.allow_nan) {
        throw ValueError("Out of range float values are not JSON compliant");
    }
    out.append(std::isnan(value) ? "NaN" : value < 0 ? "-Infinity" : "Infinity");
}

class Writer {
public:
    Writer(std::string& out, const JsonStyle& style) : out_(out), style_(style) {}
    //! Hands `out` to `sink` and empties it whenever it holds `piece_bytes` or more after an element.
    Writer(std::string& out, const JsonStyle& style, const JsonPieceSink& sink, std::size_t piece_bytes)
        : out_(out), style_(style), sink_(&sink), piece_bytes_(piece_bytes) {}

    void write(const Json& value, int level) {
        if (level >= MAX_JSON_DEPTH && (value.is_array() || value.is_object())) {
            throw ValueError(fmt::format("JSON nesting deeper than {} levels cannot be written", MAX_JSON_DEPTH));
        }
        switch (value.type()) {
            case Json::value_t::null: out_.append("null"); break;
            case Json::value_t::boolean: out_.append(value.get<bool>() ? "true" : "false"); break;
            case Json::value_t::number_integer: append_integer(out_, value.get<std::int64_t>()); break;
            case Json::value_t::number_unsigned: append_integer(out_, value.get<std::uint64_t>()); break;
            case Json::value_t::number_float: append_float(out_, value.get<double>(), style_); break;
            case Json::value_t::string:
                append_string(out_, value.get_ref<const std::string&>(), style_.ensure_ascii);
                break;
            case Json::value_t::array: write_array(value, level); break;
            case Json::value_t::object: write_object(value, level); break;
            case Json::value_t::binary: throw TypeError("Object of type bytes is not JSON serializable");
            case Json::value_t::discarded: throw TypeError("A discarded JSON value cannot be written");
        }
    }

private:
    void hand_over() {
        if (sink_ != nullptr && out_.size() >= piece_bytes_) {
            (*sink_)(out_);
            out_.clear();
        }
    }

    void line_break(int level) {
        out_.append(style_.line_end);
        out_.append(static_cast<std::size_t>(std::max(0, *style_.indent)) * static_cast<std::size_t>(level), ' ');
    }

    void separator(int level) {
        out_.append(style_.item_separator);
        if (style_.indent) {
            line_break(level);
        }
    }

    void write_array(const Json& array, int level) {
        if (array.empty()) {
            out_.append("[]");
            return;
        }
        out_.push_back('[');
        if (style_.indent) {
            line_break(level + 1);
        }
        bool first = true;
        for (const Json& element : array) {
            if (!first) {
                separator(level + 1);
            }
            first = false;
            write(element, level + 1);
            hand_over();
        }
        if (style_.indent) {
            line_break(level);
        }
        out_.push_back(']');
    }

    void write_member(const std::string& key, const Json& value, int level) {
        append_string(out_, key, style_.ensure_ascii);
        out_.append(style_.key_separator);
        write(value, level);
    }

    void write_object(const Json& object, int level) {
        if (object.empty()) {
            out_.append("{}");
            return;
        }
        out_.push_back('{');
        if (style_.indent) {
            line_break(level + 1);
        }
        if (style_.sort_keys) {
            std::vector<Json::const_iterator> members;
            members.reserve(object.size());
            for (auto it = object.cbegin(); it != object.cend(); ++it) {
                members.push_back(it);
            }
            // std::string compares bytes as unsigned char: code-point order for UTF-8.
            std::sort(members.begin(), members.end(),
                      [](const auto& a, const auto& b) { return a.key() < b.key(); });
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (i != 0) {
                    separator(level + 1);
                }
                write_member(members[i].key(), members[i].value(), level + 1);
                hand_over();
            }
        } else {
            bool first = true;
            for (auto it = object.cbegin(); it != object.cend(); ++it) {
                if (!first) {
                    separator(level + 1);
                }
                first = false;
                write_member(it.key(), it.value(), level + 1);
                hand_over();
            }
        }
        if (style_.indent) {
            line_break(level);
        }
        out_.push_back('}');
    }

    std::string& out_;
    const JsonStyle& style_;
    const JsonPieceSink* sink_ = nullptr;
    std::size_t piece_bytes_ = 0;
};

// ---------------------------------------------------------------- reader
//
// nlohmann's lexer knows no NaN / Infinity literals, so a pre-pass rewrites
// each one that stands where a value may start into a plain number literal of
// the same length ("NaN" -> "0e0"), which keeps every line and column of an
// error message exact. The pass records which number of the document (its
// ordinal among all number tokens, in text order) it rewrote; the parser
// callback sees numbers in the same order and puts the non-finite value back.
// A literal glued to anything else ("1NaN", "-NaN", "NaNx") is left alone, so
// the rewriting never turns a text Python refuses into an accepted one.

struct NonFiniteNumber {
    std::size_t ordinal;
    double value;
};

bool is_json_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_structural(char c) noexcept {
    return c == '[' || c == ']' || c == '{' || c == '}' || c == ',' || c == ':';
}

// A reading failure: what is wrong and where, before the caller adds its prefix.
struct ParseProblem {
    std::string detail;
};

[[noreturn]] void throw_too_deep(std::string_view text, std::size_t pos) {
    const std::string_view before = text.substr(0, pos);
    const std::size_t line_start = before.rfind('\n');
    const std::size_t column = line_start == std::string_view::npos ? pos + 1 : pos - line_start;
    throw ParseProblem{fmt::format("nesting deeper than {} levels at line {}, column {}", MAX_JSON_DEPTH,
                                   std::count(before.begin(), before.end(), '\n') + 1, column)};
}

// Checks the nesting depth and, when `allow_nan`, rewrites the non-finite
// literals. Returns the rewritten text, or nothing when nothing was rewritten.
std::optional<std::string> scan_text(std::string_view text, bool allow_nan, std::vector<NonFiniteNumber>& found) {
    static constexpr double INF = std::numeric_limits<double>::infinity();
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> LITERALS{{
        {"NaN", "0e0"},
        {"Infinity", "0.000000"},
        {"-Infinity", "-0.000000"},
    }};
    static constexpr std::array<double, 3> VALUES{std::numeric_limits<double>::quiet_NaN(), INF, -INF};

    std::optional<std::string> rewritten;
    std::size_t number_ordinal = 0;
    bool value_may_start = true;  // at the start, after '[', ',' or ':'
    int depth = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char c = text[pos];
        if (is_json_space(c)) {
            ++pos;
            continue;
        }
        if (is_structural(c)) {
            if (c == '[' || c == '{') {
                if (++depth > MAX_JSON_DEPTH) {
                    throw_too_deep(text, pos);
                }
            } else if ((c == ']' || c == '}') && depth > 0) {
                --depth;
            }
            value_may_start = c == '[' || c == ',' || c == ':';
            ++pos;
            continue;
        }
        if (c == '"') {
            ++pos;
            while (pos < text.size() && text[pos] != '"') {
                pos += text[pos] == '\\' ? 2 : 1;
            }
            ++pos;
            value_may_start = false;
            continue;
        }
        std::size_t end = pos;
        while (end < text.size() && !is_json_space(text[end]) && !is_structural(text[end]) && text[end] != '"') {
            ++end;
        }
        const std::string_view token = text.substr(pos, end - pos);
        bool replaced = false;
        if (value_may_start && allow_nan) {
            for (std::size_t i = 0; i < LITERALS.size(); ++i) {
                if (token == LITERALS[i].first) {
                    if (!rewritten) {
                        rewritten.emplace(text);
                    }
                    rewritten->replace(pos, token.size(), LITERALS[i].second);
                    found.push_back({number_ordinal, VALUES[i]});
                    replaced = true;
                    break;
                }
            }
        }
        if (replaced || c == '-' || (c >= '0' && c <= '9')) {
            ++number_ordinal;
        }
        value_may_start = false;
        pos = end;
    }
    return rewritten;
}

// nlohmann's messages start with "[json.exception.parse_error.101] ".
std::string_view without_exception_id(std::string_view message) {
    if (!message.empty() && message.front() == '[') {
        const std::size_t close = message.find("] ");
        if (close != std::string_view::npos) {
            message.remove_prefix(close + 2);
        }
    }
    return message;
}

constexpr std::string_view JSON_UTF8_BOM = "\xEF\xBB\xBF";

// The library's message quotes the token it read last, which can be a whole
// string of the document: past this many bytes only the head is kept, cut
// at a character's start.
constexpr std::size_t MAX_FAULT_BYTES = 512;

std::string bounded_fault(std::string_view message) {
    if (message.size() <= MAX_FAULT_BYTES) {
        return std::string(message);
    }
    std::size_t cut = MAX_FAULT_BYTES;
    while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0U) == 0x80U) {
        --cut;
    }
    return std::string(message.substr(0, cut)) + "...";
}

// Reads a text through the library's parser without building anything, for
// the fault of a text that is not JSON. Building first would cost a wide
// object the square of its width: the library's objects find a key by a scan
// of the members so far.
class FaultFinder final : public nlohmann::json_sax<Json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
        fault = bounded_fault(without_exception_id(error.what()));
        return false;
    }
    std::string fault;
};

// The library reader: nlohmann's parser behind the NaN pre-pass.
Json parse_with_library_or_problem(std::string_view text, const JsonReadOptions& options) {
    if (text.substr(0, JSON_UTF8_BOM.size()) == JSON_UTF8_BOM) {
        throw ParseProblem{"unexpected UTF-8 byte order mark at line 1, column 1"};
    }
    std::vector<NonFiniteNumber> non_finite;
    const std::optional<std::string> rewritten = scan_text(text, options.allow_nan, non_finite);
    const std::string_view source = rewritten ? std::string_view(*rewritten) : text;
    if (FaultFinder finder; !Json::sax_parse(source, &finder)) {
        throw ParseProblem{finder.fault};
    }
    try {
        if (non_finite.empty() && !options.refuse_duplicate_keys && options.max_tree_bytes == 0 &&
            options.max_object_members == 0) {
            return Json::parse(source);
        }
        detail::JsonTreeBudget budget(options.max_tree_bytes);
        std::size_t number_ordinal = 0;
        std::size_t next_non_finite = 0;
        std::vector<std::unordered_set<std::string>> open_objects;
        const bool check_keys = options.refuse_duplicate_keys;
        // The members of each open object so far (a repeated key counted again).
        std::vector<std::size_t> member_counts;
        const std::size_t max_members = options.max_object_members;
        Json::parser_callback_t callback = [&](int, Json::parse_event_t event, Json& parsed) {
            using Event = Json::parse_event_t;
            switch (event) {
                // Counted twice over: the library's containers grow by doubling.
                case Event::value:
                    // Counted as an element: a member's slot is counted at its key.
                    budget.charge(2 * JsonTreeBudget::ELEMENT);
                    if (parsed.is_string()) {
                        budget.charge(JsonTreeBudget::STRING +
                                      JsonTreeBudget::text_bytes(parsed.get_ref<const std::string&>().size()));
                    }
                    if (parsed.is_number()) {
                        if (next_non_finite < non_finite.size() &&
                            non_finite[next_non_finite].ordinal == number_ordinal) {
                            parsed = non_finite[next_non_finite++].value;
                        }
                        ++number_ordinal;
                    }
                    break;
                case Event::array_start:
                    budget.charge(2 * JsonTreeBudget::ELEMENT + JsonTreeBudget::CONTAINER);
                    break;
                case Event::object_start:
                    budget.charge(2 * JsonTreeBudget::ELEMENT + JsonTreeBudget::CONTAINER);
                    if (check_keys) {
                        open_objects.emplace_back();
                    }
                    if (max_members != 0) {
                        member_counts.push_back(0);
                    }
                    break;
                case Event::key:
                    // Before the key is charged or kept: a wide object costs the library's
                    // reader a scan of the members so far for every new one.
                    if (max_members != 0 && ++member_counts.back() > max_members) {
                        throw JsonTooWideError(max_members);
                    }
                    budget.charge(2 * JsonTreeBudget::MEMBER +
                                  JsonTreeBudget::text_bytes(parsed.get_ref<const std::string&>().size()));
                    if (check_keys && !open_objects.back().insert(parsed.get<std::string>()).second) {
                        throw DuplicateJsonKeyError(parsed.get<std::string>());
                    }
                    break;
                case Event::object_end:
                    if (check_keys) {
                        open_objects.pop_back();
                    }
                    if (max_members != 0) {
                        member_counts.pop_back();
                    }
                    break;
                default:
                    break;
            }
            return true;
        };
        return Json::parse(source, callback);
    } catch (const nlohmann::json::exception& error) {
        throw ParseProblem{std::string(without_exception_id(error.what()))};
    }
}

// The direct reader, and the library reader for a text it declines.
Json parse_or_problem(std::string_view text, const JsonReadOptions& options) {
    if (std::optional<Json> direct = parse_json_direct(text, options)) {
        return std::move(*direct);
    }
    return parse_with_library_or_problem(text, options);
}

[[noreturn]] void throw_wrong_type(std::string_view key, std::string_view kind, const Json& value) {
    throw TypeError(fmt::format("JSON key '{}' must be {}, not {}", key, kind, value.type_name()));
}

// The member, or nullptr when absent or null.
const Json* present_value(const Json& object, std::string_view key) {
    const Json* value = find_key(object, key);
    return (value == nullptr || value->is_null()) ? nullptr : value;
}

}  // namespace

JsonStyle JsonStyle::python_default() { return JsonStyle{}; }

JsonStyle JsonStyle::compact_sorted() {
    JsonStyle style;
    style.sort_keys = true;
    style.item_separator = ",";
    style.key_separator = ":";
    return style;
}

JsonStyle JsonStyle::indented(int spaces, bool sort_keys) {
    JsonStyle style;
    style.indent = spaces;
    style.sort_keys = sort_keys;
    style.item_separator = ",";
    return style;
}

void append_json(std::string& out, const Json& value, const JsonStyle& style) {
    Writer(out, style).write(value, 0);
    if (style.final_newline) {
        out.append(style.line_end);
    }
}

void write_json(const Json& value, const JsonPieceSink& sink, const JsonStyle& style, std::size_t piece_bytes) {
    std::string out;
    out.reserve(piece_bytes + 1024);
    Writer(out, style, sink, piece_bytes).write(value, 0);
    if (style.final_newline) {
        out.append(style.line_end);
    }
    if (!out.empty()) {
        sink(out);
    }
}

std::string dump_json(const Json& value, const JsonStyle& style) {
    std::string out;
    append_json(out, value, style);
    return out;
}

void append_json_string(std::string& out, std::string_view text, const JsonStyle& style) {
    append_string(out, text, style.ensure_ascii);
}

void append_json_float(std::string& out, double value, const JsonStyle& style) { append_float(out, value, style); }

JsonTooLargeError::JsonTooLargeError(std::size_t limit)
    : ValueError(fmt::format("JSON document needs more than {} bytes of memory", limit)), limit_(limit) {}

JsonTooWideError::JsonTooWideError(std::size_t limit)
    : ValueError(fmt::format("JSON object holds more than {} members", limit)), limit_(limit) {}

DuplicateJsonKeyError::DuplicateJsonKeyError(std::string key)
    : ValueError("Duplicate JSON key: '" + key + "'"), key_(std::move(key)) {}

Json parse_json(std::string_view text, const JsonReadOptions& options) {
    try {
        return parse_or_problem(text, options);
    } catch (const ParseProblem& problem) {
        throw ValueError("Invalid JSON: " + problem.detail);
    }
}

Json parse_json_with_library_reader(std::string_view text, const JsonReadOptions& options) {
    try {
        return parse_with_library_or_problem(text, options);
    } catch (const ParseProblem& problem) {
        throw ValueError("Invalid JSON: " + problem.detail);
    }
}

Json read_json_file(const std::filesystem::path& path, const JsonReadOptions& options) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        throw FileNotFoundError("No such file: '" + path.string() + "'");
    }
    if (std::filesystem::is_directory(status)) {
        throw OsError("Is a directory: '" + path.string() + "'");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw OsError("Cannot open file: '" + path.string() + "'");
    }
    std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw OsError("Cannot read file: '" + path.string() + "'");
    }
    try {
        return parse_or_problem(content, options);
    } catch (const ParseProblem& problem) {
        throw ValueError("Invalid JSON in '" + path.string() + "': " + problem.detail);
    }
}

const Json* find_key(const Json& object, std::string_view key) noexcept {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const Json& require_key(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        throw TypeError(fmt::format("Expected a JSON object, got {}", object.type_name()));
    }
    const auto it = object.find(key);
    if (it == object.end()) {
        throw KeyError(fmt::format("'{}'", key));
    }
    return *it;
}

std::optional<std::string> optional_string(const Json& object, std::string_view key) {
    const Json* value = present_value(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        throw_wrong_type(key, "a string", *value);
    }
    return value->get<std::string>();
}

std::optional<std::int64_t> optional_int(const Json& object, std::string_view key) {
    const Json* value = present_value(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_number_unsigned()) {
        const auto unsigned_value = value->get<std::uint64_t>();
        if (unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw ValueError(fmt::format("JSON key '{}' is out of the 64-bit integer range: {}", key, unsigned_value));
        }
        return static_cast<std::int64_t>(unsigned_value);
    }
    if (!value->is_number_integer()) {
        throw_wrong_type(key, "an integer", *value);
    }
    return value->get<std::int64_t>();
}

std::optional<double> optional_double(const Json& object, std::string_view key) {
    const Json* value = present_value(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_number()) {
        throw_wrong_type(key, "a number", *value);
    }
    return value->get<double>();
}

std::optional<bool> optional_bool(const Json& object, std::string_view key) {
    const Json* value = present_value(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        throw_wrong_type(key, "a boolean", *value);
    }
    return value->get<bool>();
}

}  // namespace tav::core
