// ovt_engine/indicators/IndicatorValues.hpp
//
// The value sequence of an indicator record as the chart reads it: optional
// doubles addressed by candle index from 0, stored in chunks of CHUNK_SIZE.
// A value that is absent or not finite means the candle has no value.
//
// Chunks are shared, never copied, and the values a sequence holds never
// change. During replay an indicator only grows or revises its last rows, so a
// sequence and its successor share more than their chunks: the full chunks sit
// in one append-only list that the successor extends in place, and the last,
// partial chunk is extended in place too when only new rows follow it. Each
// sequence reads only its own first rows of both, which a successor never
// writes. A new publication of a long series therefore costs the changed rows,
// not a handle per chunk, and equality short-cuts on the shared list, so
// comparing two publications of a long series costs one pointer test.
//
// Successors are built on one thread (the publisher's), which is also the one
// to call `chunks()`; reading values is safe while a successor is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tav::ovt_engine {

using IndicatorValue = std::optional<double>;
using IndicatorValueChunk = std::vector<IndicatorValue>;
using IndicatorValueChunkHandle = std::shared_ptr<const IndicatorValueChunk>;

class IndicatorValues {
public:
    static constexpr std::size_t CHUNK_SIZE = 1024;

    //! Walks the values by index; bidirectional, so std::reverse_iterator reads it backwards.
    class Iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = IndicatorValue;
        using difference_type = std::ptrdiff_t;
        using pointer = const IndicatorValue*;
        using reference = const IndicatorValue&;

        Iterator() = default;
        reference operator*() const noexcept { return (*values_)[index_]; }
        pointer operator->() const noexcept { return &**this; }
        Iterator& operator++() noexcept {
            ++index_;
            return *this;
        }
        Iterator operator++(int) noexcept {
            Iterator before = *this;
            ++index_;
            return before;
        }
        Iterator& operator--() noexcept {
            --index_;
            return *this;
        }
        Iterator operator--(int) noexcept {
            Iterator before = *this;
            --index_;
            return before;
        }
        bool operator==(const Iterator& other) const noexcept { return index_ == other.index_; }

