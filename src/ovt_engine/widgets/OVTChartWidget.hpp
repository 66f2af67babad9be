// ovt_engine/widgets/OVTChartWidget.hpp
//
// The chart widget: a QWidget that paints the replay chart itself with
// QPainter. It owns the engine for its lifetime (camera, chart space,
// viewport controller, model, replay session, render pipeline, profiler) and
// decides when and how much of itself to repaint.
//
// Repaints go through the widget's own `update()`, which hides
// QWidget::update(): QWidget::update() is not virtual, so a call through a
// QWidget pointer would bypass the scheduler and its batch suppression.
// Publishers therefore hold an OVTChartWidget*, never a QWidget*.
//
// No exception leaves a Qt entry point of the widget: the paint handler, the
// timers and the appearance listener each contain and log their failures.
// GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QPointF>
#include <QRegion>
#include <QWidget>

#include "core/CandleSeries.hpp"
#include "core/Json.hpp"
#include "core/ObjectSerial.hpp"
#include "core/UtcTime.hpp"
#include "ovt_engine/adapters/MarketDataSnapshot.hpp"
#include "ovt_engine/appearance/ChartAppearanceManager.hpp"
#include "ovt_engine/interaction/DrawingHitTester.hpp"
#include "ovt_engine/scene/ChartDrawingScene.hpp"
#include "ovt_engine/core/CoordinateMapper.hpp"
#include "ovt_engine/input/CrosshairController.hpp"
#include "ovt_engine/input/PanController.hpp"
#include "ovt_engine/input/ZoomController.hpp"
#include "ovt_engine/renderers/cache/CandleCache.hpp"
#include "ovt_engine/renderers/cache/GeometryCache.hpp"
#include "ovt_engine/renderers/cache/TextCache.hpp"
#include "ovt_engine/core/Camera.hpp"
#include "ovt_engine/core/ChartModel.hpp"
#include "ovt_engine/core/ChartSpace.hpp"
#include "ovt_engine/core/CrosshairState.hpp"
#include "ovt_engine/core/DirtyFlag.hpp"
#include "ovt_engine/core/OVTSettings.hpp"
#include "ovt_engine/core/TimestampProjection.hpp"
#include "ovt_engine/core/Viewport.hpp"
#include "ovt_engine/history/CandleProjectionCache.hpp"
#include "ovt_engine/history/ChartModelHistoricalCandleStore.hpp"
#include "ovt_engine/news_markers/NewsMarker.hpp"
#include "ovt_engine/indicators/IndicatorData.hpp"
#include "ovt_engine/indicators/IndicatorPaneLayout.hpp"
#include "ovt_engine/overlays/TradeOverlays.hpp"
#include "ovt_engine/pipeline/RenderPipeline.hpp"
#include "ovt_engine/playback/ReplaySession.hpp"
#include "ovt_engine/playback/ReplaySpeedParser.hpp"
#include "ovt_engine/profiling/PerformanceProfiler.hpp"
#include "ovt_engine/scene/DrawingItems.hpp"
#include "ovt_engine/scheduling/RepaintScheduler.hpp"
#include "ovt_engine/scheduling/repaint_regions.hpp"
#include "ovt_engine/viewport/ViewportController.hpp"
#include "ovt_engine/widgets/ChartCompatibilityStubs.hpp"
#include "ovt_engine/widgets/ReplayCommandDelegate.hpp"
#include "storage/TimeValue.hpp"

class QMouseEvent;
class QPushButton;
class QSinglePointEvent;
class QTimer;

namespace tav::ovt_engine {

class AppearanceSettingsStore;

inline constexpr double TIMEFRAME_RESTORE_DEFAULT_CURSOR_RATIO = 0.72;
inline constexpr double TIMEFRAME_RESTORE_MIN_CURSOR_RATIO = 0.68;
inline constexpr double TIMEFRAME_RESTORE_MAX_CURSOR_RATIO = 0.84;

//! The workspace's hooks into chart input; each answers true when it consumed the event.
//! An empty member is skipped. The button name is "right" for the right button and
//! "left" for every other one. Until the trading workspace binds its own, the record
//! stays empty and the chart keeps only the input it owns.
struct ChartCallbacks {
    std::function<bool(double x, double price)> click_callback;
    std::function<bool(double x, double price)> move_callback;
    std::function<bool(double x, double price, std::string_view button)> press_callback;
    std::function<bool()> release_callback;
    std::function<bool(double x, double price)> right_click_callback;
    std::function<bool(double x, double price, std::string_view button)> double_click_callback;
    std::function<bool(int key)> key_callback;
    std::function<void()> price_scale_drag_callback;
    //! Told on every follow-control synchronisation: false while a replay is active and
    //! the view is detached from it, true otherwise.
    std::function<void(bool following)> follow_state_callback;
};

//! The two visible ranges of `viewRange`: logical x and prices.
struct ChartViewRange {
    std::pair<double, double> x;
    std::pair<double, double> y;
};

class OVTChartWidget : public QWidget, private RepaintPort {
public:
    //! The application probes charts for this marker before taking engine code paths.
    static constexpr bool is_ovt_engine = true;

