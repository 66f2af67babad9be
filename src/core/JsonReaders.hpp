// core/JsonReaders.hpp
//
// The two readers behind `parse_json` and `read_json_file`.
//
// The direct reader builds the tree in one pass over the text: members and
// elements are gathered on reused stacks and each object or array is made
// once at its final size, and a repeated key is found through a hash index
// once an object has many members, so objects with thousands of keys read in
// linear time. It takes only text whose value it knows to be the library
// reader's, and declines everything else: malformed text, a byte-order mark,
// a repeated key when those are refused, integers beyond 64 bits, float
// literals beyond the double range or that underflow, lone surrogates,
// nesting deeper than 1000 levels. `parse_json` hands a declined text to the
// library reader (nlohmann's parser with the NaN pre-pass), whose value or
// error is then the answer, so both give the same outcome for every text.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "core/Json.hpp"

namespace tav::core {

//! What the direct reader saw besides the value.
struct JsonTextShape {
    //! Deepest bracket nesting of the text; a top-level array or object is 1, a scalar 0.
    int nesting_depth = 0;
};

//! How far the direct reader has got, for a caller holding a large text that
//! wants to let go of it as the reading goes: at the end of an array element,
//! once at least `every_bytes` more of the text lie behind the reader,
//! `finished` is told how many leading bytes it is done with. The reader never
//! looks at those bytes again.
struct JsonReadProgress {
    std::size_t every_bytes = std::size_t{1} << 20;
    std::function<void(std::size_t finished_bytes)> finished;
};

//! The value of `text` as `parse_json` reads it, or nothing when the direct
//! reader declines the text (then `parse_json` would use the library reader).
//! Throws nothing but std::bad_alloc and what `progress` throws.
[[nodiscard]] std::optional<Json> parse_json_direct(std::string_view text, const JsonReadOptions& options = {},
                                                    JsonTextShape* shape = nullptr,
                                                    const JsonReadProgress* progress = nullptr);

//! `parse_json` through the library reader alone, for every text.
[[nodiscard]] Json parse_json_with_library_reader(std::string_view text, const JsonReadOptions& options = {});

}  // namespace tav::core
