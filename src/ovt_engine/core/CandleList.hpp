// ovt_engine/core/CandleList.hpp
//
// The chart model's candle list: oldest first, position = logical x.
//
// Candles live in fixed chunks of CHUNK_SIZE, so growing the list never moves
// or copies a candle already held (a replay appends to series of millions),
// appending costs the same for the millionth candle as for the first, and
// the memory held stays within one chunk of the candles held. Readers index
// it like an array; references to candles stay valid until the candle is
// replaced or the list is cleared.
#pragma once

#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

#include "ovt_engine/core/Candle.hpp"

namespace tav::ovt_engine {

static_assert(std::is_trivially_copyable_v<Candle> && std::is_trivially_destructible_v<Candle>);

class CandleList {
public:
    static constexpr std::size_t CHUNK_SIZE = 4096;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = Candle;
        using difference_type = std::ptrdiff_t;
        using pointer = const Candle*;
        using reference = const Candle&;

        const_iterator() noexcept = default;
        const_iterator(const CandleList* list, std::size_t position) noexcept : list_(list), position_(position) {}

        reference operator*() const noexcept { return (*list_)[position_]; }
        pointer operator->() const noexcept { return &(*list_)[position_]; }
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
    CandleList(const CandleList& other);
    CandleList& operator=(const CandleList& other);
    CandleList(CandleList&&) noexcept = default;
    CandleList& operator=(CandleList&&) noexcept = default;
    ~CandleList() = default;

    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }

    //! Unchecked; `position` < size().
    [[nodiscard]] const Candle& operator[](std::size_t position) const noexcept {
        return chunks_[position / CHUNK_SIZE][position % CHUNK_SIZE];
    }
    //! Throws core::IndexError "candle index out of range" outside the list.
    [[nodiscard]] const Candle& at(std::size_t position) const;
    //! Unchecked; the list is not empty.
    [[nodiscard]] const Candle& back() const noexcept { return (*this)[size_ - 1]; }

    [[nodiscard]] const_iterator begin() const noexcept { return {this, 0}; }
    [[nodiscard]] const_iterator end() const noexcept { return {this, size_}; }

    void push_back(const Candle& candle) {
        if (size_ == chunks_.size() * CHUNK_SIZE) {
            add_chunk();
        }
        std::construct_at(&chunks_[size_ / CHUNK_SIZE][size_ % CHUNK_SIZE], candle);
        ++size_;
    }
    //! Unchecked; the list is not empty.
    void replace_back(const Candle& candle) noexcept { chunks_[(size_ - 1) / CHUNK_SIZE][(size_ - 1) % CHUNK_SIZE] = candle; }
    //! Room for `count` candles without further allocation.
    void reserve(std::size_t count);
    //! Empties the list and gives its memory back.
    void clear() noexcept;
    void swap(CandleList& other) noexcept;

    //! Bytes the list holds on the heap and in itself.
    [[nodiscard]] std::size_t memory_bytes() const noexcept;

    friend bool operator==(const CandleList& a, const CandleList& b) noexcept;

private:
    // Chunks are raw storage: a slot becomes a candle when push_back constructs it, so
    // a new chunk costs no pass over its memory. Candles need no destruction.
    struct ChunkDeleter {
        void operator()(Candle* chunk) const noexcept { std::allocator<Candle>().deallocate(chunk, CHUNK_SIZE); }
    };
    using Chunk = std::unique_ptr<Candle[], ChunkDeleter>;

    void add_chunk();

    std::vector<Chunk> chunks_;
    std::size_t size_ = 0;
};

}  // namespace tav::ovt_engine
