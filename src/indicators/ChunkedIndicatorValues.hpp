// indicators/ChunkedIndicatorValues.hpp
//
// The immutable value sequence an indicator publication hands to the chart.
// Values are cut into chunks of CHUNK_SIZE that are shared, never copied,
// between a sequence and its successor: during replay only the tail of an
// indicator changes, so a new publication re-materialises the last partial
// chunk plus the appended rows, and comparing it with the previous one stops
// at shared chunks by pointer.
//
// Copies are cheap: they share the chunk list, and chunks are never modified once built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace tav::indicators {

//! A published value: a finite number, or nothing where the chart draws a gap.
using IndicatorValue = std::optional<double>;
using IndicatorValueChunk = std::vector<IndicatorValue>;
using IndicatorValueChunkHandle = std::shared_ptr<const IndicatorValueChunk>;

struct ChunkedIndicatorUpdate;

//! The chunk list of a successor sequence, as `ChunkedIndicatorValues::update_finite` makes it.
struct FiniteChunkUpdate {
    std::vector<IndicatorValueChunkHandle> chunks;
    std::size_t length = 0;
    //! The first row materialised anew (a multiple of CHUNK_SIZE), and how many were.
    std::size_t rebuild_start = 0;
    std::size_t materialized = 0;
};

//! The publication's default materialiser: NaN and infinities become nothing.
[[nodiscard]] std::vector<IndicatorValue> materialize_finite(std::span<const double> values);

class ChunkedIndicatorValues {
public:
    static constexpr std::size_t CHUNK_SIZE = 1024;

    //! Turns source rows into published values, one per row.
    using Materializer = std::function<std::vector<IndicatorValue>(std::span<const double>)>;

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = IndicatorValue;
        using difference_type = std::ptrdiff_t;
        using pointer = const IndicatorValue*;
        using reference = const IndicatorValue&;

        Iterator() = default;
        reference operator*() const { return (*(*chunks_)[chunk_])[offset_]; }
        pointer operator->() const { return &**this; }
        Iterator& operator++();
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const noexcept {
            return chunk_ == other.chunk_ && offset_ == other.offset_;
        }

    private:
        friend class ChunkedIndicatorValues;
        Iterator(const std::vector<IndicatorValueChunkHandle>* chunks, std::size_t chunk) noexcept
            : chunks_(chunks), chunk_(chunk) {}
        const std::vector<IndicatorValueChunkHandle>* chunks_ = nullptr;
        std::size_t chunk_ = 0;
        std::size_t offset_ = 0;
    };

    //! The empty sequence.
    ChunkedIndicatorValues();

    //! `values` cut into consecutive chunks of CHUNK_SIZE (the last one shorter).
    [[nodiscard]] static ChunkedIndicatorValues from_materialized(std::span<const IndicatorValue> values);

    //! The successor of this sequence for the full source series `values`: the
    //! chunks before the one holding the first changed row are shared, rows from
    //! that chunk's start to `end` - 1 are passed to `materialize`. `end` below 0
    //! reads as 0; `changed_from` is clamped to 0..min(end, length()). This
    //! sequence is left as it is.
    //! Throws ValueError when `end` exceeds values.size() or when `materialize`
    //! returns a different number of values than rows it was given.
    [[nodiscard]] ChunkedIndicatorUpdate update_from_source(std::span<const double> values,
                                                            std::int64_t changed_from, std::int64_t end,
                                                            const Materializer& materialize = materialize_finite) const;

    //! `update_from_source` with `materialize_finite`, each value written straight into its
    //! new chunk: the same sequence, without the intermediate row vector.
    [[nodiscard]] ChunkedIndicatorUpdate update_finite(std::span<const double> values, std::int64_t changed_from,
                                                       std::int64_t end) const;

    //! The same successor for any chunk list `chunks` of `length` values (the chart's
    //! sequences share this layout), so a publisher can keep only the published list.
    [[nodiscard]] static FiniteChunkUpdate finite_successor(const std::vector<IndicatorValueChunkHandle>& chunks,
                                                            std::size_t length, std::span<const double> values,
                                                            std::int64_t changed_from, std::int64_t end);

    [[nodiscard]] std::size_t length() const noexcept { return length_; }
    [[nodiscard]] std::size_t size() const noexcept { return length_; }
    [[nodiscard]] bool empty() const noexcept { return length_ == 0; }

    [[nodiscard]] const std::vector<IndicatorValueChunkHandle>& chunks() const noexcept { return *chunks_; }
    //! The chunk list object itself, for identity tests.
    [[nodiscard]] const std::vector<IndicatorValueChunkHandle>* chunk_list() const noexcept { return chunks_.get(); }

    //! Value `index`; a negative index counts from the end.
    //! Throws IndexError "indicator value index out of range" outside the sequence.
    [[nodiscard]] const IndicatorValue& at(std::int64_t index) const;
    //! Unchecked access, 0 <= index < length().
    [[nodiscard]] const IndicatorValue& operator[](std::size_t index) const noexcept {
        return (*(*chunks_)[index / CHUNK_SIZE])[index % CHUNK_SIZE];
    }

    //! The values selected like a slice [start:stop:step] of a list: negative
    //! bounds count from the end, bounds are clipped, absent ones mean the whole
    //! direction. Throws ValueError "slice step cannot be zero" for step 0.
    [[nodiscard]] std::vector<IndicatorValue> slice(std::optional<std::int64_t> start,
                                                    std::optional<std::int64_t> stop,
                                                    std::int64_t step = 1) const;

    [[nodiscard]] Iterator begin() const noexcept { return Iterator(chunks_.get(), 0); }
    [[nodiscard]] Iterator end() const noexcept { return Iterator(chunks_.get(), chunks_->size()); }

    //! Same chunk list or every chunk pair the same object or equal in content.
    [[nodiscard]] bool operator==(const ChunkedIndicatorValues& other) const noexcept;
    //! Equal lengths and equal values position by position.
    [[nodiscard]] bool operator==(std::span<const IndicatorValue> values) const noexcept;
    [[nodiscard]] bool operator==(const std::vector<IndicatorValue>& values) const noexcept {
        return *this == std::span<const IndicatorValue>(values);
    }

private:
    ChunkedIndicatorValues(std::shared_ptr<const std::vector<IndicatorValueChunkHandle>> chunks,
                           std::size_t length) noexcept
        : chunks_(std::move(chunks)), length_(length) {}

    //! The rows an update from `changed_from` to `end` keeps: the chunks before the first
    //! changed one. Throws ValueError when `end` exceeds `source_rows`.
    struct UpdateBounds {
        std::size_t stop = 0;
        std::size_t shared = 0;
        std::size_t rebuild_start = 0;
    };
    [[nodiscard]] static UpdateBounds update_bounds(std::size_t length, std::size_t source_rows,
                                                    std::int64_t changed_from, std::int64_t end);

    //! Appends `values` to `chunks` cut into chunks of CHUNK_SIZE.
    static void append_chunks(std::vector<IndicatorValueChunkHandle>& chunks, std::span<const IndicatorValue> values);

    std::shared_ptr<const std::vector<IndicatorValueChunkHandle>> chunks_;
    std::size_t length_ = 0;
};

//! What `update_from_source` gives back.
struct ChunkedIndicatorUpdate {
    ChunkedIndicatorValues values;
    //! The first row materialised anew (a multiple of CHUNK_SIZE).
    std::size_t rebuild_start = 0;
    //! How many rows were materialised.
    std::size_t materialized = 0;
};

}  // namespace tav::indicators
