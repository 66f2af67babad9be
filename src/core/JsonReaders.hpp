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
//
// Chosen arrays of the top-level object can be streamed instead of kept: their
// elements go one at a time to a sink, which reads each into a record of its
// own (through a JsonCursor, or as a small tree), so a large document never
// stands whole in memory. A declined text declines as a whole, sinks and all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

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

namespace detail {
class DirectReader;

//! What both readers count of the memory a tree takes, for
//! JsonReadOptions::max_tree_bytes: about what the nodes, the reader's
//! stacks and indexes and the heap blocks behind keys and strings take
//! (malloc's own overhead included), never much less.
class JsonTreeBudget {
public:
    //! A value standing in an array: its slot.
    static constexpr std::size_t ELEMENT = 16;
    //! A member of an object, key and value slot, without the key's text.
    static constexpr std::size_t MEMBER = 48;
    //! The block every object or array holds, and the overhead of the block
    //! of its slots.
    static constexpr std::size_t CONTAINER = 48;
    //! The block every string value holds, without its text.
    static constexpr std::size_t STRING = 48;

    explicit JsonTreeBudget(std::size_t limit) noexcept : limit_(limit), left_(limit == 0 ? std::numeric_limits<std::size_t>::max() : limit) {}

    //! The heap a text of `length` bytes takes beyond its string (short texts stand inside).
    [[nodiscard]] static constexpr std::size_t text_bytes(std::size_t length) noexcept {
        return length < 16 ? 0 : (length + 16) / 16 * 16 + 16;
    }
    //! Throws JsonTooLargeError once more than the limit is charged.
    void charge(std::size_t bytes) {
        if (bytes > left_) {
            throw JsonTooLargeError(limit_);
        }
        left_ -= bytes;
    }

private:
    std::size_t limit_;
    std::size_t left_;
};
}  // namespace detail

//! A JSON number as the tree holds it: an integer without fraction or
//! exponent (unsigned unless negative), else a float.
struct JsonNumber {
    enum class Kind : std::uint8_t { UNSIGNED, INTEGER, FLOAT };
    Kind kind = Kind::UNSIGNED;
    std::uint64_t unsigned_value = 0;
    std::int64_t integer = 0;
    double real = 0.0;

    //! As the tree's value reads as a double.
    [[nodiscard]] double as_double() const noexcept {
        switch (kind) {
            case Kind::UNSIGNED: return static_cast<double>(unsigned_value);
            case Kind::INTEGER: return static_cast<double>(integer);
            case Kind::FLOAT: break;
        }
        return real;
    }
};

//! The direct reader at one element of a streamed array (JsonArraySink), for
//! a sink that reads the element straight into a record of its own instead
//! of a tree. Every read takes the text as the direct reader does (the same
//! grammar, strings, numbers, depths) and returns false for text it does not
//! take; the cursor has then failed, and the sink declines the text.
//! A repeated key inside the element is the sink's to notice.
class JsonCursor {
public:
    //! The next byte after blanks ('\0' at the end of the text), not consumed.
    [[nodiscard]] char peek() noexcept;
    //! The next value whole, as the tree would hold it.
    [[nodiscard]] bool value(Json& out);
    //! Enters the object at the cursor; its members follow through next_key.
    [[nodiscard]] bool enter_object();
    //! The next member of the innermost entered object: true with its key,
    //! the cursor then at the member's value; false at the object's end
    //! (consumed, the object left) and on bad text (then `failed()`).
    [[nodiscard]] bool next_key(std::string_view& key);
    //! True, with it read, when the value at the cursor is an empty mapping
    //! or list ("{}", "[ ]"); else false and nothing read.
    [[nodiscard]] bool empty_container();
    //! Enters the array at the cursor; its elements follow through next_element.
    [[nodiscard]] bool enter_array();
    //! True when the innermost entered array has another element, the cursor
    //! then at it; false at the array's end (consumed, the array left) and on
    //! bad text (then `failed()`).
    [[nodiscard]] bool next_element();
    //! A string value. The view stays valid until the next string is read.
    [[nodiscard]] bool string(std::string_view& text);
    //! A number value (NaN and the infinities too, when they are taken).
    [[nodiscard]] bool number(JsonNumber& out);
    //! Bytes of the text before the cursor, and in all.
    [[nodiscard]] std::size_t offset() const noexcept;
    [[nodiscard]] std::size_t text_size() const noexcept;
    [[nodiscard]] bool failed() const noexcept { return failed_; }
    //! Back to the start of the element, every entered object left, for a
    //! sink that reads the element again another way (as a tree).
    void restart() noexcept;
    //! Counts `bytes` the sink keeps of the element against the reading's
    //! JsonReadOptions::max_tree_bytes (what it reads as a tree counts only
    //! while it is read); throws JsonTooLargeError beyond it.
    void charge(std::size_t bytes);

private:
    friend class detail::DirectReader;
    JsonCursor(detail::DirectReader& reader, int depth) noexcept : reader_(&reader), base_depth_(depth) {}
    void start_element(std::size_t offset) noexcept;
    [[nodiscard]] int depth() const noexcept;
    bool fail() noexcept;

