// ovt_engine/pipeline/RenderPipeline.cpp
#include "ovt_engine/pipeline/RenderPipeline.hpp"

#include <algorithm>
#include <cmath>

#include <QColor>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QtGlobal>

#include "ovt_engine/renderers/AxisRenderer.hpp"
#include "ovt_engine/renderers/BackgroundRenderer.hpp"
#include "ovt_engine/renderers/CandleRenderer.hpp"
#include "ovt_engine/renderers/CrosshairRenderer.hpp"
#include "ovt_engine/renderers/DeveloperOverlayRenderer.hpp"
#include "ovt_engine/renderers/DraftLevelRenderer.hpp"
#include "ovt_engine/renderers/DrawingPreviewRenderer.hpp"
#include "ovt_engine/renderers/DrawingRenderer.hpp"
#include "ovt_engine/renderers/GridRenderer.hpp"
#include "ovt_engine/renderers/HistoricalCandleLayerRenderer.hpp"
#include "ovt_engine/renderers/IndicatorRenderer.hpp"
#include "ovt_engine/renderers/NewsMarkerRenderer.hpp"
#include "ovt_engine/renderers/RasterCopy.hpp"
#include "ovt_engine/renderers/TradeOverlayRenderer.hpp"

namespace tav::ovt_engine {
namespace {

bool switch_on(std::string_view variable) {
    return qEnvironmentVariable(std::string(variable).c_str()) == QStringLiteral("1");
}

std::unique_ptr<Renderer> make_renderer(RenderLayer layer, const PipelineOptions& options) {
    switch (layer) {
        case RenderLayer::BACKGROUND: return std::make_unique<BackgroundRenderer>();
        case RenderLayer::GRID: return std::make_unique<GridRenderer>();
        case RenderLayer::CANDLES:
            if (options.history_layer) {
                return std::make_unique<HistoricalCandleLayerRenderer>();
            }
            return std::make_unique<CandleRenderer>();
        case RenderLayer::INDICATORS: return std::make_unique<IndicatorRenderer>();
        case RenderLayer::DRAWINGS: return std::make_unique<DrawingRenderer>();
        case RenderLayer::TRADE_OVERLAYS: return std::make_unique<TradeOverlayRenderer>();
        case RenderLayer::NEWS_MARKERS: return std::make_unique<NewsMarkerRenderer>();
        case RenderLayer::AXIS: return std::make_unique<AxisRenderer>();
        case RenderLayer::DRAFT_LEVELS: return std::make_unique<DraftLevelRenderer>();
        case RenderLayer::DRAWING_PREVIEW: return std::make_unique<DrawingPreviewRenderer>();
        case RenderLayer::CROSSHAIR: return std::make_unique<CrosshairRenderer>();
        case RenderLayer::OVERLAY: return std::make_unique<DeveloperOverlayRenderer>();
    }
    return nullptr;
}

struct FlagRow {
    DirtyFlag flags;
    std::array<RenderLayer, 2> layers;
    int layer_count;
};

constexpr std::array<FlagRow, 11> FLAG_ROWS = {{
    {DirtyFlag::BACKGROUND, {RenderLayer::BACKGROUND, RenderLayer::BACKGROUND}, 1},
    {DirtyFlag::GRID, {RenderLayer::GRID, RenderLayer::GRID}, 1},
    {DirtyFlag::CANDLES | DirtyFlag::FORMING_CANDLE | DirtyFlag::COMPLETED_CANDLE | DirtyFlag::REPLAY_STATE,
     {RenderLayer::CANDLES, RenderLayer::CANDLES}, 1},
    {DirtyFlag::AXIS, {RenderLayer::AXIS, RenderLayer::AXIS}, 1},
    {DirtyFlag::INDICATORS | DirtyFlag::SESSION, {RenderLayer::INDICATORS, RenderLayer::INDICATORS}, 1},
    {DirtyFlag::DRAWINGS, {RenderLayer::DRAWINGS, RenderLayer::DRAWINGS}, 1},
    {DirtyFlag::DRAWING_PREVIEW, {RenderLayer::DRAWING_PREVIEW, RenderLayer::DRAWING_PREVIEW}, 1},
    {DirtyFlag::TRADE_OVERLAYS, {RenderLayer::TRADE_OVERLAYS, RenderLayer::TRADE_OVERLAYS}, 1},
    {DirtyFlag::NEWS, {RenderLayer::NEWS_MARKERS, RenderLayer::NEWS_MARKERS}, 1},
    {DirtyFlag::CROSSHAIR, {RenderLayer::CROSSHAIR, RenderLayer::OVERLAY}, 2},
    {DirtyFlag::OVERLAY, {RenderLayer::DRAFT_LEVELS, RenderLayer::OVERLAY}, 2},
}};

//! The damage in device pixels, each rectangle widened to whole pixels and cut to the device;
//! rectangles that cover little more together than apart (two price line bands a row or two
//! apart) become one.
std::vector<QRect> device_damage(const std::vector<QRect>& damage, const QTransform& mapping, QSize size) {
    std::vector<QRect> rects;
    const QRect device(QPoint(0, 0), size);
    for (const QRect& rect : damage) {
        const QRect mapped = mapping.mapRect(QRectF(rect)).toAlignedRect() & device;
        if (!mapped.isEmpty()) {
            rects.push_back(mapped);
        }
    }
    const auto area = [](const QRect& rect) { return static_cast<double>(rect.width()) * rect.height(); };
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < rects.size() && !merged; ++i) {
            for (std::size_t j = i + 1; j < rects.size() && !merged; ++j) {
                const QRect both = rects[i] | rects[j];
                if (area(both) <= 1.25 * (area(rects[i]) + area(rects[j]))) {
                    rects[i] = both;
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
            }
        }
    }
    return rects;
}

}  // namespace

