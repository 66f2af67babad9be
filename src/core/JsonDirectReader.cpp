// core/JsonDirectReader.cpp
//
// The direct reader of core/JsonReaders.hpp. Every function returns false on
// anything it does not take; the reader is then dropped as it stands.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/JsonReaders.hpp"
#include "core/TextHash.hpp"

namespace tav::core {

using detail::JsonTreeBudget;

namespace {

// As the library reader's ceiling (core/Json.cpp).
constexpr int MAX_DEPTH = 1000;
// Objects up to this many members look a key up by comparing it with each;
// larger ones through a hash index.
constexpr std::size_t LINEAR_LOOKUP_MEMBERS = 16;

using Member = std::pair<std::string, Json>;
using Members = std::vector<Member>;

// Bytes a string holds as they are: printable ASCII but the quote and the backslash.
constexpr std::array<bool, 256> PLAIN_BYTES = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) {
        plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    }
    return plain;
}();

bool json_direct_reader_is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void append_utf8(std::string& out, unsigned code_point) {
    if (code_point < 0x80) {
        out.push_back(static_cast<char>(code_point));
    } else if (code_point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else if (code_point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    }
}

}  // namespace

namespace detail {

// Open addressing over the members of one open object, by their offset from
// the object's first member; a slot holds offset + 1, 0 when empty.
class KeyIndex {
public:
    void reset() noexcept { active_ = false; }
    [[nodiscard]] bool active() const noexcept { return active_; }
    //! The bytes its table grew by since the last call.
    [[nodiscard]] std::size_t grown_bytes() noexcept {
        const std::size_t held = slots_.capacity() * sizeof(std::size_t);
        const std::size_t grown = held - counted_bytes_;
        counted_bytes_ = held;
        return grown;
    }

    void build(const Members& members, std::size_t base) {
        count_ = members.size() - base;
        std::size_t capacity = 64;
        while (capacity < count_ * 2) {
            capacity *= 2;
        }
        slots_.assign(capacity, 0);
        for (std::size_t offset = 0; offset < count_; ++offset) {
            place(members[base + offset].first, offset);
        }
        active_ = true;
    }

    //! The member's position in `members`, or npos; `hash` is short_text_hash(key).
    [[nodiscard]] std::size_t find(const Members& members, std::size_t base, std::string_view key,
                                   std::size_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const std::size_t held = slots_[slot];
            if (held == 0) {
                return std::string::npos;
            }
            if (members[base + held - 1].first == key) {
                return base + held - 1;
            }
        }
    }

    //! Adds the last member of `members`, whose key has `hash`.
    void add_last(const Members& members, std::size_t base, std::size_t hash) {
        if ((count_ + 1) * 2 > slots_.size()) {
            build(members, base);  // counts the new member too
            return;
        }
        place(hash, count_);
        ++count_;
    }

private:
    void place(std::string_view key, std::size_t offset) { place(short_text_hash(key), offset); }

    void place(std::size_t hash, std::size_t offset) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = hash & mask;
        while (slots_[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        slots_[slot] = offset + 1;
    }

    std::vector<std::size_t> slots_;
    std::size_t count_ = 0;
    bool active_ = false;
    std::size_t counted_bytes_ = 0;
};

class DirectReader {
public:
    DirectReader(std::string_view text, const JsonReadOptions& options, const JsonReadProgress* progress,
                 const JsonStreamedArrays* streamed)
        : begin_(text.data()),
          p_(text.data()),
          end_(text.data() + text.size()),
          progress_(progress != nullptr && progress->finished ? progress : nullptr),
          streamed_(streamed != nullptr && streamed->sink_for ? streamed : nullptr),
          limits_(streamed != nullptr && streamed->elements_at_most ? streamed : nullptr),
          allow_nan_(options.allow_nan),
          refuse_duplicates_(options.refuse_duplicate_keys),
          max_members_(options.max_object_members == 0 ? std::numeric_limits<std::size_t>::max()
                                                       : options.max_object_members),
          budget_(options.max_tree_bytes) {}

