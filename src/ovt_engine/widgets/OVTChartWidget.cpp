// ovt_engine/widgets/OVTChartWidget.cpp
//
// Construction, appearance hooks, metrics and the repaint scheduler's port.
#include "ovt_engine/widgets/OVTChartWidget.hpp"

#include <algorithm>

#include <QCloseEvent>
#include <QHideEvent>
#include <QPushButton>
#include <QRegion>
#include <QTimer>

#include "core/Errors.hpp"
#include "ovt_engine/core/CoordinateMapper.hpp"
#include "ovt_engine/widgets/QtAppearanceSettingsStore.hpp"
#include "ovt_engine/widgets/chart_diagnostics.hpp"
#include "ui/guarded.hpp"

namespace tav::ovt_engine {
namespace {

//! How long a published frame may stay undelivered before the scheduler stops
//! waiting for it. Qt drops paints of a widget that is shown but not exposed
//! (a minimised window), and no paint event would then clear the mark.
constexpr int OUTSTANDING_FRAME_TIMEOUT_MS = 250;

}  // namespace

OVTChartWidget::OVTChartWidget(QWidget* parent, bool auto_load, ChartCallbacks callbacks,
                               ChartAppearanceManager* manager, std::optional<PipelineOptions> pipeline_options)
    : QWidget(parent), callbacks_(std::move(callbacks)) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(800, 480);
    setAttribute(Qt::WA_OpaquePaintEvent);

    viewport_controller = std::make_unique<ViewportController>(camera, chart_space);
    profiler.enabled = settings.developer_mode();
    if (manager == nullptr) {
        own_settings_store_ = std::make_unique<QtAppearanceSettingsStore>();
        own_appearance_manager_ = std::make_unique<ChartAppearanceManager>(own_settings_store_.get());
        manager = own_appearance_manager_.get();
    }
    appearance_manager = manager;
    appearance = appearance_manager->appearance();
    appearance_unsubscribe_ = appearance_manager->subscribe([this](const AppearancePtr& next) {
        ui::run_guarded("chart appearance change", [&] { appearance_changed(next); });
    });
    pipeline = pipeline_options ? std::make_unique<RenderPipeline>(*pipeline_options)
                                : std::make_unique<RenderPipeline>();

    playback_timer = new QTimer(this);
    playback_timer->setInterval(16);
    stress_timer = new QTimer(this);
    stress_timer->setInterval(16);
    auto unbound = std::make_shared<DrawingItemsSnapshot>();
    unbound->scene_id = "unbound";
    drawing_items_ = std::move(unbound);

    pan_controller = std::make_unique<PanController>(*viewport_controller);
    zoom_controller = std::make_unique<ZoomController>(*viewport_controller);

    return_to_replay_button = new QPushButton(QStringLiteral("Return to Replay"), this);
    return_to_replay_button->setObjectName(QStringLiteral("ReturnToReplayButton"));
    return_to_replay_button->setAccessibleName(QStringLiteral("Return to Replay"));
    return_to_replay_button->setToolTip(
        QStringLiteral("Return to the current replay candle and resume automatic follow."));
    return_to_replay_button->setFixedSize(136, 30);
    return_to_replay_button->setStyleSheet(QStringLiteral(
        "QPushButton#ReturnToReplayButton { background-color: #2563EB; color: white; border: 1px solid #60A5FA;"
        " border-radius: 4px; padding: 4px 10px; font-weight: 600; }"
        "QPushButton#ReturnToReplayButton:hover { background-color: #1D4ED8; }"
        "QPushButton#ReturnToReplayButton:focus { border: 2px solid #BFDBFE; }"));
    return_to_replay_button->hide();
    connect(return_to_replay_button, &QPushButton::clicked, this,
            ui::guarded("chart return to replay", [this] { return_to_replay(); }));
    connect(playback_timer, &QTimer::timeout, this, ui::guarded("chart playback clock", [this] { playback_tick(); }));

    trace_render_state_ = qEnvironmentVariable("OVT_TRACE_RENDER_STATE") == QStringLiteral("1");
    trace_camera_on_ = qEnvironmentVariable("OVT_TRACE_CAMERA") == QStringLiteral("1");
    trace_playback_on_ = qEnvironmentVariable("OVT_TRACE_PLAYBACK") == QStringLiteral("1");
    trace_render_range_on_ = qEnvironmentVariable("OVT_TRACE_RENDER_RANGE") == QStringLiteral("1");
    connect(stress_timer, &QTimer::timeout, this, ui::guarded("chart stress pan", [this] { stress_tick(); }));