    //! `appearance_manager` (not owned) must outlive the widget; without one the widget
    //! keeps its own on the default settings store. With `auto_load` the widget loads the
    //! default market data (synthetic candles when there is none).
    explicit OVTChartWidget(QWidget* parent = nullptr, bool auto_load = true, ChartCallbacks callbacks = {},
                            ChartAppearanceManager* appearance_manager = nullptr,
                            std::optional<PipelineOptions> pipeline_options = std::nullopt);
    ~OVTChartWidget() override;
    OVTChartWidget(const OVTChartWidget&) = delete;
    OVTChartWidget& operator=(const OVTChartWidget&) = delete;

    // --- repaint scheduling -------------------------------------------------------------
    //! The chart's repaint request (hides QWidget::update on purpose).
    void update();
    void mark_dirty(DirtyFlag flags) noexcept { scheduler_.mark_dirty(flags); }
    void invalidate_drawing_preview() noexcept { scheduler_.mark_dirty(DirtyFlag::DRAWING_PREVIEW); }
    void begin_publication_batch() noexcept { scheduler_.begin_publication_batch(); }
    void end_publication_batch() { scheduler_.end_publication_batch(); }
    bool publish_replay_frame(bool force = false);
    [[nodiscard]] PublicationMetrics publication_metrics() const noexcept { return scheduler_.publication_metrics(); }
    void reset_publication_metrics() noexcept { scheduler_.reset_publication_metrics(); }
    [[nodiscard]] const RepaintScheduler& scheduler() const noexcept { return scheduler_; }

    // --- data publication -------------------------------------------------------------
    // Whole-series operations end with the dataset reset (camera at the end of the data,
    // policy BROWSING, replay session inactive) and a frame request; they mark no flag.
    //! `generate_synthetic_ohlc(count)` as "SYNTH" M1 "synthetic".
    void load_synthetic_candles(std::int64_t count);
    void load_market_snapshot(const MarketDataSnapshot& snapshot);
    //! The table through MarketDataAdapter::from_dataframe; its errors leave the chart as it was.
    void load_dataset(const core::CandleSeries& dataframe, std::string symbol = "UNKNOWN",
                      std::string timeframe = "M1", std::string source = "simulator",
                      std::string dataset_type = "candle");
    //! The replay's whole series; absent or empty identity texts keep the model's.
    //! `current_bar` is not used: the cursor arrives with the replay state.
    void replace_replay_candles(std::span<const Candle> candles, std::int64_t current_bar,
                                std::optional<std::string> symbol = std::nullopt,
                                std::optional<std::string> timeframe = std::nullopt,
                                std::optional<std::string> source = std::nullopt);
    //! As above, taking the list itself (one that reads a shared candle table in place
    //! keeps reading it).
    void replace_replay_candles(CandleList candles, std::int64_t current_bar,
                                std::optional<std::string> symbol = std::nullopt,
                                std::optional<std::string> timeframe = std::nullopt,
                                std::optional<std::string> source = std::nullopt);
    //! As above; the times are made canonical first, and a time that cannot be read
    //! (storage::CanonicalTimestampError) leaves the chart as it was.
    void replace_replay_candles(std::span<const RawCandle> candles, std::int64_t current_bar,
                                std::optional<std::string> symbol = std::nullopt,
                                std::optional<std::string> timeframe = std::nullopt,
                                std::optional<std::string> source = std::nullopt);
    void clear_candles();
    //! The library's best dataset for the symbol and timeframe; on any failure 1000
    //! synthetic candles and false.
    bool load_default_market_data(std::string_view symbol = "EURUSD", std::string_view timeframe = "M1");

    // Candle operations. The publishing ones request a frame; the replay ones never do
    // (the replay publishes once per batch) and count "replay_model_mutations".
    void append_candle(const Candle& candle);
    void append_candle(const RawCandle& candle);
    //! core::IndexError "Cannot update latest candle on an empty ChartModel." when empty.
    void update_latest_candle(const Candle& candle);
    void update_latest_candle(const RawCandle& candle);
    void append_replay_candle(const Candle& candle);
    void append_replay_candle(const RawCandle& candle);
    void update_latest_replay_candle(const Candle& candle);
    void update_latest_replay_candle(const RawCandle& candle);
    [[nodiscard]] std::optional<Candle> latest_candle() const noexcept { return model.latest_candle(); }
    [[nodiscard]] std::size_t candle_count() const noexcept { return model.candle_count(); }