    bool read(Json& out) {
        skip_space();
        if (!value(out, 0)) {
            return false;
        }
        skip_space();
        return p_ == end_;
    }

    [[nodiscard]] int nesting_depth() const noexcept { return deepest_; }

private:
    friend class tav::core::JsonCursor;

    // Most often there is no space at all, or one before a value.
    [[gnu::always_inline]] void skip_space() noexcept {
        if (p_ == end_ || static_cast<unsigned char>(*p_) > ' ') return;
        if (*p_ == ' ' && end_ - p_ > 1 && static_cast<unsigned char>(p_[1]) > ' ') {
            ++p_;
            return;
        }
        skip_space_run();
    }

    void skip_space_run() noexcept {
#if defined(__SSE2__)
        // An indented text's line breaks come with runs of spaces: 16 bytes at a time.
        while (end_ - p_ >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
            const __m128i blank = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\n'))),
                _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\t'))));
            const auto other = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xFFFFU;
            if (other != 0) {
                p_ += __builtin_ctz(other);
                return;
            }
            p_ += 16;
        }
#endif
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) {
            ++p_;
        }
    }

    bool take(std::string_view word) noexcept {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
            return false;
        }
        p_ += word.size();
        return true;
    }

    bool value(Json& out, int depth) {
        if (p_ == end_) {
            return false;
        }
        switch (*p_) {
            case '{': return object(out, depth + 1);
            case '[': return array(out, depth + 1);
            case '"': {
                std::string_view text;
                if (!string(text)) {
                    return false;
                }
                budget_.charge(JsonTreeBudget::STRING + JsonTreeBudget::text_bytes(text.size()));
                out = text;
                return true;
            }
            case 't':
                if (!take("true")) return false;
                out = true;
                return true;
            case 'f':
                if (!take("false")) return false;
                out = false;
                return true;
            case 'n':
                if (!take("null")) return false;
                out = nullptr;
                return true;
            case 'N':
                if (!allow_nan_ || !take("NaN")) return false;
                out = std::numeric_limits<double>::quiet_NaN();
                return true;
            case 'I':
                if (!allow_nan_ || !take("Infinity")) return false;
                out = std::numeric_limits<double>::infinity();
                return true;
            case '-':
                if (p_ + 1 != end_ && p_[1] == 'I') {
                    if (!allow_nan_ || !take("-Infinity")) return false;
                    out = -std::numeric_limits<double>::infinity();
                    return true;
                }
                return number(out);
            default:
                return json_direct_reader_is_digit(*p_) && number(out);
        }
    }

    bool number(Json& out) {
        JsonNumber read;
        if (!number_value(read)) {
            return false;
        }
        switch (read.kind) {
            case JsonNumber::Kind::UNSIGNED: out = read.unsigned_value; break;
            case JsonNumber::Kind::INTEGER: out = read.integer; break;
            case JsonNumber::Kind::FLOAT: out = read.real; break;
        }
        return true;
    }

    // A number from its first character: an integer without fraction or
    // exponent (unsigned unless negative), else a float. A float of up to 19
    // digits whose value is one correctly rounded operation away (Clinger's
    // fast path: a mantissa up to 2^53 times or divided by an exact power of
    // ten) is computed here; any other goes to from_chars.
    bool number_value(JsonNumber& out) {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative) {
            ++p_;
        }
        if (p_ == end_) {
            return false;
        }
        std::uint64_t mantissa = 0;
        int digits = 0;
        const auto take_digit = [&] {
            mantissa = mantissa * 10 + static_cast<unsigned>(*p_ - '0');
            ++digits;
            ++p_;
        };
        if (*p_ == '0') {
            ++p_;
        } else if (json_direct_reader_is_digit(*p_)) {
            while (p_ != end_ && json_direct_reader_is_digit(*p_) && digits < 19) take_digit();
            while (p_ != end_ && json_direct_reader_is_digit(*p_)) {
                ++p_;
                digits = 20;  // beyond the fast path
            }
        } else {
            return false;
        }
        bool is_float = false;
        int exponent = 0;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (p_ == end_ || !json_direct_reader_is_digit(*p_)) return false;
            while (p_ != end_ && json_direct_reader_is_digit(*p_)) {
                if (digits < 19) {
                    take_digit();
                    --exponent;
                } else {
                    ++p_;
                    digits = 20;
                }
            }
            is_float = true;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            bool below = false;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) {
                below = *p_ == '-';
                ++p_;
            }
            if (p_ == end_ || !json_direct_reader_is_digit(*p_)) return false;
            int written = 0;
            while (p_ != end_ && json_direct_reader_is_digit(*p_)) {
                written = std::min(written * 10 + (*p_ - '0'), 100000);
                ++p_;
            }
            exponent += below ? -written : written;
            is_float = true;
        }
        if (is_float) {
            static constexpr std::array<double, 23> POWERS{1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                           1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                           1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
            out.kind = JsonNumber::Kind::FLOAT;
            if (digits <= 19 && mantissa <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
                const auto value = static_cast<double>(mantissa);
                const double scaled = exponent < 0 ? value / POWERS[static_cast<std::size_t>(-exponent)]
                                                   : value * POWERS[static_cast<std::size_t>(exponent)];
                out.real = negative ? -scaled : scaled;
                return true;
            }
            const auto result = std::from_chars(start, p_, out.real);
            return result.ec == std::errc{} && result.ptr == p_;
        }
        const auto result = negative ? std::from_chars(start, p_, out.integer)
                                     : std::from_chars(start, p_, out.unsigned_value);
        if (result.ec == std::errc{} && result.ptr == p_) {
            out.kind = negative ? JsonNumber::Kind::INTEGER : JsonNumber::Kind::UNSIGNED;
            return true;
        }
        // Beyond 64 bits: a float, as the library reads it (one that overflows is refused there too).
        out.kind = JsonNumber::Kind::FLOAT;
        const auto real = std::from_chars(start, p_, out.real);
        return real.ec == std::errc{} && real.ptr == p_;
    }

    // Past the plain bytes at the reader, 16 at a time where the text allows:
    // a block stops at a quote, a backslash, a control byte or a non-ASCII one
    // (as signed bytes, both of the latter are below 0x20).
    void skip_plain_bytes() noexcept {
#if defined(__SSE2__)
        const __m128i quotes = _mm_set1_epi8('"');
        const __m128i backslashes = _mm_set1_epi8('\\');
        const __m128i spaces = _mm_set1_epi8(0x20);
        while (end_ - p_ >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
            const __m128i stops = _mm_or_si128(_mm_cmplt_epi8(block, spaces),
                                               _mm_or_si128(_mm_cmpeq_epi8(block, quotes), _mm_cmpeq_epi8(block, backslashes)));
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
            if (mask != 0) {
                p_ += __builtin_ctz(mask);
                return;
            }
            p_ += 16;
        }
#endif
        while (p_ != end_ && PLAIN_BYTES[static_cast<unsigned char>(*p_)]) ++p_;
    }

    // One strict UTF-8 sequence of two to four bytes, as the library reader
    // takes them (no overlong forms, surrogates or code points above U+10FFFF).
    bool skip_utf8() noexcept {
        const auto* bytes = reinterpret_cast<const unsigned char*>(p_);
        const auto available = static_cast<std::size_t>(end_ - p_);
        const unsigned char lead = bytes[0];
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (available < length || bytes[1] < low || bytes[1] > high) {
            return false;
        }
        for (std::size_t k = 2; k < length; ++k) {
            if ((bytes[k] & 0xC0) != 0x80) {
                return false;
            }
        }
        p_ += length;
        return true;
    }

    bool hex4(unsigned& code) noexcept {
        if (end_ - p_ < 4) {
            return false;
        }
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hex_value(p_[i]);
            if (digit < 0) {
                return false;
            }
            code = (code << 4) | static_cast<unsigned>(digit);
        }
        p_ += 4;
        return true;
    }

    bool escape(std::string& out) {
        ++p_;  // the backslash
        if (p_ == end_) {
            return false;
        }
        switch (*p_++) {
            case '"': out.push_back('"'); return true;
            case '\\': out.push_back('\\'); return true;
            case '/': out.push_back('/'); return true;
            case 'b': out.push_back('\b'); return true;
            case 'f': out.push_back('\f'); return true;
            case 'n': out.push_back('\n'); return true;
            case 'r': out.push_back('\r'); return true;
            case 't': out.push_back('\t'); return true;
            case 'u': {
                unsigned code = 0;
                if (!hex4(code)) return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    unsigned low = 0;
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                    p_ += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return false;
                }
                append_utf8(out, code);
                return true;
            }
            default: return false;
        }
    }

    // A string from its opening quote. `view` is the text itself when the
    // string holds no escape, else the string rebuilt in `text_`; either
    // stays valid until the next string is read.
    bool string(std::string_view& view) {
        ++p_;
        const char* const start = p_;
        bool rebuilt = false;
        for (;;) {
            const char* const run = p_;
            for (;;) {
                skip_plain_bytes();
                if (p_ != end_ && static_cast<unsigned char>(*p_) >= 0x80) {
                    if (!skip_utf8()) return false;
                    continue;
                }
                break;
            }
            if (p_ == end_) {
                return false;
            }
            if (*p_ == '"') {
                if (rebuilt) {
                    text_.append(run, p_);
                    view = text_;
                } else {
                    view = std::string_view(start, static_cast<std::size_t>(p_ - start));
                }
                ++p_;
                return true;
            }
            if (*p_ != '\\') {
                return false;  // a control character
            }
            if (!rebuilt) {
                text_.assign(start, p_);
                rebuilt = true;
            } else {
                text_.append(run, p_);
            }
            if (!escape(text_)) {
                return false;
            }
        }
    }

    void report_progress() {
        if (progress_ != nullptr && static_cast<std::size_t>(p_ - begin_) - reported_ >= progress_->every_bytes) {
            reported_ = static_cast<std::size_t>(p_ - begin_);
            progress_->finished(reported_);
        }
    }

    // The reader's stacks are reused and only grow: their growth counts once.
    template <class Stack>
    void charge_growth(const Stack& stack, std::size_t& counted) {
        if (stack.capacity() > counted) {
            budget_.charge((stack.capacity() - counted) * sizeof(typename Stack::value_type));
            counted = stack.capacity();
        }
    }

    bool enter(int depth) noexcept {
        if (depth > MAX_DEPTH) {
            return false;
        }
        deepest_ = std::max(deepest_, depth);
        ++p_;
        skip_space();
        return true;
    }

    // After a member or element: true at a comma (skipped), false at `close`
    // (skipped) or anything else (then `failed`).
    bool next(char close, bool& failed) noexcept {
        skip_space();
        if (p_ != end_ && *p_ == ',') {
            ++p_;
            skip_space();
            return true;
        }
        failed = p_ == end_ || *p_ != close;
        if (!failed) {
            ++p_;
        }
        return false;
    }

    // `key` and `most`: a member of the top-level object bounded to `most`
    // elements (0: unbounded).
    bool array(Json& out, int depth, std::string_view key = {}, std::size_t most = 0) {
        if (!enter(depth)) {
            return false;
        }
        const std::size_t base = values_.size();
        budget_.charge(JsonTreeBudget::CONTAINER);
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            out = Json::array();
            return true;
        }
        bool failed = false;
        do {
            if (most != 0 && values_.size() - base == most) {
                throw JsonTooLongError(std::string(key), most);
            }
            budget_.charge(JsonTreeBudget::ELEMENT);
            Json element;
            if (!value(element, depth)) {
                return false;
            }
            values_.push_back(std::move(element));
            charge_growth(values_, values_counted_);
            report_progress();
        } while (next(']', failed));
        if (failed) {
            return false;
        }
        Json made = Json::array();
        auto& elements = made.get_ref<Json::array_t&>();
        elements.reserve(values_.size() - base);
        std::move(values_.begin() + static_cast<std::ptrdiff_t>(base), values_.end(), std::back_inserter(elements));
        values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(base), values_.end());
        out = std::move(made);
        return true;
    }

    // An array whose elements go to `sink` as they are read, none kept; at
    // most `most` of them (0: unbounded), as for array().
    bool stream_array(JsonArraySink& sink, int depth, std::string_view key, std::size_t most) {
        if (!enter(depth)) {
            return false;
        }
        sink.begin();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return true;
        }
        JsonCursor cursor(*this, depth);
        bool failed = false;
        std::size_t elements = 0;
        do {
            if (most != 0 && elements++ == most) {
                throw JsonTooLongError(std::string(key), most);
            }
            cursor.start_element(static_cast<std::size_t>(p_ - begin_));
            // What the sink reads as a tree is its own and dropped or kept
            // in records: it counts only while it is read.
            const JsonTreeBudget before = budget_;
            // A sink that left an object open has not read one whole element.
            if (!sink.element(cursor) || cursor.failed() || !cursor.open_.empty()) {
                return false;
            }
            budget_ = before;
            budget_.charge(cursor.kept_bytes_);
            report_progress();
        } while (next(']', failed));
        return !failed;
    }

    // The member's position in `members_`, or npos when the object has no such key yet.
    std::size_t find_member(std::size_t base, int depth, std::string_view key) {
        if (members_.size() - base < LINEAR_LOOKUP_MEMBERS) {
            for (std::size_t i = base; i < members_.size(); ++i) {
                if (members_[i].first == key) {
                    return i;
                }
            }
            return std::string::npos;
        }
        KeyIndex& index = indexes_[static_cast<std::size_t>(depth)];
        if (!index.active()) {
            index.build(members_, base);
            budget_.charge(index.grown_bytes());
        }
        last_hash_ = short_text_hash(key);
        return index.find(members_, base, key, last_hash_);
    }

    bool object(Json& out, int depth) {
        if (!enter(depth)) {
            return false;
        }
        const std::size_t base = members_.size();
        budget_.charge(JsonTreeBudget::CONTAINER);
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            out = Json::object();
            return true;
        }
        if (indexes_.size() <= static_cast<std::size_t>(depth)) {
            indexes_.resize(static_cast<std::size_t>(depth) + 1);
        }
        indexes_[static_cast<std::size_t>(depth)].reset();
        bool failed = false;
        do {
            std::string_view key;
            if (p_ == end_ || *p_ != '"' || !string(key)) {
                return false;
            }
            skip_space();
            if (p_ == end_ || *p_ != ':') {
                return false;
            }
            ++p_;
            skip_space();
            // A repeated key keeps its first position and takes the last value.
            std::size_t slot = find_member(base, depth, key);
            if (slot == std::string::npos) {
                if (members_.size() - base >= max_members_) {
                    throw JsonTooWideError(max_members_);
                }
                budget_.charge(JsonTreeBudget::MEMBER + JsonTreeBudget::text_bytes(key.size()));
                slot = members_.size();
                members_.emplace_back(std::string(key), Json());
                charge_growth(members_, members_counted_);
                KeyIndex& index = indexes_[static_cast<std::size_t>(depth)];
                if (index.active()) {
                    index.add_last(members_, base, last_hash_);  // find_member hashed the key
                    budget_.charge(index.grown_bytes());
                }
            } else if (refuse_duplicates_) {
                return false;
            }
            Json member;
            JsonArraySink* sink = depth == 1 && streamed_ != nullptr ? streamed_->sink_for(key) : nullptr;
            const bool is_array = p_ != end_ && *p_ == '[';
            const std::size_t most = depth == 1 && limits_ != nullptr && is_array ? limits_->elements_at_most(key) : 0;
            // The key's view may not outlive the strings the array holds.
            const std::string bounded_key = most != 0 ? std::string(key) : std::string();
            if (sink != nullptr && is_array) {
                if (!stream_array(*sink, depth + 1, bounded_key, most)) {
                    return false;
                }
                member = Json::array();
            } else {
                if (sink != nullptr) {
                    sink->discard();
                }
                if (!(most != 0 ? array(member, depth + 1, bounded_key, most) : value(member, depth))) {
                    return false;
                }
            }
            members_[slot].second = std::move(member);
        } while (next('}', failed));
        if (failed) {
            return false;
        }
        Json made = Json::object();
        auto& map = made.get_ref<Json::object_t&>();
        map.reserve(members_.size() - base);
        for (auto it = members_.begin() + static_cast<std::ptrdiff_t>(base); it != members_.end(); ++it) {
            map.emplace_back(std::move(it->first), std::move(it->second));
        }
        members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(base), members_.end());
        out = std::move(made);
        return true;
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    const JsonReadProgress* progress_;
    const JsonStreamedArrays* streamed_;
    const JsonStreamedArrays* limits_;
    std::size_t reported_ = 0;
    bool allow_nan_;
    bool refuse_duplicates_;
    std::size_t max_members_;
    JsonTreeBudget budget_;
    int deepest_ = 0;
    std::string text_;
    std::vector<Json> values_;
    Members members_;
    std::size_t values_counted_ = 0;
    std::size_t members_counted_ = 0;
    std::vector<KeyIndex> indexes_;
    //! The hash of the key find_member last looked up through an index.
    std::size_t last_hash_ = 0;
};

}  // namespace detail

