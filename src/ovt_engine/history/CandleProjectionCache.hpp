// ovt_engine/history/CandleProjectionCache.hpp
//
// Screen geometry of a long candle history in chunks of 256 candles, for the
// historical candle layer. Chunk k covers indices 256k .. 256k + 255. The x
// positions are anchored at logical index 0, not at the camera's visible
// start, so scrolling along time never re-projects a chunk already built;
// the renderer shifts the geometry by the camera's start and pixel offsets.
//
// Every cached chunk was projected with one `CandleProjectionKey` (spacing
// bucket, price camera, plot rectangle, price revision, body width settings);
// a different key empties the cache. A replaced series empties it too, and a
// change to the newest candles drops only the chunks that hold them. Chunks
// are built around the requested range (at least 200 candles beyond each
// side) and never evicted until the key or the series changes. Colours are
// applied by the renderer at draw time, so they never invalidate a chunk.
//
// GUI thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <QColor>
#include <QLineF>
#include <QRectF>

#include "ovt_engine/appearance/ChartAppearance.hpp"
#include "ovt_engine/core/Camera.hpp"
#include "ovt_engine/core/Viewport.hpp"
#include "ovt_engine/history/HistoricalCandle.hpp"

namespace tav::ovt_engine {

//! The values every cached chunk was projected with.
struct CandleProjectionKey {
    std::int64_t spacing_bucket = 0;
    double camera_price_center = 0.0;  //!< rounded to 10 decimal places
    double camera_price_scale = 0.0;   //!< rounded to 6 decimal places
    int viewport_plot_left = 0;
    int viewport_plot_top = 0;
    int viewport_plot_height = 0;
    std::int64_t price_revision = 0;
    double body_width_ratio = 0.0;
    double minimum_body_width = 0.0;

    friend bool operator==(const CandleProjectionKey&, const CandleProjectionKey&) = default;
};

//! Entry i of every list belongs to candle `start` + i.
struct CandleProjectionChunk {
    std::int64_t start = 0;
    std::int64_t end = 0;  //!< exclusive
    std::vector<QLineF> wick_geometry;
    std::vector<QRectF> body_geometry;
    //! BULL_COLOR or BEAR_COLOR, only as the bullish marker.
    std::vector<QColor> colors;
    std::vector<double> x_positions;
    std::vector<double> highs;
    std::vector<double> lows;

    [[nodiscard]] std::size_t size() const noexcept { return body_geometry.size(); }
    //! Heap bytes of the lists (capacity, not size).
    [[nodiscard]] std::size_t memory_bytes() const noexcept;
};

//! What one `ensure_range` did with the chunks of its range.
struct ChunkRangeResult {
    std::int64_t hits = 0;
    std::int64_t misses = 0;
    std::int64_t built = 0;
};

class CandleProjectionCache {
public:
    std::int64_t chunk_size = 256;
    std::int64_t buffer_minimum = 200;
    bool valid = false;
    std::optional<CandleProjectionKey> projection_key;
    std::map<std::int64_t, CandleProjectionChunk> chunks;
    std::int64_t rebuild_count = 0;
    std::int64_t projected_candle_count = 0;
    std::int64_t hit_count = 0;
    std::int64_t miss_count = 0;
    std::int64_t last_populated_start = 0;
    std::int64_t last_populated_end = 0;
    std::int64_t store_revision = -1;
    std::int64_t store_replacement_revision = -1;
    std::int64_t store_structure_revision = -1;

    //! Not valid, no key, no chunks.
    void invalidate() noexcept;

    //! The key for this state; the default appearance stands in for none.
    [[nodiscard]] static CandleProjectionKey projection_key_for(const HistoricalCandleStore& store,
                                                                const Camera& camera, const Viewport& viewport,
                                                                std::int64_t price_revision,
                                                                const ChartAppearance* appearance = nullptr);

    //! Makes sure the chunks around [visible_start, visible_end) exist for the current key
    //! and store revisions. An empty store invalidates the cache.
    ChunkRangeResult ensure_range(const HistoricalCandleStore& store, const Camera& camera, const Viewport& viewport,
                                  std::int64_t price_revision, double visible_start, double visible_end,
                                  const ChartAppearance* appearance = nullptr);

    //! Calls visit(chunk, position) in index order for every cached candle with
    //! start <= index < end; candles of chunks not cached are skipped.
    template <class Visit>
    void iter_projected(std::int64_t start, std::int64_t end, Visit&& visit) const {
        if (!valid || !projection_key || end <= start || chunks.empty()) {
            return;
        }
        const std::int64_t first = std::max<std::int64_t>(0, start);
        for (auto it = chunks.lower_bound(first / chunk_size); it != chunks.end(); ++it) {
            const CandleProjectionChunk& chunk = it->second;
            if (chunk.start >= end) {
                break;
            }
            const std::int64_t from = std::max(first, chunk.start);
            const std::int64_t to = std::min(end, chunk.start + static_cast<std::int64_t>(chunk.size()));
            for (std::int64_t index = from; index < to; ++index) {
                visit(chunk, static_cast<std::size_t>(index - chunk.start));
            }
        }
    }

    //! hits / (hits + misses); 1.0 before any lookup.
    [[nodiscard]] double hit_ratio() const noexcept;
    //! Heap bytes of every cached chunk's lists.
    [[nodiscard]] std::size_t memory_bytes() const noexcept;

private:
    [[nodiscard]] CandleProjectionChunk build_chunk(std::int64_t chunk_index, const HistoricalCandleStore& store,
                                                    const Camera& camera, const Viewport& viewport,
                                                    double body_width) const;
    void drop_chunks(std::int64_t first, std::int64_t last);
};

}  // namespace tav::ovt_engine
