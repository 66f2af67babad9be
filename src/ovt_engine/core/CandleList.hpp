// ovt_engine/core/CandleList.hpp
//
// The chart model's candle list: oldest first, position = logical x.
//
// Candles live in fixed chunks of CHUNK_SIZE, so growing the list never moves
// or copies a candle already held (a replay appends to series of millions),
// appending costs the same for the millionth candle as for the first, and
// the memory held stays within one chunk of the candles held.
//
// The first candles may instead be read in place from an unchanging candle
// table (`over_table`): candle k is then row k of the table (index k, its time
// and prices, its volume or 0 where it has none). Such a list holds nothing
// for them, and an appended candle that equals the table's next row only
// moves that boundary, so a replay that reveals a shared table row by row
// never copies a row. Any other candle is held in the chunks after the
// table's rows; replacing the last table candle by a different one moves it
// into the chunks. What a reader sees is the same either way.
//
// Readers index it like an array and get candles by value.
#pragma once

#include <cmath>
#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "core/CandleSeries.hpp"
#include "core/UtcTime.hpp"
#include "ovt_engine/core/Candle.hpp"

namespace tav::ovt_engine {

static_assert(std::is_trivially_copyable_v<Candle> && std::is_trivially_destructible_v<Candle>);

class CandleList {
public:
    static constexpr std::size_t CHUNK_SIZE = 4096;

    class const_iterator {
    public:
        // Candles are handed out by value, so only C++20's iterator concept is random access.
        using iterator_category = std::input_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = Candle;
        using difference_type = std::ptrdiff_t;
        using reference = Candle;

        const_iterator() noexcept = default;
        const_iterator(const CandleList* list, std::size_t position) noexcept : list_(list), position_(position) {}

        reference operator*() const noexcept { return (*list_)[position_]; }
        reference operator[](difference_type n) const noexcept {
            return (*list_)[static_cast<std::size_t>(static_cast<difference_type>(position_) + n)];
        }
        const_iterator& operator++() noexcept { ++position_; return *this; }
        const_iterator operator++(int) noexcept { auto old = *this; ++position_; return old; }
        const_iterator& operator--() noexcept { --position_; return *this; }
        const_iterator operator--(int) noexcept { auto old = *this; --position_; return old; }
        const_iterator& operator+=(difference_type n) noexcept {
            position_ = static_cast<std::size_t>(static_cast<difference_type>(position_) + n);
            return *this;
        }
        const_iterator& operator-=(difference_type n) noexcept { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) noexcept { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) noexcept { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) noexcept { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) noexcept {
            return static_cast<difference_type>(a.position_) - static_cast<difference_type>(b.position_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept {
            return a.position_ == b.position_;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) noexcept {
            return a.position_ <=> b.position_;
        }

    private:
        const CandleList* list_ = nullptr;
        std::size_t position_ = 0;
    };

    CandleList() noexcept = default;
    //! The candles in order, held.
    explicit CandleList(std::span<const Candle> candles);
    //! Rows 0..rows-1 of `table` read in place, as described above. The table must not
    //! change while any list reads it. Throws core::IndexError when it has fewer rows.
    [[nodiscard]] static CandleList over_table(std::shared_ptr<const core::CandleSeries> table, std::size_t rows);
    CandleList(const CandleList& other);
    CandleList& operator=(const CandleList& other);
    CandleList(CandleList&&) noexcept = default;
    CandleList& operator=(CandleList&&) noexcept = default;
    ~CandleList() = default;

    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }

    //! Unchecked; `position` < size().
    [[nodiscard]] Candle operator[](std::size_t position) const noexcept {
        if (position < table_rows_) {
            return table_candle(position);
        }
        return held(position - table_rows_);
    }
    //! The time of candle `position` alone; unchecked.
    [[nodiscard]] core::UtcTime timestamp_at(std::size_t position) const noexcept {
        if (position < table_rows_) {
            return table_->times()[position];
        }
        return held(position - table_rows_).timestamp;
    }
    //! Throws core::IndexError "candle index out of range" outside the list.
    [[nodiscard]] Candle at(std::size_t position) const;
    //! Unchecked; the list is not empty.
    [[nodiscard]] Candle back() const noexcept { return (*this)[size_ - 1]; }

    [[nodiscard]] const_iterator begin() const noexcept { return {this, 0}; }
    [[nodiscard]] const_iterator end() const noexcept { return {this, size_}; }

    void push_back(const Candle& candle) {
        if (size_ == table_rows_ && table_ != nullptr && table_rows_ < table_->size() &&
            candle == table_candle(table_rows_)) {
            ++table_rows_;
            ++size_;
            return;
        }
        hold(candle);
    }
    //! Unchecked; the list is not empty.
    void replace_back(const Candle& candle);
    //! Room for `count` candles without further allocation.
    void reserve(std::size_t count);
    //! Empties the list and gives its memory back.
    void clear() noexcept;
    void swap(CandleList& other) noexcept;

    //! How many of the first candles are read in place from the table, and the table (null: none).
    [[nodiscard]] std::size_t table_rows() const noexcept { return table_rows_; }
    [[nodiscard]] const std::shared_ptr<const core::CandleSeries>& table() const noexcept { return table_; }

    //! Bytes the list holds on the heap and in itself (the table it reads is not its own).
    [[nodiscard]] std::size_t memory_bytes() const noexcept;

    friend bool operator==(const CandleList& a, const CandleList& b) noexcept;

private:
    // Chunks are raw storage: a slot becomes a candle when push_back constructs it, so
    // a new chunk costs no pass over its memory. Candles need no destruction.
    struct ChunkDeleter {
        void operator()(Candle* chunk) const noexcept { std::allocator<Candle>().deallocate(chunk, CHUNK_SIZE); }
    };
    using Chunk = std::unique_ptr<Candle[], ChunkDeleter>;

    [[nodiscard]] Candle table_candle(std::size_t row) const noexcept {
        const core::CandleSeries& table = *table_;
        double volume = 0.0;
        if (const auto volumes = table.volumes(); !volumes.empty() && !std::isnan(volumes[row])) {
            volume = volumes[row];
        }
        return Candle{static_cast<std::int64_t>(row), table.times()[row], table.opens()[row], table.highs()[row],
                      table.lows()[row],          table.closes()[row], volume};
    }
    //! Held candle `slot` (list position table_rows_ + slot).
    [[nodiscard]] const Candle& held(std::size_t slot) const noexcept {
        return chunks_[slot / CHUNK_SIZE][slot % CHUNK_SIZE];
    }
    void hold(const Candle& candle) {
        const std::size_t slot = size_ - table_rows_;
        if (slot == chunks_.size() * CHUNK_SIZE) {
            add_chunk();
        }
        std::construct_at(&chunks_[slot / CHUNK_SIZE][slot % CHUNK_SIZE], candle);
        ++size_;
    }
    void add_chunk();

    std::shared_ptr<const core::CandleSeries> table_;
    std::size_t table_rows_ = 0;
    std::vector<Chunk> chunks_;
    std::size_t size_ = 0;  //!< table rows and held candles
};

}  // namespace tav::ovt_engine