    //! An empty symbol keeps the current one.
    void set_price_symbol(std::string_view symbol);
    //! Truncated and limited to 0..12; core::ValueError for a value that is not a finite number.
    void set_price_precision(double precision);
    void set_mode(std::string_view mode) { simulator_mode = std::string(mode); }
    //! An empty or unknown zone name gives "UTC".
    void set_replay_timezone(std::string_view name);
    //! Fits the price window to the visible candles now (after a timeframe change).
    void autoscale_visible_prices_now();
    //! How many pixels at the plot's right a window floating over the chart hides (0: none).
    //! A following replay keeps its newest candle left of them.
    void set_covered_plot_right(int pixels);
    [[nodiscard]] int covered_plot_right() const noexcept { return covered_plot_right_; }
    //! The windows floating over the chart, in widget pixels: the Return to
    //! Replay button and the indicator panes' labels keep out from under them.
    void set_covering_windows(std::vector<QRect> rects);
    [[nodiscard]] const std::vector<QRect>& covering_windows() const noexcept { return covering_windows_; }

    // Upkeep other chart operations call.
    //! Keeps the logical domain reaching the last candle, a plot width right of the view's
    //! left edge and the safety margin right of the cursor; skipped while nothing moved.
    void ensure_replay_chart_space(std::optional<std::int64_t> cursor = std::nullopt);
    //! After every camera move: copies the view into the chart space and keeps the future
    //! editing region.
    void sync_chart_space_from_camera();
    //! Brings the candle geometry up to date for the current camera (also after a drag).
    void ensure_candle_cache();
    void update_autoscale_extrema_after_mutation(const std::optional<Candle>& previous,
                                                 const std::optional<Candle>& current, bool appended);
    [[nodiscard]] const std::optional<AutoscaleKey>& last_autoscale_key() const noexcept { return last_autoscale_key_; }
    [[nodiscard]] const std::optional<AutoscaleExtrema>& autoscale_extrema_cache() const noexcept {
        return autoscale_extrema_cache_;
    }

    // --- metrics and appearance ---------------------------------------------------------
    //! Counters of the caches the widget owns so far ("autoscale_scans").
    [[nodiscard]] core::Json cache_metrics() const;
    [[nodiscard]] core::Json retained_render_metrics() const;
    [[nodiscard]] core::Json appearance_state() const;
    //! False for a state that is not an object or that the appearance reader rejects.
    bool restore_appearance_state(const core::Json& state);

    // --- frame bookkeeping, read by tests and the developer overlay ---------------------
    [[nodiscard]] std::int64_t frame_preparation_count() const noexcept { return frame_preparations_; }
    [[nodiscard]] DirtyFlag last_frame_flags() const noexcept { return last_frame_flags_; }
    //! The region the last repaint request asked Qt to repaint (the whole widget when unbounded).
    [[nodiscard]] const QRegion& last_requested_region() const noexcept { return last_requested_region_; }
    [[nodiscard]] const std::optional<std::string>& last_render_failure() const noexcept {
        return last_render_exception_;
    }
    [[nodiscard]] std::size_t reported_render_failure_count() const noexcept {
        return reported_render_failures_.size();
    }
    //! The current-price line row, when the line is on screen.
    [[nodiscard]] std::optional<int> current_price_line_row() const;
    [[nodiscard]] CameraSignature current_camera_signature() const override;

    // --- overlay presence the layer map reads (their publication arrives later) ---------
    void set_draft_levels(std::optional<double> entry, std::optional<double> stop_loss,
                          std::optional<double> take_profit);
    //! Replay activity alone, mirrored into the replay session (`set_replay_state` writes it too).
    void set_replay_active(bool active) noexcept {
        replay_active_ = active;
        playback_controller.replay_active = active;
    }

