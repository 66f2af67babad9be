// ovt_engine/indicators/IndicatorValues.cpp
#include "ovt_engine/indicators/IndicatorValues.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Errors.hpp"

namespace tav::ovt_engine {
namespace {

constexpr std::size_t VALUE_CHUNK = IndicatorValues::CHUNK_SIZE;

//! A published value of a source row: NaN and infinities are gaps.
IndicatorValue finite_indicator_value(double value) noexcept {
    return std::isfinite(value) ? IndicatorValue(value) : std::nullopt;
}

//! Room for the full chunks of `count` and more to come without moving the handles.
std::size_t full_chunk_room(std::size_t count) noexcept { return std::max<std::size_t>(8, 2 * count); }

}  // namespace

bool same_indicator_value(const IndicatorValue& a, const IndicatorValue& b) noexcept {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    if (!a) {
        return true;
    }
    return *a == *b || (std::isnan(*a) && std::isnan(*b));
}

IndicatorValues IndicatorValues::assemble(std::shared_ptr<FullChunks> full, std::size_t full_count,
                                          std::shared_ptr<const IndicatorValueChunk> last, bool growable) {
    IndicatorValues values;
    if (full_count > 0) {
        values.full_chunks_ = full->handles.data();
        values.full_list_ = std::move(full);
        values.full_ = full_count;
    }
    values.length_ = full_count * VALUE_CHUNK;
    if (last) {
        values.tail_values_ = last->data();
        values.length_ += last->size();
        values.tail_ = std::move(last);
        values.tail_growable_ = growable;
    }
    return values;
}

IndicatorValues::IndicatorValues(std::initializer_list<IndicatorValue> values)
    : IndicatorValues(from_values(std::span<const IndicatorValue>(values.begin(), values.size()))) {}

IndicatorValues IndicatorValues::from_values(std::span<const IndicatorValue> values) {
    std::vector<IndicatorValueChunkHandle> chunks;
    chunks.reserve((values.size() + VALUE_CHUNK - 1) / VALUE_CHUNK);
    for (std::size_t start = 0; start < values.size(); start += VALUE_CHUNK) {
        const auto piece = values.subspan(start, std::min(VALUE_CHUNK, values.size() - start));
        chunks.push_back(std::make_shared<const IndicatorValueChunk>(piece.begin(), piece.end()));
    }
    return from_chunks(std::move(chunks));
}

IndicatorValues IndicatorValues::from_doubles(std::span<const double> values) {
    std::vector<IndicatorValueChunkHandle> chunks;
    chunks.reserve((values.size() + VALUE_CHUNK - 1) / VALUE_CHUNK);
    for (std::size_t start = 0; start < values.size(); start += VALUE_CHUNK) {
        const std::size_t stop = std::min(values.size(), start + VALUE_CHUNK);
        auto chunk = std::make_shared<IndicatorValueChunk>();
        chunk->reserve(stop - start);
        for (std::size_t i = start; i < stop; ++i) {
            chunk->emplace_back(values[i]);
        }
        chunks.push_back(std::move(chunk));
    }
    return from_chunks(std::move(chunks));
}

IndicatorValues IndicatorValues::from_chunks(std::vector<IndicatorValueChunkHandle> chunks) {
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (!chunks[i] || chunks[i]->empty()) {
            throw core::ValueError("indicator value chunks must not be empty");
        }
        if ((i + 1 < chunks.size() && chunks[i]->size() != VALUE_CHUNK) || chunks[i]->size() > VALUE_CHUNK) {
            throw core::ValueError("indicator value chunks must hold 1024 values except the last");
        }
    }
    if (chunks.empty()) {
        return IndicatorValues();
    }
    std::shared_ptr<const IndicatorValueChunk> last;
    if (chunks.back()->size() < VALUE_CHUNK) {
        last = std::move(chunks.back());
        chunks.pop_back();
    }
    auto full = std::make_shared<FullChunks>();
    const std::size_t full_count = chunks.size();
    full->handles = std::move(chunks);
    return assemble(std::move(full), full_count, std::move(last), false);
}