PipelineOptions PipelineOptions::from_environment() {
    PipelineOptions options;
    options.retained = switch_on(OVT_ENABLE_RETAINED_RENDERING);
    options.history_layer = switch_on(OVT_EXPERIMENTAL_HISTORY_LAYER);
    return options;
}

std::vector<RenderLayer> LayerSet::in_paint_order() const {
    std::vector<RenderLayer> layers;
    for (const RenderLayer layer : PAINT_ORDER) {
        if (contains(layer)) {
            layers.push_back(layer);
        }
    }
    return layers;
}

RenderPipeline::RenderPipeline() : RenderPipeline(PipelineOptions::from_environment()) {}

RenderPipeline::RenderPipeline(PipelineOptions options) : options_(options) {
    for (const RenderLayer layer : PAINT_ORDER) {
        renderers_[layer_slot(layer)] = make_renderer(layer, options_);
    }
}

RenderPipeline::~RenderPipeline() = default;

std::unique_ptr<Renderer> RenderPipeline::replace_renderer(RenderLayer layer, std::unique_ptr<Renderer> renderer) {
    if (!renderer) {
        return nullptr;
    }
    retained_[layer_slot(layer)] = std::monostate{};
    return std::exchange(renderers_[layer_slot(layer)], std::move(renderer));
}

void RenderPipeline::paint_layer(RenderLayer layer, const FrameContext& context) {
    Renderer& layer_renderer = renderer(layer);
    if (context.profiler != nullptr) {
        const auto measurement = context.profiler->measure_renderer(layer_renderer.name());
        layer_renderer.rebuild_cache(context);
        layer_renderer.render(context);
        return;
    }
    layer_renderer.rebuild_cache(context);
    layer_renderer.render(context);
}

void RenderPipeline::render_direct(const FrameContext& context) {
    for (const RenderLayer layer : PAINT_ORDER) {
        paint_layer(layer, context);
    }
}

void RenderPipeline::render(const FrameContext& context, DirtyFlag dirty_flags) {
    if (options_.retained) {
        render_retained(context, dirty_flags);
        return;
    }
    last_frame_repainted_damage_ = false;
    if (keeps_base(context)) {
        render_over_base(context, dirty_flags);
        return;
    }
    release_base();
    render_direct(context);
    for (auto& count : execution_counts_) {
        ++count;
    }
    last_executed_.assign(PAINT_ORDER.begin(), PAINT_ORDER.end());
    last_reused_.clear();
}

void RenderPipeline::release_base() noexcept {
    base_ = QImage();
    base_valid_ = false;
    base_idle_frames_ = 0;
}

bool RenderPipeline::keeps_base(const FrameContext& context) const {
    const bool crosshair = context.crosshair != nullptr && context.crosshair->visible;
    const bool wanted = crosshair || context.base_damage != nullptr ||
                        (base_valid_ && base_idle_frames_ < BASE_IDLE_FRAMES);
    if (context.painter == nullptr || !wanted ||
        dynamic_cast<const BackgroundRenderer*>(&renderer(RenderLayer::BACKGROUND)) == nullptr) {
        return false;
    }
    static const ChartAppearance DEFAULT_APPEARANCE{};
    const ChartAppearance& appearance = context.appearance ? *context.appearance : DEFAULT_APPEARANCE;
    const QPainter& painter = *context.painter;
    return QColor(QString::fromStdString(appearance.background_color)).alpha() == 255 &&
           painter.compositionMode() == QPainter::CompositionMode_SourceOver && painter.opacity() == 1.0 &&
           painter.deviceTransform().type() <= QTransform::TxScale && raster_image_of(painter) != nullptr;
}