    struct OpenObject {
        int depth;
        bool first;
        bool array;
    };
    detail::DirectReader* reader_;
    int base_depth_;
    std::size_t element_start_ = 0;
    std::vector<OpenObject> open_;
    bool failed_ = false;
    std::size_t kept_bytes_ = 0;
};

//! Takes, one at a time, the elements of an array that stands as a member of
//! the top-level object, so that the tree keeps an empty array there instead.
class JsonArraySink {
public:
    virtual ~JsonArraySink() = default;
    //! The array starts; again when its key repeats (the later value wins).
    virtual void begin() = 0;
    //! Reads exactly one element through `cursor` (typed, or `cursor.value`).
    //! False declines the whole text: bad text, or nothing the sink can take.
    virtual bool element(JsonCursor& cursor) = 0;
    //! The key's later value is no array: what the sink was handed is void.
    virtual void discard() = 0;
};

//! Which members of the top-level object are streamed to sinks.
struct JsonStreamedArrays {
    //! The sink of a member, or null to keep it in the tree. Asked at every
    //! member of the top-level object; a sink is used only for an array value.
    std::function<JsonArraySink*(std::string_view key)> sink_for;
    //! The most elements an array member of the top-level object may hold, by
    //! its key (0, or no function: no bound), streamed or kept in the tree
    //! alike: the reading stops with JsonTooLongError at the first element
    //! beyond it, so a hostile array of tiny elements costs no more than that.
    std::function<std::size_t(std::string_view key)> elements_at_most;
};

//! An array member of the top-level object beyond JsonStreamedArrays::elements_at_most.
class JsonTooLongError : public ValueError {
public:
    JsonTooLongError(std::string key, std::size_t limit);
    [[nodiscard]] const std::string& key() const noexcept { return key_; }
    [[nodiscard]] std::size_t limit() const noexcept { return limit_; }

private:
    std::string key_;
    std::size_t limit_;
};

//! The value of `text` as `parse_json` reads it, or nothing when the direct
//! reader declines the text (then `parse_json` would use the library reader).
//! With `streamed`, the arrays it names are handed to their sinks element by
//! element and stand empty in the value; a declined text may have reached
//! the sinks in part. Throws nothing but std::bad_alloc, JsonTooLargeError
//! (as soon as the tree outgrows `options.max_tree_bytes`; the elements
//! handed to sinks are not counted), JsonTooWideError (at the first member
//! beyond `options.max_object_members`), JsonTooLongError (at the first
//! element beyond `streamed->elements_at_most`) and what `progress` and the
//! sinks throw.
[[nodiscard]] std::optional<Json> parse_json_direct(std::string_view text, const JsonReadOptions& options = {},
                                                    JsonTextShape* shape = nullptr,
                                                    const JsonReadProgress* progress = nullptr,
                                                    const JsonStreamedArrays* streamed = nullptr);

//! `parse_json` through the library reader alone, for every text.
[[nodiscard]] Json parse_json_with_library_reader(std::string_view text, const JsonReadOptions& options = {});

}  // namespace tav::core
