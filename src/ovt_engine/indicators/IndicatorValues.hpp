// ovt_engine/indicators/IndicatorValues.hpp
//
// The value sequence of an indicator record as the chart reads it: optional
// doubles addressed by candle index from 0, stored in chunks of CHUNK_SIZE.
// A value that is absent or not finite means the candle has no value.
//
// Chunks are shared, never copied, and never modified once built: the
// indicator publication hands over the chunk handles of its own sequence, and
// successive publications share every chunk but the tail. Equality therefore
// short-cuts on the same chunk list and on identical chunks, so comparing two
// publications of a long series costs one pointer test per shared chunk.
#pragma once

#include <cstddef>
#include <cstdint>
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

    //! The empty sequence.
    IndicatorValues();
    //! `values` cut into chunks of CHUNK_SIZE.
    IndicatorValues(std::initializer_list<IndicatorValue> values);  // NOLINT(google-explicit-constructor)

    [[nodiscard]] static IndicatorValues from_values(std::span<const IndicatorValue> values);
    //! Every double becomes a present value; NaN and infinities stay as given and read as gaps.
    [[nodiscard]] static IndicatorValues from_doubles(std::span<const double> values);
    //! Shares the given chunks. Every chunk but the last must hold exactly CHUNK_SIZE
    //! values and none may be null or empty; throws core::ValueError otherwise.
    [[nodiscard]] static IndicatorValues from_chunks(std::vector<IndicatorValueChunkHandle> chunks);

    [[nodiscard]] std::size_t size() const noexcept { return length_; }
    [[nodiscard]] std::size_t length() const noexcept { return length_; }
    [[nodiscard]] bool empty() const noexcept { return length_ == 0; }

    //! Unchecked access, index < size().
    [[nodiscard]] const IndicatorValue& operator[](std::size_t index) const noexcept {
        return (*(*chunks_)[index / CHUNK_SIZE])[index % CHUNK_SIZE];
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

    [[nodiscard]] const std::vector<IndicatorValueChunkHandle>& chunks() const noexcept { return *chunks_; }

    //! Same chunk list, or equal lengths and every chunk pair the same object or equal
    //! value by value. Two NaN values are equal (both are gaps).
    [[nodiscard]] bool operator==(const IndicatorValues& other) const noexcept;
    //! Equal lengths and equal values position by position.
    [[nodiscard]] bool operator==(std::span<const IndicatorValue> values) const noexcept;

private:
    IndicatorValues(std::shared_ptr<const std::vector<IndicatorValueChunkHandle>> chunks, std::size_t length) noexcept
        : chunks_(std::move(chunks)), length_(length) {}

    std::shared_ptr<const std::vector<IndicatorValueChunkHandle>> chunks_;
    std::size_t length_ = 0;
};

//! Value equality of two published values, a NaN equal to a NaN.
[[nodiscard]] bool same_indicator_value(const IndicatorValue& a, const IndicatorValue& b) noexcept;

}  // namespace tav::ovt_engine