void RenderPipeline::render_over_base(const FrameContext& context, DirtyFlag dirty_flags) {
    QPainter& painter = *context.painter;
    const QImage& device = *raster_image_of(painter);
    const QTransform mapping = painter.deviceTransform();
    const bool matches = base_valid_ && base_.size() == device.size() && base_.format() == device.format() &&
                         base_mapping_ == mapping;
    const bool reuse = matches && dirty_flags == DirtyFlag::CROSSHAIR;
    const bool crosshair = context.crosshair != nullptr && context.crosshair->visible;
    base_idle_frames_ = reuse || crosshair || context.base_damage != nullptr ? 0 : base_idle_frames_ + 1;
    if (!reuse) {
        if (!matches) {
            base_ = QImage(device.size(), device.format());
            // Texts take their pixel size from the frame's device (the widget's screen), not the image's.
            if (const QPaintDevice* frame_device = painter.device()) {
                base_.setDotsPerMeterX(qRound(frame_device->logicalDpiX() / 0.0254));
                base_.setDotsPerMeterY(qRound(frame_device->logicalDpiY() / 0.0254));
            }
            base_valid_ = false;  // painted whole below
        }
        base_mapping_ = mapping;
        paint_base(context);
    }
    composite_device_copy(painter, base_);
    paint_layer(RenderLayer::CROSSHAIR, context);
    paint_layer(RenderLayer::OVERLAY, context);

    std::vector<RenderLayer> executed;
    std::vector<RenderLayer> reused;
    for (const RenderLayer layer : PAINT_ORDER) {
        const bool ran = !reuse || layer == RenderLayer::CROSSHAIR || layer == RenderLayer::OVERLAY;
        ++(ran ? execution_counts_ : reuse_counts_)[layer_slot(layer)];
        (ran ? executed : reused).push_back(layer);
    }
    last_executed_ = std::move(executed);
    last_reused_ = std::move(reused);
}

void RenderPipeline::paint_base(const FrameContext& context) {
    // A valid base only needs what changed, where that is known, or else what this frame
    // repaints; a new one is painted whole.
    if (base_valid_ && context.base_damage != nullptr) {
        base_valid_ = false;
        for (const QRect& bound : device_damage(*context.base_damage, base_mapping_, base_.size())) {
            paint_base_layers(context, QRegion(bound));
        }
        base_valid_ = true;
        last_frame_repainted_damage_ = true;
        return;
    }
    const QRegion bound = base_valid_ ? context.painter->paintEngine()->systemClip() : QRegion();
    base_valid_ = false;
    paint_base_layers(context, bound);
    base_valid_ = true;
}

void RenderPipeline::paint_base_layers(const FrameContext& context, const QRegion& bound) {
    const QPainter& frame = *context.painter;
    // The bound is the base's system clip, as a widget's repaint region is, so no layer's
    // own clip can reach past it.
    QPaintEngine* engine = base_.paintEngine();
    struct SystemClipReset {
        QPaintEngine* engine;
        ~SystemClipReset() { engine->setSystemClip(QRegion()); }
    } reset{engine};
    engine->setSystemClip(bound);
    QPainter painter(&base_);
    painter.setWorldTransform(base_mapping_);
    painter.setRenderHints(frame.renderHints());
    painter.setFont(frame.font());
    painter.setPen(frame.pen());
    painter.setBrush(frame.brush());
    painter.setBackground(frame.background());
    painter.setLayoutDirection(frame.layoutDirection());
    FrameContext base_context = context;
    base_context.painter = &painter;
    for (const RenderLayer layer : PAINT_ORDER) {
        if (layer == RenderLayer::CROSSHAIR) {
            break;
        }
        paint_layer(layer, base_context);
    }
    painter.end();
}

RenderPipeline::RetainedOutput RenderPipeline::record_layer(RenderLayer layer, const FrameContext& context) {
    RetainedOutput output;
    QPaintDevice* device = nullptr;
    if (layer == RenderLayer::CANDLES) {
        const QPaintDevice* frame_device = context.painter != nullptr ? context.painter->device() : nullptr;
        const double ratio = frame_device != nullptr ? frame_device->devicePixelRatioF() : 1.0;
        const int viewport_width = context.viewport != nullptr ? context.viewport->width : 1;
        const int viewport_height = context.viewport != nullptr ? context.viewport->height : 1;
        const auto width = std::max<long long>(1, std::llrint(std::nearbyint(viewport_width * ratio)));
        const auto height = std::max<long long>(1, std::llrint(std::nearbyint(viewport_height * ratio)));
        QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        output = std::move(image);
        device = &std::get<QImage>(output);
    } else {
        output = QPicture();
        device = &std::get<QPicture>(output);
    }
    QPainter recorder(device);
    if (context.painter != nullptr) {
        recorder.setRenderHints(context.painter->renderHints());
    }
    FrameContext recording = context;
    recording.painter = &recorder;
    try {
        paint_layer(layer, recording);
    } catch (...) {
        recorder.end();
        throw;
    }
    recorder.end();
    return output;
}