    outstanding_frame_watchdog_ = new QTimer(this);
    outstanding_frame_watchdog_->setSingleShot(true);
    outstanding_frame_watchdog_->setInterval(OUTSTANDING_FRAME_TIMEOUT_MS);
    connect(outstanding_frame_watchdog_, &QTimer::timeout, this, ui::guarded("chart frame watchdog", [this] {
                if (scheduler_.replay_frame_outstanding()) {
                    scheduler_.release_outstanding_frame();
                    if (scheduler_.follow_up_publication_due()) {
                        schedule_follow_up_publication();
                    }
                }
            }));

    attach_chart_heartbeat(*this);

    if (auto_load) {
        load_default_market_data();
    }
}

OVTChartWidget::~OVTChartWidget() {
    // The scene outlives charts; it must never call into a destroyed widget.
    release_drawing_scene_subscription();
    release_appearance_subscription();
}

void OVTChartWidget::release_appearance_subscription() noexcept {
    if (appearance_unsubscribe_) {
        auto unsubscribe = std::move(appearance_unsubscribe_);
        appearance_unsubscribe_ = nullptr;
        ui::run_guarded("chart appearance unsubscribe", [&] { unsubscribe(); });
    }
}

void OVTChartWidget::appearance_changed(const AppearancePtr& next) {
    if (!next) {
        return;
    }
    appearance = next;
    candle_cache.invalidate();
    grid_cache.invalidate();
    pipeline->invalidate();
    mark_dirty(DirtyFlag::FULL);
    update();
}

// --- repaint scheduling ---------------------------------------------------------------------

void OVTChartWidget::update() {
    count_chart_update_request(*this);
    timed_chart_event(*this, "UPDATE_SCHEDULE",
                      [&] { timed_next_segment("update_schedule_ms", [&] { scheduler_.request_update(*this); }); });
}

bool OVTChartWidget::publish_replay_frame(bool force) {
    const bool published = scheduler_.publish_replay_frame(*this, force);
    if (published && scheduler_.replay_frame_outstanding()) {
        outstanding_frame_watchdog_->start();
    }
    return published;
}

void OVTChartWidget::schedule_follow_up_publication() {
    if (follow_up_posted_) {
        return;
    }
    follow_up_posted_ = true;
    QTimer::singleShot(0, this, ui::guarded("chart follow-up publication", [this] {
                           follow_up_posted_ = false;
                           if (scheduler_.publication_batch_active()) {
                               return;  // the batch's own publication carries the dirt
                           }
                           if (scheduler_.follow_up_publication_due()) {
                               scheduler_.clear_follow_up_publication();
                               publish_replay_frame(false);
                           }
                       }));
}

CameraSignature OVTChartWidget::current_camera_signature() const {
    return camera_signature(camera, width(), height(), static_cast<std::uint64_t>(indicator_pane_layout_.revision));
}

PixelRect OVTChartWidget::widget_rect() const noexcept { return PixelRect{0, 0, width(), height()}; }

std::optional<int> OVTChartWidget::current_price_line_row() const {
    if (model.candle_count() == 0 || !appearance) {
        return std::nullopt;
    }
    const bool shown = replay_active_ ? appearance->replay_price_line_visible : appearance->price_line_visible;
    if (!shown) {
        return std::nullopt;
    }
    const auto count = static_cast<std::int64_t>(model.candle_count());
    const std::int64_t index =
        replay_active_ ? std::clamp<std::int64_t>(playback_controller.current_index(), 0, count - 1) : count - 1;
    const CoordinateMapper mapper(camera, viewport_state, &chart_space);
    const auto row = round_half_even(mapper.price_to_screen_y(model.candles()[static_cast<std::size_t>(index)].close));
    if (row < viewport_state.plot_top() || row > viewport_state.plot_bottom()) {
        return std::nullopt;
    }
    return static_cast<int>(row);
}

std::vector<PixelRect> OVTChartWidget::forming_region(DirtyFlag flags, DirtyFlag allowed) const {
    if (settings.developer_mode() || flags == DirtyFlag::NONE || (flags & ~allowed) != DirtyFlag::NONE ||
        !forming_region_is_safe(scheduler_.last_painted_camera_signature(), current_camera_signature(), camera,
                                autoscale_extrema_cache_, last_autoscale_key_, viewport_state.plot_height())) {
        return {};
    }
    const PixelRect widget = widget_rect();
    std::vector<PixelRect> region;
    const auto count = static_cast<std::int64_t>(model.candle_count());
    const CoordinateMapper mapper(camera, viewport_state, &chart_space);
    const PixelRect column = forming_candle_column(
        count, count > 0 ? mapper.logical_to_screen_x(static_cast<double>(count - 1)) : 0.0, camera.candle_spacing,
        viewport_state, widget);
    if (!column.empty()) {
        region.push_back(column);
    }
    const std::optional<int> last_row = scheduler_.last_painted_price_line_row();
    const std::optional<int> current_row = current_price_line_row();
    std::vector<int> rows;
    if (last_row) {
        rows.push_back(*last_row);
    }
    if (current_row && current_row != last_row) {
        rows.push_back(*current_row);
    }
    for (const int row : rows) {
        const PixelRect band = price_line_band(row, viewport_state, widget);
        if (!band.empty()) {
            region.push_back(band);
        }
    }
    return region;
}

