// ovt_engine/history/CandleProjectionCache.cpp
#include "ovt_engine/history/CandleProjectionCache.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ovt_engine/renderers/cache/CandleCache.hpp"

namespace tav::ovt_engine {
namespace {

double rounded(double value, double factor) noexcept { return std::nearbyint(value * factor) / factor; }

template <class T>
std::size_t heap_bytes(const std::vector<T>& list) noexcept {
    return list.capacity() * sizeof(T);
}

//! Toward zero; NaN gives 0 and huge values stop well inside the integer range.
std::int64_t truncated(double value) noexcept {
    constexpr std::int64_t LIMIT = std::numeric_limits<std::int64_t>::max() / 4;
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(LIMIT)) {
        return LIMIT;
    }
    if (value <= -static_cast<double>(LIMIT)) {
        return -LIMIT;
    }
    return static_cast<std::int64_t>(std::trunc(value));
}

}  // namespace

std::size_t CandleProjectionChunk::memory_bytes() const noexcept {
    return heap_bytes(wick_geometry) + heap_bytes(body_geometry) + heap_bytes(colors) + heap_bytes(x_positions) +
           heap_bytes(highs) + heap_bytes(lows);
}

void CandleProjectionCache::invalidate() noexcept {
    valid = false;
    projection_key.reset();
    chunks.clear();
}

CandleProjectionKey CandleProjectionCache::projection_key_for(const HistoricalCandleStore& /*store*/,
                                                              const Camera& camera, const Viewport& viewport,
                                                              std::int64_t price_revision,
                                                              const ChartAppearance* appearance) {
    static const ChartAppearance DEFAULT_APPEARANCE{};
    const ChartAppearance& look = appearance != nullptr ? *appearance : DEFAULT_APPEARANCE;
    return CandleProjectionKey{CandleCache::bucket_for_spacing(camera.candle_spacing),
                               rounded(camera.price_center, 1e10),
                               rounded(camera.price_scale, 1e6),
                               viewport.plot_left(),
                               viewport.plot_top(),
                               viewport.plot_height(),
                               price_revision,
                               look.body_width_ratio,
                               look.minimum_body_width};
}

void CandleProjectionCache::drop_chunks(std::int64_t first, std::int64_t last) {
    chunks.erase(chunks.lower_bound(first), chunks.upper_bound(last));
}

ChunkRangeResult CandleProjectionCache::ensure_range(const HistoricalCandleStore& store, const Camera& camera,
                                                     const Viewport& viewport, std::int64_t price_revision,
                                                     double visible_start, double visible_end,
                                                     const ChartAppearance* appearance) {
    ChunkRangeResult result;
    const std::int64_t count = store.candle_count();
    if (count <= 0) {
        invalidate();
        return result;
    }
    const CandleProjectionKey key = projection_key_for(store, camera, viewport, price_revision, appearance);
    if (projection_key != key) {
        chunks.clear();
        projection_key = key;
        valid = true;
    }

    const std::int64_t revision = store.revision();
    const std::int64_t replacement = store.replacement_revision().value_or(revision);
    const std::int64_t structure = store.structure_revision().value_or(revision);
    if (replacement != store_replacement_revision) {
        chunks.clear();
        store_replacement_revision = replacement;
    } else if (revision != store_revision) {
        const std::optional<std::int64_t> changed = store.last_changed_index();
        if (!changed) {
            chunks.clear();
        } else {
            const std::int64_t appended = std::max<std::int64_t>(0, structure - store_structure_revision);
            const std::int64_t first = std::max<std::int64_t>(0, *changed - appended);
            drop_chunks(first / chunk_size, std::max<std::int64_t>(0, *changed) / chunk_size);
        }
    }
    store_revision = revision;
    store_structure_revision = structure;

    const std::int64_t start = std::clamp<std::int64_t>(truncated(visible_start), 0, count - 1);
    const std::int64_t end = std::max(start + 1, std::min(truncated(visible_end), count));
    const std::int64_t buffer = std::max(buffer_minimum, end - start);
    const std::int64_t populate_start = std::max<std::int64_t>(0, start - buffer);
    const std::int64_t populate_end = std::min(count, end + buffer);
    const std::int64_t first_chunk = populate_start / chunk_size;
    const std::int64_t last_chunk = std::max(populate_start, populate_end - 1) / chunk_size;
    last_populated_start = first_chunk * chunk_size;
    last_populated_end = std::min(count, (last_chunk + 1) * chunk_size);

    static const ChartAppearance DEFAULT_APPEARANCE{};
    const ChartAppearance& look = appearance != nullptr ? *appearance : DEFAULT_APPEARANCE;
    const double body_width =
        candle_body_width(camera.candle_spacing, look.body_width_ratio, look.minimum_body_width);
    for (std::int64_t chunk_index = first_chunk; chunk_index <= last_chunk; ++chunk_index) {
        if (chunks.contains(chunk_index)) {
            ++hit_count;
            ++result.hits;
            continue;
        }
        ++miss_count;
        ++result.misses;
        CandleProjectionChunk chunk = build_chunk(chunk_index, store, camera, viewport, body_width);
        projected_candle_count += static_cast<std::int64_t>(chunk.size());
        chunks.emplace(chunk_index, std::move(chunk));
        ++rebuild_count;
        ++result.built;
    }
    return result;
}