    // --- overlay publication -------------------------------------------------------------
    // Each setter returns at once when the value equals the stored one (no flag, no
    // repaint), so publishers may republish unchanged state after every replay step.
    //! The indicator records in publication order; null is empty. Raises FULL when the
    //! sub-pane split moved, CANDLES with INDICATORS when the price-pane composition
    //! changed, INDICATORS otherwise. Sub-pane indicator ids must be unique and non-empty.
    void set_indicator_data(IndicatorDataList data);
    void set_indicator_data(std::vector<IndicatorData> data);
    [[nodiscard]] const IndicatorDataList& indicator_data() const noexcept { return indicator_data_; }
    [[nodiscard]] const IndicatorPaneLayout& indicator_pane_layout() const noexcept { return indicator_pane_layout_; }
    //! The layout's persisted form, or an empty object while `remember_panel_heights` is off.
    [[nodiscard]] core::Json indicator_pane_layout_state() const;
    //! False without effect while `remember_panel_heights` is off or when the layout rejects
    //! the state; heights of indicators not yet published wait until they are.
    bool restore_indicator_pane_layout(const core::Json& state);
    //! Stored as given: a single record and a tuple holding it are different values.
    void set_session_overlay_data(SessionOverlayValue session);
    [[nodiscard]] const SessionOverlayValue& session_overlay_data() const noexcept { return session_overlay_; }
    void set_trade_overlays(std::vector<TradeOverlay> overlays);
    [[nodiscard]] const std::vector<TradeOverlay>& trade_overlays() const noexcept { return trade_overlays_; }
    void set_pending_order_overlays(std::vector<PendingOrderOverlayRecord> overlays);
    [[nodiscard]] const std::vector<PendingOrderOverlayRecord>& pending_order_overlays() const noexcept {
        return pending_order_overlays_;
    }
    void set_draft_entry(std::optional<double> price);
    void clear_draft_entry();
    void set_draft_stop_loss(std::optional<double> price);
    void clear_draft_stop_loss() { set_draft_stop_loss(std::nullopt); }
    void set_draft_take_profit(std::optional<double> price);
    void clear_draft_take_profit() { set_draft_take_profit(std::nullopt); }
    [[nodiscard]] std::optional<double> draft_entry() const noexcept { return draft_entry_; }
    [[nodiscard]] std::optional<double> draft_stop_loss() const noexcept { return draft_stop_loss_; }
    [[nodiscard]] std::optional<double> draft_take_profit() const noexcept { return draft_take_profit_; }
    //! A draft never moves the chart's view.
    void frame_draft_order(std::span<const double> /*prices*/) noexcept {}
    //! Keeps the editing space right of the content while a drawing anchor is dragged; x is not used.
    void ensure_chart_space_for_x(double x);
    //! Kept for callers written for another chart kind; changes nothing.
    void set_time_data(std::span<const core::UtcTime> /*timestamps*/, std::int64_t /*visible_start*/ = 0,
                       std::int64_t /*visible_end*/ = 0) noexcept {}
    //! The sub-pane rectangles of the current plot geometry (cached on layout revision and plot).
    [[nodiscard]] const std::vector<IndicatorPaneRect>& indicator_pane_rects();

    // --- view geometry ------------------------------------------------------------------
    //! A mapper over the camera, the viewport, the chart space and the synchronised
    //! timestamp projection; built per use, never kept.
    [[nodiscard]] CoordinateMapper coordinate_mapper();
    //! Gives the projection over the model's candle times the model's timeframe.
    void synchronize_timestamp_projection();
    [[nodiscard]] const TimestampProjection& timestamp_projection() const noexcept { return timestamp_projection_; }
    //! The price under the point's y (its x plays no part).
    [[nodiscard]] double price_at_widget_point(QPointF point);
    //! The time at a logical x, extrapolated beyond the candles; nothing for an empty model.
    [[nodiscard]] std::optional<core::UtcTime> logical_to_drawing_time(double logical);
    //! A time's logical x; a plain number passes through (errors as the projection's).
    [[nodiscard]] double drawing_time_to_logical(const storage::TimeValue& value);
    [[nodiscard]] std::int64_t drawing_time_domain_size() const noexcept {
        return static_cast<std::int64_t>(model.candle_count());
    }
    //! Spacing = plot width over the visible span (not the wheel's 2 .. 80 px); true when it changed.
    bool sync_candle_spacing_to_viewport_width();
    //! Viewport size from the widget; true when width, height or the pane reservation changed.
    bool sync_viewport_geometry();
    void position_return_to_replay_control();
    //! Shows the button exactly while an active replay is detached and tells the follow state.
    void sync_replay_follow_control();
    //! The button's action; answers whether the camera moved.
    bool return_to_replay();
    //! Control was held at the last press (drawing selection adds to the selection then).
    [[nodiscard]] bool drawing_multi_select_modifier() const noexcept { return drawing_multi_select_; }