void RenderPipeline::render_retained(const FrameContext& context, DirtyFlag dirty_flags) {
    const LayerSet dirty = layers_for_dirty_flags(dirty_flags, &context);
    const bool full = dirty_flags == DirtyFlag::FULL;
    std::vector<RenderLayer> executed;
    std::vector<RenderLayer> reused;
    for (const RenderLayer layer : PAINT_ORDER) {
        const std::size_t slot = layer_slot(layer);
        const bool is_dirty = dirty.contains(layer);
        if (is_dirty && !full && layer != RenderLayer::CANDLES) {
            paint_layer(layer, context);
            retained_[slot] = std::monostate{};
            ++execution_counts_[slot];
            executed.push_back(layer);
            continue;
        }
        if (is_dirty || std::holds_alternative<std::monostate>(retained_[slot])) {
            RetainedOutput recorded = record_layer(layer, context);
            retained_[slot] = std::move(recorded);
            ++execution_counts_[slot];
            executed.push_back(layer);
        } else {
            ++reuse_counts_[slot];
            reused.push_back(layer);
        }
        if (context.painter != nullptr) {
            if (const auto* image = std::get_if<QImage>(&retained_[slot])) {
                context.painter->drawImage(QPointF(0.0, 0.0), *image);
            } else if (auto* picture = std::get_if<QPicture>(&retained_[slot])) {
                picture->play(context.painter);
            }
        }
    }
    last_executed_ = std::move(executed);
    last_reused_ = std::move(reused);
}

LayerSet RenderPipeline::layers_for_dirty_flags(DirtyFlag flags, const FrameContext* context) {
    if (flags == DirtyFlag::NONE) {
        return LayerSet{};
    }
    if (flags == DirtyFlag::FULL) {
        return LayerSet::all();
    }
    LayerSet layers;
    if (has_any(flags, DirtyFlag::VIEWPORT)) {
        if (context == nullptr) {
            return LayerSet::all();
        }
        layers.add(RenderLayer::GRID);
        layers.add(RenderLayer::CANDLES);
        layers.add(RenderLayer::AXIS);
        if (context->news_marker_count > 0) {
            layers.add(RenderLayer::NEWS_MARKERS);
        }
        if (context->indicator_count > 0 || context->has_session_overlay) {
            layers.add(RenderLayer::INDICATORS);
        }
        if (context->has_drawings()) {
            layers.add(RenderLayer::DRAWINGS);
        }
        if (context->trade_overlay_count > 0 || context->pending_order_overlay_count > 0) {
            layers.add(RenderLayer::TRADE_OVERLAYS);
        }
        if (context->draft_entry || context->draft_stop_loss || context->draft_take_profit) {
            layers.add(RenderLayer::DRAFT_LEVELS);
        }
        if (context->crosshair != nullptr && context->crosshair->visible) {
            layers.add(RenderLayer::CROSSHAIR);
        }
        if (context->settings != nullptr && context->settings->developer_mode()) {
            layers.add(RenderLayer::OVERLAY);
        }
    }
    for (const FlagRow& row : FLAG_ROWS) {
        if (has_any(flags, row.flags)) {
            for (int i = 0; i < row.layer_count; ++i) {
                layers.add(row.layers[static_cast<std::size_t>(i)]);
            }
        }
    }
    return layers;
}

void RenderPipeline::invalidate(std::optional<RenderLayer> layer) {
    base_valid_ = false;
    if (!layer) {
        for (auto& output : retained_) {
            output = std::monostate{};
        }
        for (auto& layer_renderer : renderers_) {
            layer_renderer->invalidate();
        }
        return;
    }
    retained_[layer_slot(*layer)] = std::monostate{};
    renderer(*layer).invalidate();
}

std::int64_t RenderPipeline::retained_output_bytes() const {
    std::int64_t total = 0;
    for (const auto& output : retained_) {
        if (const auto* image = std::get_if<QImage>(&output)) {
            total += std::max<std::int64_t>(0, image->sizeInBytes());
        } else if (const auto* picture = std::get_if<QPicture>(&output)) {
            total += std::max<std::int64_t>(0, picture->size());
        }
    }
    return total;
}

}  // namespace tav::ovt_engine
