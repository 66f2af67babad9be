// core/JsonFragments.hpp
//
// The scalar pieces of the JSON writer (`dump_json`), for hot paths that lay
// out a document of a fixed shape themselves instead of building a `Json`
// tree first (a list of 100,000 records, a window of 10,000 candles). The
// pieces are the writer's own, so text laid out from them is byte for byte
// what `dump_json` writes for the same tree in the same style; the caller is
// responsible only for the brackets, separators and, with sorted keys, for
// writing members in code-point order of their keys.
//
// `write_json` is the whole writer for a tree too large to hold its text
// beside it: the text comes out in pieces, to a file as it is written.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/Json.hpp"

namespace tav::core {

//! A string value or key: quotes and escapes as `dump_json` writes them in
//! `style` (`ensure_ascii`). Throws ValueError for text that is not valid UTF-8.
void append_json_string(std::string& out, std::string_view text, const JsonStyle& style);
//! A float as `dump_json` writes it: shortest round-trip digits, ".0" on whole
//! values, NaN/Infinity unless `allow_nan` is off (then ValueError).
void append_json_float(std::string& out, double value, const JsonStyle& style);

//! Receives the text of `write_json` piece by piece.
using JsonPieceSink = std::function<void(std::string_view piece)>;

//! As `dump_json`, handing the text to `sink` in order, in pieces of at least
//! `piece_bytes` (except the last; a long string can make one larger), so the
//! whole text is never held at once; the pieces joined are `dump_json`'s text.
//! Throws what `dump_json` throws and what `sink` throws; the pieces handed
//! over before a throw are the start of the text.
void write_json(const Json& value, const JsonPieceSink& sink, const JsonStyle& style = JsonStyle::python_default(),
                std::size_t piece_bytes = 64 * 1024);

}  // namespace tav::core