    // --- drawing scene binding ------------------------------------------------------------
    //! Binds the chart to the application's drawing scene (referenced, not owned); binding
    //! again replaces the subscription. The subscription ends with the widget.
    void bind_drawing_scene(const std::shared_ptr<ChartDrawingScene>& scene);
    [[nodiscard]] bool has_drawing_scene() const noexcept { return !drawing_scene_.expired(); }
    //! The region of one drawing under a chart point (logical x, price), or nothing.
    [[nodiscard]] std::optional<std::string> hit_test_drawing(const ChartDrawingItem& item, double x, double y);
    [[nodiscard]] VisibilityResult drawing_visibility_for(const ChartDrawingItem& item);
    //! A new tester for the current view, built per query; validates the camera first.
    [[nodiscard]] DrawingHitTestManager drawing_hit_tester();
    //! The scene's snapshot with the unsupported items after it; "unbound" before any binding.
    [[nodiscard]] DrawingItemsSnapshotPtr drawing_snapshot();
    //! Keeps room in the chart space for the bound scene's visible drawings.
    void reserve_drawing_chart_space();
    void maintain_future_editing_region();
    [[nodiscard]] double future_editing_margin() const noexcept;
    [[nodiscard]] double drawing_required_start() const noexcept { return drawing_required_start_; }
    [[nodiscard]] double drawing_content_end() const noexcept { return drawing_content_end_; }
    //! The crosshair's time label from its logical index, in the replay time zone.
    void update_crosshair_time_label();
    //! A view change moved the content under a visible crosshair: move it to the pointer again.
    void remap_visible_crosshair_after_view_change();

    // --- plot-widget compatibility --------------------------------------------------------
    [[nodiscard]] ChartViewRange viewRange() const noexcept {
        return {{camera.visible_start, camera.visible_end}, {camera.price_min, camera.price_max}};
    }
    //! The visible logical range; the policy stays.
    void setXRange(double start, double end, double padding = 0.0);
    //! A manual price window.
    void setYRange(double bottom, double top, double padding = 0.0);
    //! Previews go to the preview layer, anything else is painted after the scene's drawings;
    //! a second registration of the same object changes nothing.
    void addItem(const ChartDrawingItemPtr& item);
    //! An item that was never added is ignored.
    void removeItem(const ChartDrawingItemPtr& item);
    void clear();
    [[nodiscard]] ViewBoxStub& getViewBox() noexcept { return view_box_stub_; }
    [[nodiscard]] AxisStub& getAxis(std::string_view /*name*/ = {}) noexcept { return axis_stub_; }
    void showAxis(std::string_view /*name*/, bool /*shown*/ = true) noexcept {}
    void setMenuEnabled(bool /*enabled*/ = true) noexcept {}
    [[nodiscard]] const std::vector<ChartDrawingItemPtr>& preview_items() const noexcept { return preview_items_; }
    [[nodiscard]] const std::vector<ChartDrawingItemPtr>& unsupported_items() const noexcept {
        return unsupported_items_;
    }

    // --- playback commands ----------------------------------------------------------------
    //! Binds (or, with nothing, unbinds) the delegate; stops the chart's own clock.
    void bind_replay_command_delegate(std::optional<ReplayCommandDelegate> delegate);
    [[nodiscard]] bool has_replay_command_delegate() const noexcept { return replay_command_delegate_.has_value(); }
    void play();
    void pause();
    void stop_playback();
    void restart_playback();
    void toggle_playback();
    void next_candle();
    void previous_candle();
    //! Locally: core::ValueError "Unsupported playback speed: {speed}" for an unsupported speed.
    void set_playback_speed(int speed);
    //! Local only (ignored with a delegate bound): stops the clock, opens the replay window
    //! (to the last candle when `end_index` is absent) and places the replay camera.
    void set_replay_start(std::int64_t index, std::optional<std::int64_t> end_index = std::nullopt);
    //! As above from the first candle at or after the time; answers the replay start (with a
    //! delegate bound the current one, unchanged).
    std::int64_t set_replay_start_time(core::UtcTime timestamp, std::optional<std::int64_t> end_index = std::nullopt);
    //! Local only: moves the cursor; the clock stops when the replay completed.
    void seek_playback(std::int64_t index);

