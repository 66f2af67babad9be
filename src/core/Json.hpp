// core/Json.hpp
//
// The project's only JSON value type, writer and reader.
//
// Every JSON file and text of the system has a byte-exact layout (indent,
// separators, key order, escaping, float digits) that must not drift between
// writers, so all of them go through `dump_json` with a `JsonStyle`; nobody
// calls nlohmann's own `dump`. The output is that of Python's json.dumps with
// the same options:
//   - floats as repr(float): shortest round-trip digits, always with a fraction
//     or an exponent (10000.0, 0.1, 1e-05, 1e+16, -0.0); NaN, Infinity and
//     -Infinity for non-finite values unless `allow_nan` is off;
//   - integers as integers; empty containers as {} and [] at any indent;
//   - with an indent, members one per line, no blank at line ends (when the
//     separators are the indented preset's), closing bracket on its own line;
//   - escapes \" \\ \n \r \t \b \f, other control characters as \u00xx
//     (lower-case hex), and with `ensure_ascii` every code point above 0x7E as
//     \uxxxx (surrogate pairs above U+FFFF); without it UTF-8 is written as is;
//   - `sort_keys` orders members by code point (UTF-8 byte order is the same).
//
// `parse_json` reads what Python's json.loads reads, on top of nlohmann's parser:
// NaN, Infinity and -Infinity are accepted as numbers, a repeated key keeps the
// first key's position and the last value, and a UTF-8 byte-order mark is an
// error. Documents nested deeper than 1000 levels are refused by both sides
// (the tree is walked recursively). Known gaps: integers beyond 64 bits become floats, and a float literal
// beyond the double range (1e400) is refused instead of read as infinity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/Errors.hpp"

namespace tav::core {

//! The JSON value type of the whole project: objects keep insertion order.
using Json = nlohmann::ordered_json;

//! How `dump_json` lays out text; the defaults are json.dumps' defaults.
struct JsonStyle {
    //! Spaces per nesting level; none writes one line. 0 breaks lines without indenting.
    std::optional<int> indent;
    bool sort_keys = false;
    //! Escape every non-ASCII code point (the output is then pure ASCII).
    bool ensure_ascii = true;
    //! Write NaN and infinities as NaN / Infinity; when false they throw ValueError.
    bool allow_nan = true;
    //! Between members and elements; with an indent it stands before the line break.
    std::string item_separator = ", ";
    std::string key_separator = ": ";
    //! Ends the text with `line_end`.
    bool final_newline = false;
    //! The line break used by the indent and by `final_newline`.
    std::string line_end = "\n";

    //! json.dumps(v): one line, ", " and ": ", ASCII, insertion order.
    [[nodiscard]] static JsonStyle python_default();
    //! json.dumps(v, sort_keys=True, separators=(",", ":")): one line, ASCII.
    [[nodiscard]] static JsonStyle compact_sorted();
    //! json.dumps(v, indent=n, sort_keys=...): "," at line ends, ": ", ASCII.
    [[nodiscard]] static JsonStyle indented(int spaces, bool sort_keys = false);
};

//! The text of `value` in `style`. Throws ValueError for a non-finite float
//! when `allow_nan` is off, a string that is not valid UTF-8 or nesting deeper
//! than 1000 levels, TypeError
//! for binary or discarded values.
[[nodiscard]] std::string dump_json(const Json& value, const JsonStyle& style = JsonStyle::python_default());

//! As `dump_json`, appending to `out` (reuse one buffer for many lines).
void append_json(std::string& out, const Json& value, const JsonStyle& style = JsonStyle::python_default());

struct JsonReadOptions {
    //! Throw DuplicateJsonKeyError when an object repeats a key (default: last value wins).
    bool refuse_duplicate_keys = false;
    //! Accept the literals NaN, Infinity and -Infinity as numbers.
    bool allow_nan = true;
    //! When not 0, the most memory (in bytes, as the tree's nodes, keys and
    //! strings take it) the value may need: the reading stops with
    //! JsonTooLargeError as soon as the tree built so far needs more. A short
    //! text of many small values needs many times its size.
    std::size_t max_tree_bytes = 0;
    //! When not 0, the most members one object may hold: the reading stops
    //! with JsonTooWideError at the first member beyond it (the library
    //! reader counts a repeated key again). An object of many small members
    //! costs far more to build than its text suggests.
    std::size_t max_object_members = 0;
};

//! A text whose tree needs more than JsonReadOptions::max_tree_bytes.
class JsonTooLargeError : public ValueError {
public:
    explicit JsonTooLargeError(std::size_t limit);
    [[nodiscard]] std::size_t limit() const noexcept { return limit_; }

private:
    std::size_t limit_;
};

//! An object with more members than JsonReadOptions::max_object_members.
class JsonTooWideError : public ValueError {
public:
    explicit JsonTooWideError(std::size_t limit);
    [[nodiscard]] std::size_t limit() const noexcept { return limit_; }

private:
    std::size_t limit_;
};

//! A key repeated within one object, refused by `refuse_duplicate_keys`.
//! Loaders with their own wording rephrase it from `key()`.
class DuplicateJsonKeyError : public ValueError {
public:
    explicit DuplicateJsonKeyError(std::string key);
    [[nodiscard]] const std::string& key() const noexcept { return key_; }

private:
    std::string key_;
};

//! Parses one JSON document (surrounding white space allowed, nothing else).
//! Malformed text throws ValueError "Invalid JSON: ..." with line and column;
//! a tree beyond `max_tree_bytes` JsonTooLargeError, an object beyond
//! `max_object_members` JsonTooWideError.
[[nodiscard]] Json parse_json(std::string_view text, const JsonReadOptions& options = {});

//! Reads and parses a UTF-8 JSON file. Throws FileNotFoundError
//! "No such file: '<path>'", OsError when it cannot be read, ValueError
//! "Invalid JSON in '<path>': ..." when malformed, DuplicateJsonKeyError.
[[nodiscard]] Json read_json_file(const std::filesystem::path& path, const JsonReadOptions& options = {});

//! The member `key` of `object`. Throws KeyError "'<key>'" when absent and
//! TypeError when `object` is not a JSON object.
[[nodiscard]] const Json& require_key(const Json& object, std::string_view key);

//! The member `key`, or nullptr when absent or when `object` is not an object.
[[nodiscard]] const Json* find_key(const Json& object, std::string_view key) noexcept;

// Optional typed members: nullopt when the key is absent or null; TypeError
// "JSON key '<key>' must be <kind>, not <type>" when of another type.
[[nodiscard]] std::optional<std::string> optional_string(const Json& object, std::string_view key);
//! Only JSON integers (within 64 bits); a float such as 1.0 is a TypeError.
[[nodiscard]] std::optional<std::int64_t> optional_int(const Json& object, std::string_view key);
//! Any JSON number, integers converted.
[[nodiscard]] std::optional<double> optional_double(const Json& object, std::string_view key);
[[nodiscard]] std::optional<bool> optional_bool(const Json& object, std::string_view key);

}  // namespace tav::core
