// ovt_engine/renderers/cache/TextCache.hpp
//
// The laid-out labels of the price and time scales, kept between frames so
// that a frame whose camera, plot geometry and data timing did not change
// draws the last rebuild's rectangles and texts as they are. The two scales
// rebuild independently: a vertical rescale leaves the time labels alone and
// a scroll along time leaves the price labels alone.
//
// Each part starts invalid with no key, so the first frame always rebuilds
// it. Invalidation never empties a list; the next rebuild replaces it whole.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QRectF>
#include <QString>

#include "ovt_engine/renderers/cache/GeometryCache.hpp"

namespace tav::ovt_engine {

//! One scale label: where it is drawn and what it reads.
struct AxisLabel {
    QRectF rect;
    QString text;
};

using AxisLabelList = std::vector<AxisLabel>;

//! (trunc(price min × 1e5), trunc(price max × 1e5), plot top, plot height, plot right,
//! right axis width, price precision).
using PriceAxisKey = std::array<std::int64_t, 7>;

//! (time revision, trunc(visible start), trunc(visible end), trunc(spacing × 1000), plot left,
//! plot right, workspace bottom) and the timeframe trimmed and upper-cased.
struct TimeAxisKey {
    std::array<std::int64_t, 7> numbers{};
    std::string timeframe;
    friend bool operator==(const TimeAxisKey&, const TimeAxisKey&) = default;
};

//! (time revision, trunc(visible start), trunc(visible end), trunc(price min × 1e5),
//! trunc(price max × 1e5), plot width, plot height), shown by the developer overlay.
using AxisSummary = std::array<std::int64_t, 7>;

class PriceAxisCache : public GeometryCache {
public:
    void clear() noexcept { labels.clear(); }

    AxisLabelList labels;
    //! The key of the last rebuild; hides the base's integer bucket on purpose.
    std::optional<PriceAxisKey> bucket;
};

class TimeAxisCache : public GeometryCache {
public:
    void clear() noexcept {
        labels.clear();
        separators.clear();
    }

    AxisLabelList labels;
    //! Day separators in widget x without the camera's pixel offset.
    std::vector<double> separators;
    //! The key of the last rebuild; hides the base's integer bucket on purpose.
    std::optional<TimeAxisKey> bucket;
};

class TextCache : public GeometryCache {
public:
    //! The whole cache and both parts.
    void invalidate() noexcept {
        GeometryCache::invalidate();
        price_axis.invalidate();
        time_axis.invalidate();
    }
    void invalidate_price_axis() noexcept {
        GeometryCache::invalidate();
        price_axis.invalidate();
    }
    void invalidate_time_axis() noexcept {
        GeometryCache::invalidate();
        time_axis.invalidate();
    }
    void rebuild_price_axis() noexcept {
        price_axis.rebuild();
        valid = price_axis.valid && time_axis.valid;
    }
    void rebuild_time_axis() noexcept {
        time_axis.rebuild();
        valid = price_axis.valid && time_axis.valid;
    }
    void finalize_axis_rebuild() noexcept {
        valid = price_axis.valid && time_axis.valid;
        if (valid) {
            ++rebuild_count;
        }
    }
    void clear_axis_labels() noexcept {
        price_axis.clear();
        time_axis.clear();
    }
    void clear_price_axis_labels() noexcept { price_axis.clear(); }
    void clear_time_axis_labels() noexcept { time_axis.clear(); }

    [[nodiscard]] AxisLabelList& price_labels() noexcept { return price_axis.labels; }
    [[nodiscard]] const AxisLabelList& price_labels() const noexcept { return price_axis.labels; }
    [[nodiscard]] AxisLabelList& time_labels() noexcept { return time_axis.labels; }
    [[nodiscard]] const AxisLabelList& time_labels() const noexcept { return time_axis.labels; }
    [[nodiscard]] std::vector<double>& time_separators() noexcept { return time_axis.separators; }
    [[nodiscard]] const std::vector<double>& time_separators() const noexcept { return time_axis.separators; }

    PriceAxisCache price_axis;
    TimeAxisCache time_axis;
    AxisSummary axis_bucket{};
};

}  // namespace tav::ovt_engine