IndicatorValues::Successor IndicatorValues::finite_successor(std::span<const double> source,
                                                             std::int64_t changed_from, std::int64_t end) const {
    // A sequence claiming rows its source lacks would break every later index access.
    if (end > 0 && static_cast<std::uint64_t>(end) > source.size()) {
        throw core::ValueError("indicator value end " + std::to_string(end) + " exceeds the " +
                               std::to_string(source.size()) + " source values");
    }
    const std::size_t stop = end > 0 ? static_cast<std::size_t>(end) : 0;
    // A row past the current end is new anyway, so the first change is at most length_.
    const std::size_t first =
        changed_from > 0 ? std::min({static_cast<std::size_t>(changed_from), stop, length_}) : 0;
    const std::size_t shared = first / VALUE_CHUNK;  // at most full_: first <= length_
    const std::size_t chunk_start = shared * VALUE_CHUNK;
    const std::size_t kept = first - chunk_start;
    const std::size_t full_count = stop / VALUE_CHUNK;
    Successor out;
    out.rebuild_start = chunk_start;
    out.materialized = stop - chunk_start;

    // The new full chunks go right after the shared ones: into our list when nothing has been
    // written past them and its room suffices, else into a new list holding the shared handles.
    std::shared_ptr<FullChunks> full = full_list_;
    if (full_count > shared && (!full || full->handles.size() != shared || full->handles.capacity() < full_count)) {
        auto fork = std::make_shared<FullChunks>();
        fork->handles.reserve(full_chunk_room(full_count));
        fork->handles.assign(full_chunks_, full_chunks_ + shared);
        full = std::move(fork);
    }

    std::shared_ptr<const IndicatorValueChunk> last;
    bool growable = false;
    const auto close_chunk = [&](std::shared_ptr<IndicatorValueChunk> chunk) {
        if (chunk->size() == VALUE_CHUNK) {
            full->handles.push_back(std::move(chunk));
        } else {
            last = std::move(chunk);
            growable = true;
        }
    };
    std::size_t row = first;
    if (row < stop || kept > 0) {
        // The chunk of the first changed row: its unchanged rows, then the source's.
        const std::size_t own_tail = length_ % VALUE_CHUNK;
        std::shared_ptr<IndicatorValueChunk> current;
        if (shared == full_ && tail_growable_ && kept == own_tail && tail_->size() == own_tail) {
            // Only new rows follow ours, and nothing has been written past them: extend in place.
            // The chunk was made mutable by this class; every reader stops at its own length.
            current = std::const_pointer_cast<IndicatorValueChunk>(tail_);
        } else {
            current = std::make_shared<IndicatorValueChunk>();
            current->reserve(VALUE_CHUNK);
            const std::span<const IndicatorValue> unchanged = chunk(shared).first(kept);
            current->assign(unchanged.begin(), unchanged.end());
        }
        for (const std::size_t chunk_stop = std::min(stop, chunk_start + VALUE_CHUNK); row < chunk_stop; ++row) {
            current->push_back(finite_indicator_value(source[row]));
        }
        close_chunk(std::move(current));
    }
    while (row < stop) {
        auto current = std::make_shared<IndicatorValueChunk>();
        current->reserve(VALUE_CHUNK);
        for (const std::size_t chunk_stop = std::min(stop, row + VALUE_CHUNK); row < chunk_stop; ++row) {
            current->push_back(finite_indicator_value(source[row]));
        }
        close_chunk(std::move(current));
    }
    out.values = assemble(std::move(full), full_count, std::move(last), growable);
    return out;
}

const IndicatorValue& IndicatorValues::at(std::int64_t index) const {
    const auto length = static_cast<std::int64_t>(length_);
    const std::int64_t position = index < 0 ? index + length : index;
    if (position < 0 || position >= length) {
        throw core::IndexError("indicator value index out of range");
    }
    return (*this)[static_cast<std::size_t>(position)];
}

std::optional<double> IndicatorValues::finite_at(std::int64_t index) const noexcept {
    if (index < 0 || static_cast<std::size_t>(index) >= length_) {
        return std::nullopt;
    }
    const IndicatorValue& value = (*this)[static_cast<std::size_t>(index)];
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

std::vector<IndicatorValue> IndicatorValues::slice(std::int64_t start, std::int64_t stop) const {
    const auto length = static_cast<std::int64_t>(length_);
    const std::int64_t first = std::clamp<std::int64_t>(start, 0, length);
    const std::int64_t last = std::clamp<std::int64_t>(stop, first, length);
    std::vector<IndicatorValue> out;
    out.reserve(static_cast<std::size_t>(last - first));
    for (std::int64_t i = first; i < last; ++i) {
        out.push_back((*this)[static_cast<std::size_t>(i)]);
    }
    return out;
}

std::span<const IndicatorValue> IndicatorValues::chunk(std::size_t k) const noexcept {
    if (k < full_) {
        return std::span<const IndicatorValue>(*full_chunks_[k]);
    }
    return std::span<const IndicatorValue>(tail_values_, length_ % VALUE_CHUNK);
}

std::vector<IndicatorValueChunkHandle> IndicatorValues::chunks() const {
    std::vector<IndicatorValueChunkHandle> out(full_chunks_, full_chunks_ + full_);
    if (tail_) {
        const std::size_t own_tail = length_ % VALUE_CHUNK;
        out.push_back(tail_->size() == own_tail
                          ? tail_
                          : std::make_shared<const IndicatorValueChunk>(tail_values_, tail_values_ + own_tail));
    }
    return out;
}

bool IndicatorValues::operator==(const IndicatorValues& other) const noexcept {
    if (length_ != other.length_) {
        return false;
    }
    // Equal lengths hold equally many full chunks, and chunk k covers the same rows on both sides.
    if (full_chunks_ != other.full_chunks_) {
        for (std::size_t k = 0; k < full_; ++k) {
            const IndicatorValueChunkHandle& mine = full_chunks_[k];
            const IndicatorValueChunkHandle& theirs = other.full_chunks_[k];
            if (mine != theirs &&
                !std::equal(mine->begin(), mine->end(), theirs->begin(), theirs->end(), same_indicator_value)) {
                return false;
            }
        }
    }
    if (tail_values_ == other.tail_values_) {
        return true;
    }
    const std::size_t own_tail = length_ % VALUE_CHUNK;
    return std::equal(tail_values_, tail_values_ + own_tail, other.tail_values_, same_indicator_value);
}

bool IndicatorValues::operator==(std::span<const IndicatorValue> values) const noexcept {
    return std::equal(begin(), end(), values.begin(), values.end(), same_indicator_value);
}

}  // namespace tav::ovt_engine