std::vector<PixelRect> OVTChartWidget::bounded_region(DirtyFlag flags) {
    constexpr DirtyFlag FORMING_FLAGS = DirtyFlag::FORMING_CANDLE | DirtyFlag::CANDLES | DirtyFlag::REPLAY_STATE;
    std::vector<PixelRect> region = forming_region(flags, FORMING_FLAGS);
    if (!region.empty()) {
        return region;
    }
    if (settings.developer_mode()) {
        return {};
    }
    if (flags == DirtyFlag::CROSSHAIR) {
        return crosshair_region(scheduler_.last_painted_crosshair_signature(), crosshair_signature(crosshair_state),
                                viewport_state, widget_rect());
    }
    return {};
}

std::int64_t OVTChartWidget::request_repaint(const std::vector<PixelRect>& region) {
    if (region.empty()) {
        last_requested_region_ = QRegion(rect());
        QWidget::update();
        return static_cast<std::int64_t>(std::max(0, width())) * std::max(0, height());
    }
    QRegion qt_region;
    for (const PixelRect& rect : region) {
        qt_region += QRect(rect.x, rect.y, rect.width, rect.height);
    }
    last_requested_region_ = qt_region;
    QWidget::update(qt_region);
    std::int64_t area = 0;
    for (const QRect& rect : qt_region) {
        area += static_cast<std::int64_t>(std::max(0, rect.width())) * std::max(0, rect.height());
    }
    return area;
}

void OVTChartWidget::set_draft_levels(std::optional<double> entry, std::optional<double> stop_loss,
                                      std::optional<double> take_profit) {
    if (entry == draft_entry_ && stop_loss == draft_stop_loss_ && take_profit == draft_take_profit_) {
        return;
    }
    draft_entry_ = entry;
    draft_stop_loss_ = stop_loss;
    draft_take_profit_ = take_profit;
    mark_dirty(DirtyFlag::OVERLAY);
    update();
}

// --- metrics and appearance -----------------------------------------------------------------

core::Json OVTChartWidget::cache_metrics() const {
    core::Json metrics = core::Json::object();
    metrics["autoscale_scans"] = autoscale_scans_;
    metrics["projection_rebuilds"] = candle_projection_cache.rebuild_count;
    return metrics;
}

core::Json OVTChartWidget::retained_render_metrics() const {
    core::Json executions = core::Json::object();
    core::Json reuses = core::Json::object();
    for (const RenderLayer layer : PAINT_ORDER) {
        executions[std::string(layer_name(layer))] = pipeline->execution_count(layer);
        reuses[std::string(layer_name(layer))] = pipeline->reuse_count(layer);
    }
    const auto names = [](const std::vector<RenderLayer>& layers) {
        core::Json list = core::Json::array();
        for (const RenderLayer layer : layers) {
            list.push_back(std::string(layer_name(layer)));
        }
        return list;
    };
    core::Json metrics = core::Json::object();
    metrics["executions"] = std::move(executions);
    metrics["reuses"] = std::move(reuses);
    metrics["last_executed"] = names(pipeline->last_executed_layers());
    metrics["last_reused"] = names(pipeline->last_reused_layers());
    metrics["retained_bytes"] = pipeline->retained_output_bytes();
    metrics["requested_region_area"] = scheduler_.last_requested_region_area();
    metrics["requested_region_ratio"] = scheduler_.last_requested_region_ratio();
    return metrics;
}

core::Json OVTChartWidget::appearance_state() const { return appearance->to_dict(); }

bool OVTChartWidget::restore_appearance_state(const core::Json& state) {
    if (!state.is_object()) {
        return false;
    }
    try {
        appearance_manager->set_appearance(ChartAppearance::from_dict(state));
    } catch (const core::TypeError&) {
        return false;
    } catch (const core::ValueError&) {
        return false;
    }
    return true;
}

void OVTChartWidget::closeEvent(QCloseEvent* event) {
    ui::run_guarded("chart close", [&] { release_appearance_subscription(); });
    QWidget::closeEvent(event);
}

void OVTChartWidget::hideEvent(QHideEvent* event) {
    // A hidden widget gets no paint event, so nothing would clear the mark.
    scheduler_.release_outstanding_frame();
    outstanding_frame_watchdog_->stop();
    QWidget::hideEvent(event);
}

}  // namespace tav::ovt_engine