JsonTooLongError::JsonTooLongError(std::string key, std::size_t limit)
    : ValueError("JSON array '" + key + "' holds more than " + std::to_string(limit) + " elements"),
      key_(std::move(key)),
      limit_(limit) {}

// ---- the cursor of a streamed element ----

void JsonCursor::charge(std::size_t bytes) {
    reader_->budget_.charge(bytes);
    kept_bytes_ += bytes;
}

void JsonCursor::start_element(std::size_t offset) noexcept {
    element_start_ = offset;
    kept_bytes_ = 0;
    open_.clear();
    failed_ = false;
}

void JsonCursor::restart() noexcept {
    reader_->p_ = reader_->begin_ + element_start_;
    open_.clear();
    failed_ = false;
}

int JsonCursor::depth() const noexcept { return open_.empty() ? base_depth_ : open_.back().depth; }

bool JsonCursor::fail() noexcept {
    failed_ = true;
    return false;
}

char JsonCursor::peek() noexcept {
    reader_->skip_space();
    return reader_->p_ == reader_->end_ ? '\0' : *reader_->p_;
}

bool JsonCursor::value(Json& out) {
    if (failed_) {
        return false;
    }
    reader_->skip_space();
    return reader_->value(out, depth()) || fail();
}

bool JsonCursor::enter_object() {
    if (failed_ || peek() != '{') {
        return fail();
    }
    const int inner = depth() + 1;
    if (!reader_->enter(inner)) {
        return fail();
    }
    open_.push_back({inner, true, false});
    return true;
}

