// ovt_engine/renderers/cache/CandleCache.hpp
//
// Retained screen geometry of a window of candles around the visible range,
// projected once for one committed camera state. The window reaches at least
// 200 candles (or a whole visible width, when wider) past each side of the
// visible candles, so small scrolls stay cache hits; a panning camera reuses
// the geometry shifted by the pixel offsets (the renderer adds them).
//
// Eleven parallel lists: entry i belongs to candle `cache_start` + i. Geometry
// is in widget pixels without the camera's pixel offsets and is not snapped to
// whole pixels. During a replay the forming candle is re-projected alone with
// `update_candle`; everything else rebuilds the window.
//
// Hits tolerate float noise: 1e-7 in the price centre, 1e-4 in the price
// scale, and spacing changes inside one quarter-pixel bucket.
//
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <QColor>
#include <QLineF>
#include <QRectF>

#include "ovt_engine/appearance/ChartAppearance.hpp"
#include "ovt_engine/renderers/cache/GeometryCache.hpp"
#include "ovt_engine/core/Camera.hpp"
#include "ovt_engine/core/Candle.hpp"
#include "ovt_engine/core/CandleList.hpp"
#include "ovt_engine/core/Viewport.hpp"

namespace tav::ovt_engine {

//! The default candle colours, for painters that work without an appearance.
inline const QColor BULL_COLOR{0x26, 0xA6, 0x9A};
inline const QColor BEAR_COLOR{0xEF, 0x53, 0x50};

//! The appearance values candle colours and widths are built from, in this order:
//! bull/bear body, bull/bear wick, bull/bear border colour, body width ratio, minimum body width.
struct CandleAppearanceSignature {
    std::array<std::string, 6> colors;
    double body_width_ratio = 0.0;
    double minimum_body_width = 0.0;

    //! The signature of `appearance`, or of the default appearance for none.
    [[nodiscard]] static CandleAppearanceSignature of(const ChartAppearance* appearance);
    //! Compares without building a signature (no text is copied).
    [[nodiscard]] bool matches(const ChartAppearance* appearance) const noexcept;
    [[nodiscard]] bool empty() const noexcept { return colors[0].empty(); }

    friend bool operator==(const CandleAppearanceSignature&, const CandleAppearanceSignature&) = default;
};

//! Half-open window of whole candle indices.
struct CandleWindow {
    std::int64_t start = 0;
    std::int64_t end = 0;
    friend bool operator==(const CandleWindow&, const CandleWindow&) = default;
};

//! The whole candles the camera shows, cut to `candle_count` (at least one wide).
[[nodiscard]] CandleWindow visible_candle_window(const Camera& camera, std::int64_t candle_count) noexcept;

//! Body width in pixels: one pixel of gap once candles are wider than three pixels,
//! `body_width_ratio` of the spacing but at least `minimum_body_width`, never under 1.
[[nodiscard]] double candle_body_width(double spacing, double body_width_ratio, double minimum_body_width) noexcept;

class CandleCache : public GeometryCache {
public:
    static constexpr std::int64_t MIN_BUFFER_CANDLES = 200;
    static constexpr double PRICE_CENTER_TOLERANCE = 1e-07;
    static constexpr double PRICE_SCALE_TOLERANCE = 0.0001;

    //! The spacing in quarter pixels, to the nearest whole number (halves to even).
    [[nodiscard]] static std::int64_t bucket_for_spacing(double spacing) noexcept;

    //! True when the cached geometry can be drawn for this state. Without a viewport the
    //! plot rectangle is not compared; without an appearance the default one stands in.
    [[nodiscard]] bool contains(std::int64_t visible_start, std::int64_t visible_end, std::int64_t spacing_bucket,
                                const Camera& camera, std::int64_t price_revision, std::uint64_t data_revision = 0,
                                const Viewport* viewport = nullptr,
                                const ChartAppearance* appearance = nullptr) const noexcept;

    //! Projects the window around the camera's visible candles afresh.
    void build(const CandleList& candles, const Camera& camera, const Viewport& viewport,
               std::int64_t price_revision, std::uint64_t data_revision = 0,
               const ChartAppearance* appearance = nullptr);
    void build(std::span<const Candle> candles, const Camera& camera, const Viewport& viewport,
               std::int64_t price_revision, std::uint64_t data_revision = 0,
               const ChartAppearance* appearance = nullptr);

    //! Re-projects candle `index` in place against the stored anchor. False means the
    //! caller must invalidate: the cache is not valid or the appearance changed. An index
    //! outside the window only records `data_revision` and answers true.
    bool update_candle(std::int64_t index, const Candle& candle, const Camera& camera, const Viewport& viewport,
                       std::uint64_t data_revision, const ChartAppearance* appearance = nullptr);

    [[nodiscard]] std::size_t size() const noexcept { return body_geometry.size(); }
    //! Heap bytes of the eleven lists (capacity, not size).
    [[nodiscard]] std::size_t memory_bytes() const noexcept;

    std::int64_t cache_start = 0;
    std::int64_t cache_end = 0;
    std::int64_t visible_start = 0;
    std::int64_t visible_end = 0;
    double camera_visible_start = 0.0;
    double camera_price_center = 0.0;
    double camera_price_scale = 0.0;
    int viewport_plot_left = 0;
    int viewport_plot_top = 0;
    int viewport_plot_height = 0;
    std::int64_t spacing_bucket = 0;
    std::int64_t price_revision = 0;
    std::uint64_t data_revision = 0;
    std::int64_t incremental_update_count = 0;
    std::vector<QLineF> wick_geometry;
    std::vector<QRectF> body_geometry;
    std::vector<QColor> colors;
    std::vector<QColor> wick_colors;
    std::vector<QColor> border_colors;
    std::vector<bool> bullish_flags;
    std::vector<double> x_positions;
    std::vector<double> highs;
    std::vector<double> lows;
    CandleAppearanceSignature appearance_signature;

private:
    void project(std::size_t slot, std::int64_t index, const Candle& candle, double anchor, double spacing,
                 double centre, double price_scale, double body_width, const Viewport& viewport) noexcept;
    template <class Candles>
    void build_from(const Candles& candles, std::int64_t count, const Camera& camera, const Viewport& viewport,
                    std::int64_t price_revision, std::uint64_t data_revision, const ChartAppearance* appearance);

    // The colours of `appearance_signature`, parsed once per build.
    QColor bull_body_;
    QColor bear_body_;
    QColor bull_wick_;
    QColor bear_wick_;
    QColor bull_border_;
    QColor bear_border_;
};

}  // namespace tav::ovt_engine