    // --- replay state -----------------------------------------------------------------------
    //! The replay engine's cursor. `current_bar` is one-based (bar 1 is candle index 0);
    //! `total_bars` defaults to the model's candle count, and a count <= 0 changes nothing.
    //! `speed` is read by the bound speed parser (MAX gives 1000); an unreadable speed
    //! throws its core::ValueError before anything changes. Stops the chart's own clock.
    void set_replay_state(std::int64_t current_bar, std::optional<std::int64_t> total_bars = std::nullopt,
                          bool replay_active = true, bool playing = false,
                          std::optional<ChartReplaySpeed> speed = std::nullopt, bool follow = false,
                          bool initialize_view = false);
    //! The older entry: `set_replay_state` with `follow` equal to `playing`.
    void set_replay_visual_state(std::int64_t current_bar, std::optional<std::int64_t> total_bars = std::nullopt,
                                 bool replay_active = true, bool playing = false);
    //! Puts the cursor on a candle index (clamped) and activates the replay.
    void set_visible_history_end(std::int64_t history_end);
    //! The replay engine's speed vocabulary (not owned; must outlive the binding). Without
    //! one the chart knows only its own speeds: a number among `ReplaySession`'s supported
    //! speeds, nothing else.
    void bind_replay_speed_parser(const ReplaySpeedParser* parser) noexcept { replay_speed_parser_ = parser; }
    [[nodiscard]] const ReplaySpeedParser* replay_speed_parser() const noexcept { return replay_speed_parser_; }

    // --- replay viewport record and workspace state ---------------------------------------------
    //! The current view as a version-1 replay viewport record (times null without candles).
    [[nodiscard]] core::Json capture_replay_viewport_state();
    //! Keeps a copy of `state` (a fresh capture when it is absent or empty) under the
    //! timeframe, only when it is a view the user shaped (`manual_view` or
    //! `user_modified_horizontal_view`); otherwise any earlier entry stays.
    void remember_replay_viewport(std::string_view timeframe, const std::optional<core::Json>& state = std::nullopt);
    [[nodiscard]] std::optional<core::Json> remembered_replay_viewport(std::string_view timeframe) const;
    //! Puts a record back onto the camera; false (camera untouched) without candles, without
    //! both window times, or for a record whose entries cannot be read or whose price view
    //! could not be painted. The record's version is not examined.
    bool restore_replay_viewport_state(const std::optional<core::Json>& state, bool anchor_to_current_replay = false);
    [[nodiscard]] core::Json replay_viewport_diagnostics() const;
    [[nodiscard]] const std::map<std::string, core::Json>& replay_viewport_memory() const noexcept {
        return replay_viewport_memory_;
    }
    //! The chart's part of a saved simulation: the two visible ranges, the viewport record,
    //! a copy of the viewport memory and the appearance.
    [[nodiscard]] core::Json save_workspace();
    //! Takes back a saved document: the appearance, the memory, then the view from the
    //! record, else from the two saved ranges. A chart not on screen yet puts the record
    //! back once more when it is shown, at the size its window lays it out with.
    void restore_workspace(const core::Json& state);

    // --- news markers ---------------------------------------------------------------------
    //! Replaces the markers; a list equal to the current one, element by element, changes
    //! nothing. Otherwise marks NEWS and asks for a repaint.
    void set_news_markers(NewsMarkerList markers = {});
    [[nodiscard]] const NewsMarkerList& news_markers() const noexcept { return news_markers_; }
    //! The plain text of the news tooltip on show; nothing while the chart shows none.
    [[nodiscard]] const std::optional<std::string>& shown_news_tooltip() const noexcept { return news_tooltip_; }

    // --- developer diagnostics ------------------------------------------------------------
    //! Flips developer mode and gives the new value; turning it on clears the profiler.
    bool toggle_developer_mode();
    //! Starts the 16 ms stress pan, or stops it when it runs.
    void toggle_stress();
    [[nodiscard]] int stress_direction() const noexcept { return stress_direction_; }
    //! One stress step: the pan moves on 140 px in the stress direction and turns back
    //! once the offset passes 280 px.
    void stress_tick();
    //! Named cameras the camera trace compares with the widget's own.
    using CameraReference = std::pair<std::string_view, const Camera*>;
    void trace_camera(std::string_view label, std::initializer_list<CameraReference> references = {}) const;
    void trace_playback_state(std::string_view label) const;
    void trace_render_plan(std::string_view label, const FrameContext& context) const;

    // The engine, owned by the widget.
    Camera camera;
    ChartSpace chart_space;
    std::unique_ptr<ViewportController> viewport_controller;
    Viewport viewport_state;
    ChartModel model;
    CrosshairState crosshair_state;
    PerformanceProfiler profiler;
    OVTSettings settings;
    ChartAppearanceManager* appearance_manager = nullptr;
    AppearancePtr appearance;
    std::unique_ptr<RenderPipeline> pipeline;
    ReplaySession playback_controller;
    QTimer* playback_timer = nullptr;
    QTimer* stress_timer = nullptr;
    std::int64_t price_revision = 0;
    std::int64_t dataset_size = 0;
    double future_editing_margin_ratio = 0.22;
    double future_editing_margin_min = 18.0;
    double future_editing_margin_max = 120.0;
    double right_mouse_drag_threshold = 6.0;
    QPushButton* return_to_replay_button = nullptr;
    CrosshairController crosshair_controller{crosshair_state};
    std::unique_ptr<PanController> pan_controller;
    std::unique_ptr<ZoomController> zoom_controller;
    CandleCache candle_cache;
    GeometryCache grid_cache;
    TextCache text_cache;
    std::string simulator_mode;
    //! The camera already moved for the newest appended candle; the next replay-state
    //! publication consumes it instead of moving once more.
    bool replay_append_scroll_pending = false;
    //! The historical candle layer's chunks and its view of the model; handed to every frame.
    CandleProjectionCache candle_projection_cache;
    ChartModelHistoricalCandleStore historical_candle_store{model};

