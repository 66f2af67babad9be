// ovt_engine/pipeline/FrameContext.hpp
//
// Everything one frame's layers read, filled once per paint by the chart
// widget. It holds non-owning pointers to the widget's own objects and lives
// for one paint; renderers read it and never change it. A retained recording
// paints with a copy in which only `painter` differs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <QRect>

#include "ovt_engine/appearance/ChartAppearanceManager.hpp"
#include "ovt_engine/renderers/cache/CandleCache.hpp"
#include "ovt_engine/renderers/cache/GeometryCache.hpp"
#include "ovt_engine/renderers/cache/TextCache.hpp"
#include "ovt_engine/core/Camera.hpp"
#include "ovt_engine/core/ChartModel.hpp"
#include "ovt_engine/core/ChartSpace.hpp"
#include "ovt_engine/core/CoordinateMapper.hpp"
#include "ovt_engine/core/CrosshairState.hpp"
#include "ovt_engine/core/OVTSettings.hpp"
#include "ovt_engine/core/Viewport.hpp"
#include "ovt_engine/indicators/IndicatorData.hpp"
#include "ovt_engine/indicators/IndicatorPaneLayout.hpp"
#include "ovt_engine/overlays/TradeOverlays.hpp"
#include "ovt_engine/profiling/PerformanceProfiler.hpp"
#include "ovt_engine/scene/DrawingItems.hpp"
#include "ovt_engine/viewport/RenderRange.hpp"
#include "ovt_engine/visibility/ChartSpaceVisibilityPolicy.hpp"
#include "ovt_engine/visibility/VisibilityPolicy.hpp"

class QPainter;

namespace tav::ovt_engine {

class CandleProjectionCache;
class HistoricalCandleStore;
struct NewsMarker;

struct FrameContext {
    QPainter* painter = nullptr;
    const Camera* camera = nullptr;
    const Viewport* viewport = nullptr;
    const CoordinateMapper* mapper = nullptr;
    const ChartModel* model = nullptr;
    const CrosshairState* crosshair = nullptr;
    PerformanceProfiler* profiler = nullptr;
    const OVTSettings* settings = nullptr;
    std::int64_t current_playback_index = 0;
    const RenderRange* render_range = nullptr;
    //! Always set by the widget, an empty snapshot when no scene is bound.
    DrawingItemsSnapshotPtr drawing_items;
    const VisibilityPolicy* visibility_policy = nullptr;
    const ChartSpaceVisibilityPolicy* drawing_visibility_policy = nullptr;
    const ChartSpace* chart_space = nullptr;
    //! The widget's render caches: the candle geometry is prepared before the layers run;
    //! the grid's line cache is its renderer's to fill.
    const CandleCache* candle_cache = nullptr;
    GeometryCache* grid_cache = nullptr;
    //! The axis labels; the axis layer's cache step fills it.
    TextCache* text_cache = nullptr;

    // Overlay presence as the layer map reads it.
    std::size_t indicator_count = 0;
    bool has_session_overlay = false;
    std::size_t trade_overlay_count = 0;
    std::size_t pending_order_overlay_count = 0;
    std::size_t news_marker_count = 0;
    std::optional<double> draft_entry;
    std::optional<double> draft_stop_loss;
    std::optional<double> draft_take_profit;
    //! The published overlay records, borrowed from the widget for this frame.
    std::span<const IndicatorData> indicator_data;
    std::span<const IndicatorPaneRect> indicator_pane_rects;
    const SessionOverlayValue* session_overlay = nullptr;  //!< null reads as no session
    std::span<const TradeOverlay> trade_overlays;
    std::span<const PendingOrderOverlayRecord> pending_order_overlays;

    std::int64_t price_revision = 0;
    std::vector<ChartDrawingItemPtr> preview_items;
    AppearancePtr appearance;  //!< never null once the widget built the context
    bool replay_active = false;
    //! The economic-news markers, in the publisher's order; none when absent.
    const std::vector<NewsMarker>* news_markers = nullptr;
    //! The historical candle layer's chunk cache (its cache step fills it) and candle store.
    CandleProjectionCache* candle_projection_cache = nullptr;
    const HistoricalCandleStore* historical_candle_store = nullptr;
    //! Where, in widget pixels, the layers under the crosshair can differ from the last frame
    //! the pipeline painted; null when they may differ anywhere. Set by the widget for a frame
    //! whose only change is the forming candle: its column and the price line's rows. The
    //! rectangles may overlap.
    const std::vector<QRect>* base_damage = nullptr;
    //! The windows floating over the chart (the trading panel, the challenge
    //! dashboard), in widget pixels: labels drawn at the plot's edges step out
    //! from under them.
    std::span<const QRect> covered_rects;

    [[nodiscard]] bool has_drawings() const noexcept { return drawing_items && !drawing_items->empty(); }
};

}  // namespace tav::ovt_engine
