// indicators/ChunkedIndicatorValues.cpp
#include "indicators/ChunkedIndicatorValues.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/Errors.hpp"

namespace tav::indicators {

std::vector<IndicatorValue> materialize_finite(std::span<const double> values) {
    std::vector<IndicatorValue> out;
    out.reserve(values.size());
    for (double value : values) {
        out.push_back(std::isfinite(value) ? IndicatorValue(value) : std::nullopt);
    }
    return out;
}

ChunkedIndicatorValues::Iterator& ChunkedIndicatorValues::Iterator::operator++() {
    if (++offset_ == (*chunks_)[chunk_]->size()) {
        ++chunk_;
        offset_ = 0;
    }
    return *this;
}

ChunkedIndicatorValues::ChunkedIndicatorValues()
    : chunks_(std::make_shared<const std::vector<IndicatorValueChunkHandle>>()) {}

void ChunkedIndicatorValues::append_chunks(std::vector<IndicatorValueChunkHandle>& chunks,
                                           std::span<const IndicatorValue> values) {
    for (std::size_t begin = 0; begin < values.size(); begin += CHUNK_SIZE) {
        const auto piece = values.subspan(begin, std::min(CHUNK_SIZE, values.size() - begin));
        chunks.push_back(std::make_shared<const IndicatorValueChunk>(piece.begin(), piece.end()));
    }
}

ChunkedIndicatorValues ChunkedIndicatorValues::from_materialized(std::span<const IndicatorValue> values) {
    auto chunks = std::make_shared<std::vector<IndicatorValueChunkHandle>>();
    chunks->reserve((values.size() + CHUNK_SIZE - 1) / CHUNK_SIZE);
    append_chunks(*chunks, values);
    return ChunkedIndicatorValues(std::move(chunks), values.size());
}

ChunkedIndicatorValues::UpdateBounds ChunkedIndicatorValues::update_bounds(std::size_t length,
                                                                          std::size_t source_rows,
                                                                          std::int64_t changed_from,
                                                                          std::int64_t end) {
    // A sequence claiming rows its source lacks would break the chunk
    // invariant and every later index access; refuse it at the door.
    if (end > 0 && static_cast<std::uint64_t>(end) > source_rows) {
        throw core::ValueError("indicator value end " + std::to_string(end) + " exceeds the " +
                               std::to_string(source_rows) + " source values");
    }
    UpdateBounds bounds;
    bounds.stop = end > 0 ? static_cast<std::size_t>(end) : 0;
    // A row past the current end is new anyway, so the first change is at most length_.
    const std::size_t first_changed =
        changed_from > 0 ? std::min({static_cast<std::size_t>(changed_from), bounds.stop, length}) : 0;
    bounds.shared = first_changed / CHUNK_SIZE;
    bounds.rebuild_start = bounds.shared * CHUNK_SIZE;
    return bounds;
}

ChunkedIndicatorUpdate ChunkedIndicatorValues::update_from_source(std::span<const double> values,
                                                                  std::int64_t changed_from, std::int64_t end,
                                                                  const Materializer& materialize) const {
    const UpdateBounds bounds = update_bounds(length_, values.size(), changed_from, end);
    const std::size_t count = bounds.stop - bounds.rebuild_start;
    std::vector<IndicatorValue> fresh;
    if (count > 0) {
        fresh = materialize(values.subspan(bounds.rebuild_start, count));
        if (fresh.size() != count) {
            throw core::ValueError("indicator value materialiser returned " + std::to_string(fresh.size()) +
                                   " values for " + std::to_string(count) + " rows");
        }
    }

    auto chunks = std::make_shared<std::vector<IndicatorValueChunkHandle>>();
    chunks->reserve(bounds.shared + (count + CHUNK_SIZE - 1) / CHUNK_SIZE);
    chunks->insert(chunks->end(), chunks_->begin(), chunks_->begin() + static_cast<std::ptrdiff_t>(bounds.shared));
    append_chunks(*chunks, fresh);
    return ChunkedIndicatorUpdate{ChunkedIndicatorValues(std::move(chunks), bounds.stop), bounds.rebuild_start, count};
}

FiniteChunkUpdate ChunkedIndicatorValues::finite_successor(const std::vector<IndicatorValueChunkHandle>& chunks,
                                                           std::size_t length, std::span<const double> values,
                                                           std::int64_t changed_from, std::int64_t end) {
    const UpdateBounds bounds = update_bounds(length, values.size(), changed_from, end);
    FiniteChunkUpdate update;
    update.length = bounds.stop;
    update.rebuild_start = bounds.rebuild_start;
    update.materialized = bounds.stop - bounds.rebuild_start;
    update.chunks.reserve(bounds.shared + (update.materialized + CHUNK_SIZE - 1) / CHUNK_SIZE);
    update.chunks.insert(update.chunks.end(), chunks.begin(), chunks.begin() + static_cast<std::ptrdiff_t>(bounds.shared));
    for (std::size_t begin = bounds.rebuild_start; begin < bounds.stop; begin += CHUNK_SIZE) {
        const std::span<const double> piece = values.subspan(begin, std::min(CHUNK_SIZE, bounds.stop - begin));
        auto chunk = std::make_shared<IndicatorValueChunk>();
        chunk->reserve(piece.size());  // one pass over the new chunk: no value-initialisation first
        for (const double value : piece) {
            chunk->push_back(std::isfinite(value) ? IndicatorValue(value) : std::nullopt);
        }
        update.chunks.push_back(std::move(chunk));
    }
    return update;
}

ChunkedIndicatorUpdate ChunkedIndicatorValues::update_finite(std::span<const double> values,
                                                             std::int64_t changed_from, std::int64_t end) const {
    FiniteChunkUpdate update = finite_successor(*chunks_, length_, values, changed_from, end);
    auto chunks = std::make_shared<const std::vector<IndicatorValueChunkHandle>>(std::move(update.chunks));
    return ChunkedIndicatorUpdate{ChunkedIndicatorValues(std::move(chunks), update.length), update.rebuild_start,
                                  update.materialized};
}

const IndicatorValue& ChunkedIndicatorValues::at(std::int64_t index) const {
    const auto length = static_cast<std::int64_t>(length_);
    if (index < 0) index += length;
    if (index < 0 || index >= length) throw core::IndexError("indicator value index out of range");
    return (*this)[static_cast<std::size_t>(index)];
}

std::vector<IndicatorValue> ChunkedIndicatorValues::slice(std::optional<std::int64_t> start,
                                                          std::optional<std::int64_t> stop,
                                                          std::int64_t step) const {
    if (step == 0) throw core::ValueError("slice step cannot be zero");
    const auto length = static_cast<std::int64_t>(length_);
    // The bounds a list slice uses: clipped to [0, length] going forward,
    // to [-1, length - 1] going backward.
    const auto bound = [&](std::optional<std::int64_t> value, std::int64_t absent) {
        if (!value) return absent;
        std::int64_t position = *value;
        if (position < 0) {
            position += length;
            if (position < 0) position = step < 0 ? -1 : 0;
        } else if (position >= length) {
            position = step < 0 ? length - 1 : length;
        }
        return position;
    };
    const std::int64_t first = bound(start, step < 0 ? length - 1 : 0);
    const std::int64_t last = bound(stop, step < 0 ? -1 : length);
    std::vector<IndicatorValue> out;
    if (step > 0) {
        if (first < last) out.reserve(static_cast<std::size_t>((last - first + step - 1) / step));
        for (std::int64_t i = first; i < last; i += step) {
            out.push_back((*this)[static_cast<std::size_t>(i)]);
            if (last - i <= step) break;  // the next step would pass `last` (and could overflow)
        }
    } else {
        for (std::int64_t i = first; i > last; i += step) {
            out.push_back((*this)[static_cast<std::size_t>(i)]);
            if (i - last <= -step) break;
        }
    }
    return out;
}

bool ChunkedIndicatorValues::operator==(const ChunkedIndicatorValues& other) const noexcept {
    if (this == &other) return true;
    if (length_ != other.length_) return false;
    if (chunks_ == other.chunks_) return true;
    if (chunks_->size() != other.chunks_->size()) return false;
    for (std::size_t k = 0; k < chunks_->size(); ++k) {
        const auto& mine = (*chunks_)[k];
        const auto& theirs = (*other.chunks_)[k];
        if (mine != theirs && *mine != *theirs) return false;
    }
    return true;
}

bool ChunkedIndicatorValues::operator==(std::span<const IndicatorValue> values) const noexcept {
    if (values.size() != length_) return false;
    std::size_t index = 0;
    for (const IndicatorValue& value : *this) {
        if (value != values[index++]) return false;
    }
    return true;
}

}  // namespace tav::indicators
