// ovt_engine/core/CandleList.cpp
#include "ovt_engine/core/CandleList.hpp"

#include <algorithm>
#include <memory>

#include "core/Errors.hpp"

namespace tav::ovt_engine {

CandleList::CandleList(const CandleList& other) {
    reserve(other.size_);
    for (std::size_t c = 0; c < chunks_.size() && c * CHUNK_SIZE < other.size_; ++c) {
        const std::size_t count = std::min(CHUNK_SIZE, other.size_ - c * CHUNK_SIZE);
        std::uninitialized_copy_n(other.chunks_[c].get(), count, chunks_[c].get());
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

const Candle& CandleList::at(std::size_t position) const {
    if (position >= size_) {
        throw core::IndexError("candle index out of range");
    }
    return (*this)[position];
}

void CandleList::reserve(std::size_t count) {
    const std::size_t chunks_needed = (count + CHUNK_SIZE - 1) / CHUNK_SIZE;
    chunks_.reserve(chunks_needed);
    while (chunks_.size() < chunks_needed) {
        add_chunk();
    }
}

void CandleList::clear() noexcept {
    chunks_.clear();
    chunks_.shrink_to_fit();
    size_ = 0;
}

void CandleList::swap(CandleList& other) noexcept {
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
