// ovt_engine/indicators/IndicatorValues.cpp
#include "ovt_engine/indicators/IndicatorValues.hpp"

#include <algorithm>
#include <cmath>

#include "core/Errors.hpp"

namespace tav::ovt_engine {
namespace {

const std::shared_ptr<const std::vector<IndicatorValueChunkHandle>>& empty_chunk_list() {
    static const auto empty = std::make_shared<const std::vector<IndicatorValueChunkHandle>>();
    return empty;
}

template <class Source, class Convert>
std::vector<IndicatorValueChunkHandle> cut_into_chunks(std::span<const Source> values, Convert convert) {
    std::vector<IndicatorValueChunkHandle> chunks;
    chunks.reserve((values.size() + IndicatorValues::CHUNK_SIZE - 1) / IndicatorValues::CHUNK_SIZE);
    for (std::size_t start = 0; start < values.size(); start += IndicatorValues::CHUNK_SIZE) {
        const std::size_t stop = std::min(values.size(), start + IndicatorValues::CHUNK_SIZE);
        auto chunk = std::make_shared<IndicatorValueChunk>();
        chunk->reserve(stop - start);
        for (std::size_t i = start; i < stop; ++i) {
            chunk->push_back(convert(values[i]));
        }
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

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

IndicatorValues::IndicatorValues() : chunks_(empty_chunk_list()) {}

IndicatorValues::IndicatorValues(std::initializer_list<IndicatorValue> values)
    : IndicatorValues(from_values(std::span<const IndicatorValue>(values.begin(), values.size()))) {}

IndicatorValues IndicatorValues::from_values(std::span<const IndicatorValue> values) {
    if (values.empty()) {
        return IndicatorValues();
    }
    auto chunks = std::make_shared<const std::vector<IndicatorValueChunkHandle>>(
        cut_into_chunks(values, [](const IndicatorValue& value) { return value; }));
    return IndicatorValues(std::move(chunks), values.size());
}

IndicatorValues IndicatorValues::from_doubles(std::span<const double> values) {
    if (values.empty()) {
        return IndicatorValues();
    }
    auto chunks = std::make_shared<const std::vector<IndicatorValueChunkHandle>>(
        cut_into_chunks(values, [](double value) { return IndicatorValue(value); }));
    return IndicatorValues(std::move(chunks), values.size());
}

IndicatorValues IndicatorValues::from_chunks(std::vector<IndicatorValueChunkHandle> chunks) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (!chunks[i] || chunks[i]->empty()) {
            throw core::ValueError("indicator value chunks must not be empty");
        }
        if (i + 1 < chunks.size() && chunks[i]->size() != CHUNK_SIZE) {
            throw core::ValueError("indicator value chunks must hold 1024 values except the last");
        }
        if (chunks[i]->size() > CHUNK_SIZE) {
            throw core::ValueError("indicator value chunks must hold 1024 values except the last");
        }
        length += chunks[i]->size();
    }
    if (chunks.empty()) {
        return IndicatorValues();
    }
    return IndicatorValues(std::make_shared<const std::vector<IndicatorValueChunkHandle>>(std::move(chunks)), length);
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

bool IndicatorValues::operator==(const IndicatorValues& other) const noexcept {
    if (chunks_ == other.chunks_) {
        return true;
    }
    if (length_ != other.length_) {
        return false;
    }
    const auto& mine = *chunks_;
    const auto& theirs = *other.chunks_;
    if (mine.size() == theirs.size()) {
        // Both are cut at CHUNK_SIZE, so chunk i covers the same rows on both sides.
        for (std::size_t i = 0; i < mine.size(); ++i) {
            if (mine[i] == theirs[i]) {
                continue;
            }
            if (!std::equal(mine[i]->begin(), mine[i]->end(), theirs[i]->begin(), theirs[i]->end(),
                            same_indicator_value)) {
                return false;
            }
        }
        return true;
    }
    return std::equal(begin(), end(), other.begin(), other.end(), same_indicator_value);
}

bool IndicatorValues::operator==(std::span<const IndicatorValue> values) const noexcept {
    return std::equal(begin(), end(), values.begin(), values.end(), same_indicator_value);
}

}  // namespace tav::ovt_engine
