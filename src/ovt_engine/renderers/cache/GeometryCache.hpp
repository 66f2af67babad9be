// ovt_engine/renderers/cache/GeometryCache.hpp
//
// The common part of the chart's render caches: a validity flag with a
// revision that every invalidation raises, a rebuild counter for the cache
// metrics, and the slots the grid's line cache keeps its geometry and key in.
// A cache is filled by its owner; `rebuild` only records that a fill is done.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QLineF>

namespace tav::ovt_engine {

class GeometryCache {
public:
    GeometryCache() = default;
    virtual ~GeometryCache() = default;
    GeometryCache(const GeometryCache&) = default;
    GeometryCache& operator=(const GeometryCache&) = default;
    GeometryCache(GeometryCache&&) noexcept = default;
    GeometryCache& operator=(GeometryCache&&) noexcept = default;

    void invalidate() noexcept {
        valid = false;
        ++revision;
    }
    void rebuild() noexcept {
        valid = true;
        ++rebuild_count;
    }

    std::int64_t revision = 0;
    bool valid = false;
    std::int64_t rebuild_count = 0;
    //! Quantised key of the last rebuild (the grid keeps its spacing bucket here).
    std::int64_t bucket = 0;
    std::vector<QLineF> line_geometry;
    //! What a line cache was last built for; caches with richer keys keep their own.
    std::optional<std::vector<double>> dependency_key;
};

}  // namespace tav::ovt_engine