bool JsonCursor::next_key(std::string_view& key) {
    if (failed_ || open_.empty() || open_.back().array) {
        return fail();
    }
    detail::DirectReader& r = *reader_;
    OpenObject& object = open_.back();
    r.skip_space();
    if (r.p_ == r.end_) {
        return fail();
    }
    if (*r.p_ == '}') {
        ++r.p_;
        open_.pop_back();
        return false;
    }
    if (!object.first) {
        if (*r.p_ != ',') {
            return fail();
        }
        ++r.p_;
        r.skip_space();
    }
    object.first = false;
    if (r.p_ == r.end_ || *r.p_ != '"' || !r.string(key)) {
        return fail();
    }
    r.skip_space();
    if (r.p_ == r.end_ || *r.p_ != ':') {
        return fail();
    }
    ++r.p_;
    r.skip_space();
    return true;
}

bool JsonCursor::empty_container() {
    if (failed_) {
        return false;
    }
    detail::DirectReader& r = *reader_;
    r.skip_space();
    if (r.p_ == r.end_ || (*r.p_ != '{' && *r.p_ != '[')) {
        return false;
    }
    const char close = *r.p_ == '{' ? '}' : ']';
    const char* const open = r.p_;
    const int inner = depth() + 1;
    if (!r.enter(inner)) {  // past the bracket and the blanks after it
        r.p_ = open;
        return false;
    }
    if (r.p_ == r.end_ || *r.p_ != close) {
        r.p_ = open;
        return false;
    }
    ++r.p_;
    return true;
}

