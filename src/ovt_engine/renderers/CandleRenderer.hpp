// ovt_engine/renderers/CandleRenderer.hpp
//
// Paints the candle layer from the frame's candle cache: for each candle of
// the render range a wick, a filled body and its outline, shifted by the
// camera's pixel offsets and by the distance between the visible start the
// cache was built for and the current one (so a pan reuses the geometry),
// clipped to the plot rectangle. The cache is prepared by the widget before
// the pipeline runs; the renderer never rebuilds it.
//
// Its own cache is a raster copy of the plot's candles over transparency.
// Once two frames in a row draw the same geometry at the same offsets, the
// candles are rasterised into it and later frames only composite it, after
// re-rasterising the few candles that changed (a forming candle) within their
// own rectangles. The copy is used only where compositing gives exactly the
// pixels of drawing directly: no antialiasing, opaque colours, a 32-bit raster
// device mapped without rotation; anywhere else the candles are drawn directly.
// The copy has the size of the device and its mapping, the cost of exactness:
// a line that crosses the device's edge is cut there in both.
//
// With OVT_TRACE_PLAYBACK=1 (read at every frame) it writes one trace line
// per frame to standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QTransform>

#include "ovt_engine/renderers/Renderer.hpp"

class QPainter;

namespace tav::ovt_engine {

class CandleRenderer : public Renderer {
public:
    //! More changed candles than this re-rasterise the whole copy instead of patching it.
    static constexpr std::size_t MAX_PATCHED_CANDLES = 16;

    [[nodiscard]] std::string_view name() const override { return "candles"; }
    void invalidate() override;
    void render(const FrameContext& context) override;

    //! Candles painted by the last frame.
    std::int64_t last_rendered_candle_count = 0;
    //! Whether the last frame composited the raster copy instead of drawing the candles.
    [[nodiscard]] bool last_frame_composited() const noexcept { return last_frame_composited_; }

private:
    //! What the raster copy was drawn for, besides the candle geometry itself.
    struct LayerKey {
        std::int64_t cache_start = 0;
        std::int64_t start = 0;
        std::int64_t end = 0;
        double dx = 0.0;
        double dy = 0.0;
        QRect plot;
        //! The frame painter's mapping onto its device, and the device's size in pixels.
        QTransform device;
        QSize device_size;
        double wick_width = 1.0;
        friend bool operator==(const LayerKey&, const LayerKey&) = default;
    };

    void remember_drawn(const CandleCache& cache, std::int64_t start, std::int64_t end);
    //! The cache slots whose geometry or colours differ from the drawn ones; more than
    //! MAX_PATCHED_CANDLES stops the search.
    [[nodiscard]] std::vector<std::size_t> changed_slots(const CandleCache& cache, std::int64_t start) const;
    void rasterise(const CandleCache& cache, const LayerKey& key);
    void patch(const CandleCache& cache, const LayerKey& key, const std::vector<std::size_t>& changed);

    QImage layer_;
    bool layer_valid_ = false;
    bool last_frame_composited_ = false;
    std::optional<LayerKey> last_key_;
    // The drawn entries of the render range, parallel to the cache lists from `start`.
    std::vector<QLineF> drawn_wicks_;
    std::vector<QRectF> drawn_bodies_;
    std::vector<QColor> drawn_colors_;
    std::vector<QColor> drawn_wick_colors_;
    std::vector<QColor> drawn_border_colors_;
};

}  // namespace tav::ovt_engine