    [[nodiscard]] ViewBoxStub& view_box_stub() noexcept { return view_box_stub_; }
    [[nodiscard]] AxisStub& axis_stub() noexcept { return axis_stub_; }
    [[nodiscard]] const ChartCallbacks& callbacks() const noexcept { return callbacks_; }
    [[nodiscard]] const DrawingItemsSnapshotPtr& drawing_items() const noexcept { return drawing_items_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // RepaintPort
    [[nodiscard]] bool is_widget_visible() const override { return isVisible(); }
    [[nodiscard]] std::vector<PixelRect> bounded_region(DirtyFlag flags) override;
    std::int64_t request_repaint(const std::vector<PixelRect>& region) override;
    //! The pixels a forming-candle change can touch when `flags` hold nothing else and the price
    //! mapping stays on screen: the last candle's column and the bands of the last painted and
    //! the current price line rows. Empty when that does not hold.
    [[nodiscard]] std::vector<PixelRect> forming_region(DirtyFlag flags, DirtyFlag allowed) const;

    void appearance_changed(const AppearancePtr& next);
    void release_appearance_subscription() noexcept;
    //! Layout synced to the visible sub-pane ids and the workspace height, the reservation
    //! copied into the viewport; true when either changed.
    bool sync_indicator_pane_layout();
    //! Drops every cache that depends on the price-plot / sub-pane split.
    void invalidate_indicator_pane_geometry() noexcept;
    void handle_divider_drag(double y);
    void paint_frame();
    void render_guarded(const FrameContext& context, DirtyFlag flags);
    //! Camera clamp, price autoscale, vertical follow, candle cache upkeep.
    void prepare_frame();
    void autoscale_visible_prices();
    bool follow_latest_price_safety();
    void reset_for_dataset();
    void after_candle_model_mutation(bool appended, bool publish, const std::optional<Candle>& previous);
    void scroll_replay_camera_for_appended_candle();
    template <class C>
    void update_latest(const C& candle, bool replay);
    void invalidate_price_axis_text() noexcept;
    void invalidate_time_axis_text() noexcept;
    void invalidate_text_caches() noexcept;
    void sync_chart_space() noexcept;
    void schedule_follow_up_publication();
    [[nodiscard]] PixelRect widget_rect() const noexcept;

    // Input (the handlers' bodies; the Qt entry points contain their failures).
    void handle_press(QMouseEvent* event);
    void handle_move(QMouseEvent* event);
    void handle_release(QMouseEvent* event);
    void handle_double_click(QMouseEvent* event);
    void handle_wheel(QWheelEvent* event);
    void handle_key(QKeyEvent* event);
    void handle_resize();
    //! The saved view a restore left for the first show, put back at the shown size.
    void apply_pending_workspace_view();
    //! Hands the covered pixels to the viewport as a share of the plot; re-follows when it changed.
    void apply_covered_plot_right();
    [[nodiscard]] static QPointF event_xy(const QSinglePointEvent* event) noexcept;
    [[nodiscard]] std::optional<int> indicator_divider_at(double x, double y) const noexcept;
    [[nodiscard]] bool in_indicator_workspace(double y) const noexcept;
    [[nodiscard]] bool in_price_axis_band(double x, double y) const noexcept;
    void sync_viewport_size() noexcept;
    //! The news tooltip for a pointer at (x, y) in widget pixels.
    void update_news_marker_tooltip(double x, double y, const CoordinateMapper& mapper);
    void hide_news_marker_tooltip();
    void preserve_price_top_after_height_resize(double old_top);
    void invalidate_view_after_camera_change() noexcept;
    [[nodiscard]] std::optional<std::int64_t> replay_cursor_if_active() const noexcept;
    [[nodiscard]] DrawingItemsSnapshotPtr frame_drawing_items();

    // Replay camera steps and the chart's own clock.
    void advance_camera_to_playback_index(std::optional<bool> replay_playing = std::nullopt,
                                          std::optional<std::int64_t> previous_index = std::nullopt);
    void initialize_camera_for_replay();
    void browse_bars(double delta);
    void browse_to_beginning();
    void enter_replay_from_browsing();
    void playback_tick();
    void start_playback_clock();
    [[nodiscard]] int replay_speed_multiplier(const ChartReplaySpeed& speed) const;

    std::unique_ptr<AppearanceSettingsStore> own_settings_store_;
    std::unique_ptr<ChartAppearanceManager> own_appearance_manager_;
    AppearanceUnsubscribe appearance_unsubscribe_;
    ChartCallbacks callbacks_;
    ViewBoxStub view_box_stub_;
    AxisStub axis_stub_;
    DrawingItemsSnapshotPtr drawing_items_;
    std::weak_ptr<ChartDrawingScene> drawing_scene_;
    ChartDrawingScene::Unsubscribe drawing_scene_unsubscribe_;
    void on_drawing_scene_changed();
    void release_drawing_scene_subscription() noexcept;
    std::vector<ChartDrawingItemPtr> preview_items_;
    std::vector<ChartDrawingItemPtr> unsupported_items_;
    //! The scene's drawings followed by the registered items, rebuilt when either changes.
    DrawingItemsSnapshotPtr combined_drawing_items_;
    DrawingItemsSnapshotPtr combined_from_;
    bool combined_stale_ = true;
    //! Reads the model's candle times in place; `projection_timeframe_` is the
    //! timeframe its one-candle interval was taken from.
    TimestampProjection timestamp_projection_;
    std::optional<std::string> projection_timeframe_;
    // Input state.
    int covered_plot_right_ = 0;
    std::vector<QRect> covering_windows_;
    bool right_mouse_pending_ = false;
    bool right_mouse_pan_started_ = false;
    std::optional<QPointF> right_mouse_press_pos_;
    bool drawing_multi_select_ = false;
    bool indicator_divider_hovered_ = false;
    std::optional<ReplayCommandDelegate> replay_command_delegate_;
    const ReplaySpeedParser* replay_speed_parser_ = nullptr;
    std::map<std::string, core::Json> replay_viewport_memory_;
    //! A saved view restored while the chart was not shown, put back at its first show.
    std::optional<core::Json> pending_workspace_view_;
    double last_playback_tick_ = 0.0;
    std::optional<double> draft_entry_;
    std::optional<double> draft_stop_loss_;
    std::optional<double> draft_take_profit_;
    bool replay_active_ = false;
    IndicatorDataList indicator_data_;
    IndicatorPaneLayout indicator_pane_layout_;
    std::vector<IndicatorPaneRect> indicator_pane_rect_cache_;
    //! (layout revision, plot left, plot top, plot width) of the cached rectangles.
    std::optional<std::array<double, 4>> indicator_pane_rect_signature_;
    SessionOverlayValue session_overlay_;
    std::vector<TradeOverlay> trade_overlays_;
    std::vector<PendingOrderOverlayRecord> pending_order_overlays_;
    std::optional<AutoscaleKey> last_autoscale_key_;
    std::optional<AutoscaleExtrema> autoscale_extrema_cache_;
    std::int64_t autoscale_scans_ = 0;
    //! (index, low, high, close) of the candle the vertical follow examined last.
    std::optional<std::array<double, 4>> vertical_follow_signature_;
    //! Inputs of the last replay chart-space upkeep.
    std::optional<std::array<double, 12>> replay_chart_space_signature_;
    double drawing_required_start_ = 0.0;
    double drawing_content_end_ = 1.0;
    bool trace_render_state_ = false;
    NewsMarkerList news_markers_;
    std::optional<std::string> news_tooltip_;
    int stress_direction_ = 1;
    double stress_pan_x_ = 0.0;
    bool trace_camera_on_ = false;
    bool trace_playback_on_ = false;
    bool trace_render_range_on_ = false;
    //! The identity the camera trace reports for the widget's camera.
    core::ObjectSerial camera_serial_;

    RepaintScheduler scheduler_;
    QTimer* outstanding_frame_watchdog_ = nullptr;
    bool follow_up_posted_ = false;
    std::int64_t frame_preparations_ = 0;
    DirtyFlag last_frame_flags_ = DirtyFlag::NONE;
    QRegion last_requested_region_;
    //! The frame's damage handed to the pipeline through the context (see FrameContext).
    std::vector<QRect> frame_damage_;
    std::set<std::string> reported_render_failures_;
    std::optional<std::string> last_render_exception_;
};

}  // namespace tav::ovt_engine