bool JsonCursor::enter_array() {
    if (failed_ || peek() != '[') {
        return fail();
    }
    const int inner = depth() + 1;
    if (!reader_->enter(inner)) {
        return fail();
    }
    open_.push_back({inner, true, true});
    return true;
}

bool JsonCursor::next_element() {
    if (failed_ || open_.empty() || !open_.back().array) {
        return fail();
    }
    detail::DirectReader& r = *reader_;
    OpenObject& array = open_.back();
    bool more = true;
    if (array.first) {
        array.first = false;
        r.skip_space();
        more = r.p_ == r.end_ || *r.p_ != ']';
        if (!more) ++r.p_;
    } else {
        bool failed = false;
        more = r.next(']', failed);
        if (failed) return fail();
    }
    if (!more) {
        open_.pop_back();
        return false;
    }
    // An element follows: not the end of the text, nor a comma's trailing "]".
    return (r.p_ != r.end_ && *r.p_ != ']') || fail();
}

bool JsonCursor::number(JsonNumber& out) {
    if (failed_) {
        return false;
    }
    detail::DirectReader& r = *reader_;
    r.skip_space();
    if (r.p_ == r.end_) {
        return fail();
    }
    const char c = *r.p_;
    if (c == '-' && r.end_ - r.p_ > 1 && r.p_[1] == 'I') {
        if (!r.allow_nan_ || !r.take("-Infinity")) return fail();
        out = {JsonNumber::Kind::FLOAT, 0, 0, -std::numeric_limits<double>::infinity()};
        return true;
    }
    if (c == 'N' || c == 'I') {
        if (!r.allow_nan_ || !r.take(c == 'N' ? "NaN" : "Infinity")) return fail();
        out = {JsonNumber::Kind::FLOAT, 0, 0,
               c == 'N' ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity()};
        return true;
    }
    if (c != '-' && !json_direct_reader_is_digit(c)) {
        return fail();
    }
    return r.number_value(out) || fail();
}

std::size_t JsonCursor::offset() const noexcept { return static_cast<std::size_t>(reader_->p_ - reader_->begin_); }

std::size_t JsonCursor::text_size() const noexcept {
    return static_cast<std::size_t>(reader_->end_ - reader_->begin_);
}

bool JsonCursor::string(std::string_view& text) {
    if (failed_ || peek() != '"') {
        return fail();
    }
    return reader_->string(text) || fail();
}

// ---- the entry ----

std::optional<Json> parse_json_direct(std::string_view text, const JsonReadOptions& options, JsonTextShape* shape,
                                      const JsonReadProgress* progress, const JsonStreamedArrays* streamed) {
    detail::DirectReader reader(text, options, progress, streamed);
    Json value;
    if (!reader.read(value)) {
        return std::nullopt;
    }
    if (shape != nullptr) {
        shape->nesting_depth = reader.nesting_depth();
    }
    return value;
}

}  // namespace tav::core