    private:
        friend class IndicatorValues;
        Iterator(const IndicatorValues* values, std::size_t index) noexcept : values_(values), index_(index) {}
        const IndicatorValues* values_ = nullptr;
        std::size_t index_ = 0;
    };

    //! What `finite_successor` gives back.
    struct Successor;

    //! The empty sequence.
    IndicatorValues() noexcept = default;
    //! `values` cut into chunks of CHUNK_SIZE.
    IndicatorValues(std::initializer_list<IndicatorValue> values);  // NOLINT(google-explicit-constructor)

    [[nodiscard]] static IndicatorValues from_values(std::span<const IndicatorValue> values);
    //! Every double becomes a present value; NaN and infinities stay as given and read as gaps.
    [[nodiscard]] static IndicatorValues from_doubles(std::span<const double> values);
    //! Shares the given chunks. Every chunk but the last must hold exactly CHUNK_SIZE
    //! values and none may be null or empty; throws core::ValueError otherwise.
    [[nodiscard]] static IndicatorValues from_chunks(std::vector<IndicatorValueChunkHandle> chunks);

    //! The successor of this sequence for the full source series `source` of `end` rows
    //! (`end` below 0 reads as 0): the rows before `changed_from` (clamped to
    //! 0..min(end, size())) are this sequence's, the rows from there on are `source`'s,
    //! NaN and infinities becoming gaps. Every chunk before the one holding the first
    //! changed row is shared; that chunk keeps its unchanged rows, extended in place
    //! when nothing has been written past them. This sequence is left as it is.
    //! Throws core::ValueError when `end` exceeds source.size().
    [[nodiscard]] Successor finite_successor(std::span<const double> source, std::int64_t changed_from,
                                             std::int64_t end) const;

    [[nodiscard]] std::size_t size() const noexcept { return length_; }
    [[nodiscard]] std::size_t length() const noexcept { return length_; }
    [[nodiscard]] bool empty() const noexcept { return length_ == 0; }

    //! Unchecked access, index < size().
    [[nodiscard]] const IndicatorValue& operator[](std::size_t index) const noexcept {
        const std::size_t chunk = index / CHUNK_SIZE;
        const std::size_t offset = index % CHUNK_SIZE;
        return chunk < full_ ? (*full_chunks_[chunk])[offset] : tail_values_[offset];
    }
    //! Value `index`, a negative index counting from the end. Throws core::IndexError
    //! "indicator value index out of range" outside the sequence.
    [[nodiscard]] const IndicatorValue& at(std::int64_t index) const;
    //! The value at `index` when it is inside, present and finite; nothing otherwise.
    [[nodiscard]] std::optional<double> finite_at(std::int64_t index) const noexcept;
    //! The values of [start, stop) clipped to the sequence.
    [[nodiscard]] std::vector<IndicatorValue> slice(std::int64_t start, std::int64_t stop) const;

    [[nodiscard]] Iterator begin() const noexcept { return Iterator(this, 0); }
    [[nodiscard]] Iterator end() const noexcept { return Iterator(this, length_); }
    [[nodiscard]] std::reverse_iterator<Iterator> rbegin() const noexcept { return std::reverse_iterator(end()); }
    [[nodiscard]] std::reverse_iterator<Iterator> rend() const noexcept { return std::reverse_iterator(begin()); }

    //! The number of chunks: size() / CHUNK_SIZE rounded up.
    [[nodiscard]] std::size_t chunk_count() const noexcept { return full_ + (tail_ ? 1 : 0); }
    //! The values of chunk `k` < chunk_count().
    [[nodiscard]] std::span<const IndicatorValue> chunk(std::size_t k) const noexcept;
    //! The chunk handles, for identity tests. A last chunk that a successor has since
    //! extended is handed out as a new chunk of this sequence's values.
    [[nodiscard]] std::vector<IndicatorValueChunkHandle> chunks() const;

    //! Equal lengths and every chunk pair the same object or equal value by value
    //! (one test for all full chunks of the same list). Two NaN values are equal (both are gaps).
    [[nodiscard]] bool operator==(const IndicatorValues& other) const noexcept;
    //! Equal lengths and equal values position by position.
    [[nodiscard]] bool operator==(std::span<const IndicatorValue> values) const noexcept;

private:
    //! The full chunks of a family of successive sequences. Room is reserved once and never
    //! outgrown, so the handles never move; a sequence reads its first `full_` of them.
    struct FullChunks {
        std::vector<IndicatorValueChunkHandle> handles;
    };

    //! `handles` and `last` (null or 1..CHUNK_SIZE - 1 values) as a sequence; `growable`
    //! when `last` was made by this class with room for CHUNK_SIZE values.
    [[nodiscard]] static IndicatorValues assemble(std::shared_ptr<FullChunks> full, std::size_t full_count,
                                                  std::shared_ptr<const IndicatorValueChunk> last, bool growable);

    std::shared_ptr<FullChunks> full_list_;
    const IndicatorValueChunkHandle* full_chunks_ = nullptr;
    std::size_t full_ = 0;
    //! The partial last chunk, of which the first size() % CHUNK_SIZE values are this sequence's.
    std::shared_ptr<const IndicatorValueChunk> tail_;
    const IndicatorValue* tail_values_ = nullptr;
    std::size_t length_ = 0;
    bool tail_growable_ = false;
};

struct IndicatorValues::Successor {
    IndicatorValues values;
    //! The start of the chunk that holds the first changed row (a multiple of CHUNK_SIZE).
    std::size_t rebuild_start = 0;
    //! The rows of the successor from `rebuild_start` on: the rows its new chunks hold.
    std::size_t materialized = 0;
};

//! Value equality of two published values, a NaN equal to a NaN.
[[nodiscard]] bool same_indicator_value(const IndicatorValue& a, const IndicatorValue& b) noexcept;

}  // namespace tav::ovt_engine
