// ovt_engine/core/CandleList.cpp
#include "ovt_engine/core/CandleList.hpp"

#include <algorithm>
#include <memory>

#include "core/Errors.hpp"

namespace tav::ovt_engine {

CandleList::CandleList(std::span<const Candle> candles) {
    reserve(candles.size());
    for (const Candle& candle : candles) {
        hold(candle);
    }
}

CandleList CandleList::over_table(std::shared_ptr<const core::CandleSeries> table, std::size_t rows) {
    if (table == nullptr ? rows > 0 : rows > table->size()) {
        throw core::IndexError("candle index out of range");
    }
    CandleList list;
    list.table_ = std::move(table);
    list.table_rows_ = rows;
    list.size_ = rows;
    return list;
}

CandleList::CandleList(const CandleList& other) : table_(other.table_), table_rows_(other.table_rows_) {
    const std::size_t count = other.size_ - other.table_rows_;
    const std::size_t chunks_needed = (count + CHUNK_SIZE - 1) / CHUNK_SIZE;
    chunks_.reserve(chunks_needed);
    for (std::size_t c = 0; c < chunks_needed; ++c) {
        add_chunk();
        std::uninitialized_copy_n(other.chunks_[c].get(), std::min(CHUNK_SIZE, count - c * CHUNK_SIZE),
                                  chunks_[c].get());
    }
    size_ = other.size_;
}

CandleList& CandleList::operator=(const CandleList& other) {
    if (this != &other) {
        CandleList copy(other);
        swap(copy);
    }
    return *this;
}

Candle CandleList::at(std::size_t position) const {
    if (position >= size_) {
        throw core::IndexError("candle index out of range");
    }
    return (*this)[position];
}

void CandleList::replace_back(const Candle& candle) {
    if (size_ > table_rows_) {
        chunks_[(size_ - 1 - table_rows_) / CHUNK_SIZE][(size_ - 1 - table_rows_) % CHUNK_SIZE] = candle;
        return;
    }
    if (candle == table_candle(table_rows_ - 1)) {
        return;
    }
    // The last candle is the table's: from now on it is held.
    --table_rows_;
    --size_;
    hold(candle);
}

void CandleList::reserve(std::size_t count) {
    const std::size_t held_count = count > table_rows_ ? count - table_rows_ : 0;
    const std::size_t chunks_needed = (held_count + CHUNK_SIZE - 1) / CHUNK_SIZE;
    chunks_.reserve(chunks_needed);
    while (chunks_.size() < chunks_needed) {
        add_chunk();
    }
}

void CandleList::clear() noexcept {
    table_.reset();
    table_rows_ = 0;
    chunks_.clear();
    chunks_.shrink_to_fit();
    size_ = 0;
}

void CandleList::swap(CandleList& other) noexcept {
    table_.swap(other.table_);
    std::swap(table_rows_, other.table_rows_);
    chunks_.swap(other.chunks_);
    std::swap(size_, other.size_);
}

std::size_t CandleList::memory_bytes() const noexcept {
    return sizeof(*this) + chunks_.capacity() * sizeof(chunks_[0]) + chunks_.size() * CHUNK_SIZE * sizeof(Candle);
}

bool operator==(const CandleList& a, const CandleList& b) noexcept {
    return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
}

void CandleList::add_chunk() {
    if (chunks_.size() == chunks_.capacity()) {  // grow first, so a new chunk is never orphaned
        chunks_.reserve(std::max<std::size_t>(8, 2 * chunks_.capacity()));
    }
    chunks_.emplace_back(std::allocator<Candle>().allocate(CHUNK_SIZE));
}

}  // namespace tav::ovt_engine