CandleProjectionChunk CandleProjectionCache::build_chunk(std::int64_t chunk_index, const HistoricalCandleStore& store,
                                                         const Camera& camera, const Viewport& viewport,
                                                         double body_width) const {
    CandleProjectionChunk chunk;
    chunk.start = std::max<std::int64_t>(0, chunk_index * chunk_size);
    chunk.end = std::min(store.candle_count(), chunk.start + chunk_size);
    const auto entries = static_cast<std::size_t>(std::max<std::int64_t>(0, chunk.end - chunk.start));
    chunk.wick_geometry.reserve(entries);
    chunk.body_geometry.reserve(entries);
    chunk.colors.reserve(entries);
    chunk.x_positions.reserve(entries);
    chunk.highs.reserve(entries);
    chunk.lows.reserve(entries);

    const double spacing = camera.candle_spacing;
    const double scale = std::max(1e-06, camera.price_scale);
    const double centre = camera.price_center;
    const double half = viewport.plot_height() / 2.0;
    const double left = viewport.plot_left();
    const double top = viewport.plot_top();
    const auto y = [&](double price) { return top + half - (price - centre) * scale; };
    for (std::int64_t index = chunk.start; index < chunk.end; ++index) {
        const HistoricalCandle candle = store.candle_at(index);
        const double x = left + static_cast<double>(index) * spacing;
        const double y_open = y(candle.open);
        const double y_close = y(candle.close);
        chunk.wick_geometry.emplace_back(x, y(candle.high), x, y(candle.low));
        chunk.body_geometry.emplace_back(x - body_width / 2.0, std::min(y_open, y_close), body_width,
                                         std::max(1.0, std::abs(y_close - y_open)));
        chunk.colors.push_back(candle.bullish() ? BULL_COLOR : BEAR_COLOR);
        chunk.x_positions.push_back(x);
        chunk.highs.push_back(candle.high);
        chunk.lows.push_back(candle.low);
    }
    return chunk;
}

double CandleProjectionCache::hit_ratio() const noexcept {
    const std::int64_t lookups = hit_count + miss_count;
    return lookups == 0 ? 1.0 : static_cast<double>(hit_count) / static_cast<double>(lookups);
}

std::size_t CandleProjectionCache::memory_bytes() const noexcept {
    std::size_t total = 0;
    for (const auto& [index, chunk] : chunks) {
        total += chunk.memory_bytes();
    }
    return total;
}

}  // namespace tav::ovt_engine
