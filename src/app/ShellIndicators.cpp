// app/ShellIndicators.cpp
#include "app/ShellIndicators.hpp"

#include <QMenu>

#include "app/ShellReplayRuntime.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "core/Log.hpp"
#include "indicator_engine_v2/IndicatorV2Persistence.hpp"
#include "indicator_engine_v2/SessionV2Indicator.hpp"
#include "indicator_engine_v2/ui/WorkspaceIndicatorMenu.hpp"
#include "indicators/IndicatorFavoriteManager.hpp"

namespace tav::app {
namespace {

auto shell_indicators_logger() { return core::get_logger("tavrello.indicators"); }

indicator_engine_v2::IndicatorRegistry session_registry() {
    indicator_engine_v2::IndicatorRegistry registry;
    (void)indicator_engine_v2::register_session_v2(registry);
    return registry;
}

}  // namespace

void OVTIndicatorChartTarget::set_indicator_data(ovt_engine::IndicatorDataList data) {
    shown_ = data && !data->empty() ? data : nullptr;
    if (chart_) {
        chart_->set_indicator_data(std::move(data));
    }
}

bool OVTIndicatorChartTarget::chart_lost_indicators() const {
    return chart_ && shown_ && !chart_->indicator_data();
}

// --- the host -------------------------------------------------------------------------------

void ShellIndicatorHost::set_chart(ovt_engine::OVTChartWidget* chart) {
    if (chart != nullptr && chart != chart_.data()) {
        ++chart_serial_;
    }
    if (chart != chart_.data()) {
        tick_candles_.reset();
    }
    chart_ = chart;
}

std::optional<std::uint64_t> ShellIndicatorHost::chart_identity() const {
    return chart_ ? std::optional<std::uint64_t>(chart_serial_) : std::nullopt;
}

bool ShellIndicatorHost::set_session_overlay_data(const std::vector<indicator_engine_v2::SessionOverlayData>& overlays) {
    if (!chart_) {
        return false;
    }
    std::vector<ovt_engine::SessionOverlayData> records;
    records.reserve(overlays.size());
    for (const auto& overlay : overlays) {
        ovt_engine::SessionOverlayData record;
        record.name = overlay.name;
        record.color = overlay.color;
        record.alpha = overlay.alpha;
        record.ranges.assign(overlay.ranges.begin(), overlay.ranges.end());
        record.background_visible = overlay.background_visible;
        record.border_visible = overlay.border_visible;
        record.label_visible = overlay.label_visible;
        records.push_back(std::move(record));
    }
    if (records.empty()) {
        chart_->set_session_overlay_data(std::monostate{});
    } else {
        chart_->set_session_overlay_data(std::move(records));
    }
    return true;
}

void ShellIndicatorHost::repaint_chart() {
    if (chart_) {
        chart_->update();
    }
}

std::shared_ptr<const core::CandleSeries> ShellIndicatorHost::active_df() const {
    if (runtime_->tick_replay_running()) {
        // Tick replay keeps the chart model current tick by tick; the indicators read its mirror.
        if (!chart_) {
            return runtime_->tick_replay->state().active_df;
        }
        const ovt_engine::ChartModel& model = chart_->model;
        if (!tick_candles_ || tick_candles_chart_ != chart_serial_ ||
            tick_candles_replacement_ != model.replacement_revision()) {
            tick_candles_ = std::make_unique<replay::ChartModelCandleSource>(model);
            tick_candles_chart_ = chart_serial_;
            tick_candles_replacement_ = model.replacement_revision();
        }
        return tick_candles_->to_dataframe();
    }
    tick_candles_.reset();
    return runtime_->shown_candles();
}

std::int64_t ShellIndicatorHost::current_bar() const { return runtime_->replay_manager->current_bar(); }

std::optional<std::string> ShellIndicatorHost::current_timeframe() const { return runtime_->current_timeframe(); }

std::optional<std::int64_t> ShellIndicatorHost::chart_replay_cursor() const {
    if (!chart_) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(chart_->candle_count());
}

std::optional<core::UtcTime> ShellIndicatorHost::candle_cursor_time() const {
    if (runtime_->tick_replay_running()) {
        return runtime_->tick_replay->tick_replay_current_time();
    }
    return runtime_->candle_step->authoritative_cursor_timestamp();
}

std::optional<core::UtcTime> ShellIndicatorHost::configured_start() const {
    if (ShellTradingWorkspace* trading = runtime_->trading()) {
        return trading->replay_view().session_reference_time();
    }
    return std::nullopt;
}

void ShellIndicatorHost::show_status_message(std::string_view text) {
    if (auto* window = dynamic_cast<replay::ReplayWorkspaceWindowPort*>(window_.data())) {
        window->show_status_message(text);
    }
}

// --- the bundle -----------------------------------------------------------------------------------

ShellIndicators::ShellIndicators(ShellReplayRuntime& runtime, const std::filesystem::path& config_folder)
    : runtime_(&runtime),
      favorites_path_(indicators::indicator_favorites_path(config_folder)),
      host_(runtime),
      indicator_manager_(indicators::indicator_config_path(config_folder), false),
      session_manager_(session_registry(),
                       indicator_engine_v2::IndicatorV2Persistence(
                           config_folder / indicator_engine_v2::IndicatorV2Persistence::FILE_NAME)),
      session_presets_(session_manager_),
      glue_(host_, indicator_manager_, session_indicator_, session_presets_) {
    indicator_manager_.set_chart(&chart_target_);
    indicator_manager_.set_diagnostics(&diagnostics_);
    session_indicator_.set_diagnostics(&diagnostics_);
    glue_.set_diagnostics(&tav::ui::large_candle_ui_diagnostic(), &tav::ui::tick_ui_profiler());
    runtime.set_indicators(this);
}

ShellIndicators::~ShellIndicators() {
    if (runtime_->indicators() == this) {
        runtime_->set_indicators(nullptr);
    }
}

void ShellIndicators::attach_chart(ovt_engine::OVTChartWidget* chart) {
    host_.set_chart(chart);
    chart_target_.set_chart(chart);
    glue_.invalidate_session_indicator_refresh();
}

void ShellIndicators::refresh() {
    // The manager skips a publication it already made; a chart that no longer
    // shows it (a restored workspace's, or one reloaded since) gets it again.
    if (chart_target_.chart_lost_indicators()) {
        indicator_manager_.invalidate_caches(
            {.clear_chart = false, .preserve_publication_results = true, .preserve_incremental_state = true});
    }
    // Both refreshes keep the chart's last publication on failure and never throw.
    glue_.refresh_indicators();
    glue_.refresh_session_indicator();
}

void ShellIndicators::build_menu(QMenu& menu, QWidget& window) {
    host_.set_window(&window);
    ShellReplayRuntime* runtime = runtime_;
    // The menu object is a child of the menu and goes with the window's menu bar.
    (void)new indicator_engine_v2::WorkspaceIndicatorMenu(
        &menu, glue_, favorites_path_,
        [runtime]() -> std::string {
            ShellTradingWorkspace* trading = runtime->trading();
            return trading ? trading->services().config().replay_timezone : std::string("UTC");
        },
        &window);
    shell_indicators_logger()->debug("Indicators menu built over {}", favorites_path_.string());
}

}  // namespace tav::app
