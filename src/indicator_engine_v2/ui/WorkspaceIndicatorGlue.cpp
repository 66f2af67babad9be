// indicator_engine_v2/ui/WorkspaceIndicatorGlue.cpp
#include "indicator_engine_v2/ui/WorkspaceIndicatorGlue.hpp"

#include <QMessageBox>
#include <QWidget>
#include <algorithm>
#include <chrono>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/logger.h>

#include "core/Log.hpp"
#include "indicator_engine_v2/DirtyInputSet.hpp"
#include "indicator_engine_v2/session_chart_bridge.hpp"
#include "indicators/default_indicator_settings.hpp"
#include "indicators/setting_values.hpp"
#include "ui/guarded.hpp"
#include "ui/performance/LargeCandleUiTimingDiagnostic.hpp"
#include "ui/performance/TickUiProfiler.hpp"

namespace tav::indicator_engine_v2 {

namespace {

const std::shared_ptr<spdlog::logger>& session_pipeline_log() {
    static const std::shared_ptr<spdlog::logger> log = core::get_logger("ovt.session_pipeline");
    return log;
}

constexpr std::pair<std::string_view, std::string_view> SESSION_ENTRIES[] = {
    {"SESSION_LONDON", "london"}, {"SESSION_NEW_YORK", "new_york"}, {"SESSION_TOKYO", "tokyo"}};

}  // namespace

void WorkspaceIndicatorHost::show_warning(const QString& text) {
    QMessageBox::warning(workspace_window(), QStringLiteral("Indicators"), text);
}

std::optional<std::string> library_session_preset(std::string_view indicator_type) {
    for (const auto& [type, preset] : SESSION_ENTRIES) {
        if (type == indicator_type) return std::string(preset);
    }
    return std::nullopt;
}

const core::CandleSeries* ChartModelIndicatorSource::to_dataframe() {
    table_ = source_.to_dataframe();
    const replay::IndicatorChangeToken token = source_.indicator_change_token();
    token_ = core::Json::array({token.source_identity, token.replacement_revision, token.structure_revision,
                                token.ohlc_revision, token.time_revision, token.candle_count, token.revision});
    return table_.get();
}

WorkspaceIndicatorGlue::WorkspaceIndicatorGlue(WorkspaceIndicatorHost& host,
                                               indicators::IndicatorManager& indicator_manager,
                                               indicators::SessionIndicator& session_indicator,
                                               SessionPresetManager& session_presets)
    : host_(&host),
      indicator_manager_(&indicator_manager),
      session_indicator_(&session_indicator),
      session_presets_(&session_presets) {}

WorkspaceIndicatorGlue::~WorkspaceIndicatorGlue() = default;

// --- the chart's indicators --------------------------------------------------------------------------

void WorkspaceIndicatorGlue::refresh_indicators() {
    // Background work: a failure keeps the chart's last publication.
    ui::run_guarded("WorkspaceIndicatorGlue.refresh_indicators", [this] { refresh_indicators_unguarded(); });
}

void WorkspaceIndicatorGlue::refresh_indicators_unguarded() {
    if (!host_->chart_identity()) return;
    if (large_candle_ != nullptr) large_candle_->increment("indicator_refresh_calls");
    std::optional<ui::TickUiProfiler::Measure> measure;
    if (profiler_ != nullptr) {
        measure.emplace(*profiler_, &ui::TickUiWindow::indicator_ms);
        if (profiler_->window().in_mouse_move) profiler_->count(&ui::TickUiWindow::indicators_during_mouse_move);
    }
    IndicatorCandleChoice choice = indicator_candle_source();
    const auto compute = [&] {
        if (choice.tick_source != nullptr) {
            indicator_manager_->update_indicators(*choice.tick_source, choice.current_bar);
        } else {
            indicator_manager_->update_indicators(choice.table.get(), choice.current_bar);
        }
    };
    if (large_candle_ != nullptr && large_candle_->enabled() && large_candle_->active_next_id()) {
        const core::Json rows = {{"indicator_count", indicator_manager_->indicators().size()},
                                 {"current_bar", choice.current_bar}};
        const ui::LargeCandleUiTimingDiagnostic::MeasureSegment segment(*large_candle_, "indicator_compute_ms", rows);
        compute();
    } else {
        compute();
    }
}

IndicatorCandleChoice WorkspaceIndicatorGlue::indicator_candle_source() {
    IndicatorCandleChoice choice;
    choice.current_bar = host_->current_bar();
    const ovt_engine::ChartModel* model = host_->tick_replay() ? host_->tick_chart_model() : nullptr;
    if (model != nullptr) {
        if (tick_indicator_candle_source_ == nullptr || &tick_indicator_candle_source_->chart_model() != model) {
            tick_indicator_candle_source_ = std::make_unique<ChartModelIndicatorSource>(*model);
        }
        choice.tick_source = tick_indicator_candle_source_.get();
        return choice;
    }
    choice.table = host_->active_df();
    return choice;
}

// --- session overlays ----------------------------------------------------------------------------------

void WorkspaceIndicatorGlue::refresh_session_indicator() {
    ui::run_guarded("WorkspaceIndicatorGlue.refresh_session_indicator",
                    [this] { refresh_session_indicator_unguarded(); });
}

void WorkspaceIndicatorGlue::refresh_session_indicator_unguarded() {
    if (!host_->chart_identity()) return;
    if (!session_presets_->configured().empty()) {
        refresh_session_manager_preview_unguarded();
        return;
    }
    LegacySessionSignature signature = session_indicator_refresh_signature();
    if (last_session_indicator_signature_ == signature) return;
    const std::shared_ptr<const core::CandleSeries> table = host_->active_df();
    session_indicator_->update(table.get(), host_->session_surface(), host_->current_bar());
    ++legacy_session_updates_;
    last_session_indicator_signature_ = std::move(signature);
}

LegacySessionSignature WorkspaceIndicatorGlue::session_indicator_refresh_signature() const {
    LegacySessionSignature signature;
    signature.chart = host_->chart_identity().value_or(0);
    signature.enabled = session_indicator_->enabled;
    if (!signature.enabled) return signature;
    const std::shared_ptr<const core::CandleSeries> table = host_->active_df();
    signature.table = table != nullptr ? table->serial() : 0;
    signature.rows = table != nullptr ? table->size() : 0;
    signature.cursor = session_indicator_replay_cursor();
    signature.timeframe = host_->current_timeframe();
    const indicators::SessionSettings& settings = session_indicator_->settings;
    signature.name = settings.name;
    signature.start_time = settings.start_time;
    signature.end_time = settings.end_time;
    signature.color = settings.color;
    signature.alpha = settings.alpha;
    return signature;
}

std::int64_t WorkspaceIndicatorGlue::session_indicator_replay_cursor() const {
    if (const std::optional<std::int64_t> cursor = host_->chart_replay_cursor()) return *cursor;
    return host_->current_bar();
}

void WorkspaceIndicatorGlue::refresh_session_manager_preview() {
    ui::run_guarded("WorkspaceIndicatorGlue.refresh_session_manager_preview",
                    [this] { refresh_session_manager_preview_unguarded(); });
}

void WorkspaceIndicatorGlue::refresh_session_manager_preview_unguarded() {
    const std::vector<IndicatorConfig> configs = session_presets_->configured();
    IndicatorCandleChoice choice = indicator_candle_source();
    std::shared_ptr<const core::CandleSeries> table;
    core::Json source_revision;
    if (choice.tick_source != nullptr) {
        (void)choice.tick_source->to_dataframe();
        table = choice.tick_source->shared_table();
        source_revision = *choice.tick_source->indicator_change_token();
    } else {
        table = choice.table;
        source_revision = core::Json::array({table != nullptr ? table->serial() : 0, table != nullptr ? table->size() : 0});
    }
    const std::int64_t rows = table != nullptr ? static_cast<std::int64_t>(table->size()) : 0;
    const std::int64_t current_bar = std::clamp<std::int64_t>(session_indicator_replay_cursor(), 0, rows);

    PresetSessionSignature signature;
    signature.chart = host_->chart_identity().value_or(0);
    signature.source_revision = source_revision;
    signature.current_bar = current_bar;
    std::vector<std::string> enabled_ids;
    for (const IndicatorConfig& config : configs) {
        signature.configs.emplace_back(config.indicator_id, config.enabled, config.visible,
                                       indicators::settings_signature(config.settings));
        if (config.enabled) {
            const core::Json* id = indicators::find_setting(config.settings, "session_id");
            enabled_ids.push_back(id != nullptr ? indicators::setting_text(*id) : std::string());
        }
    }
    if (last_session_v2_signature_ == signature) return;

    const auto& log = session_pipeline_log();
    log->debug("[PASS] Session Manager enabled presets={}", fmt::format("{}", enabled_ids));
    IndicatorEngineV2Manager& manager = session_presets_->indicator_manager();
    if (rows > 0) {
        ContextData context{{"dataframe", table},
                            {"time", table},
                            {"current_bar", core::Json(current_bar)},
                            {"replay_cursor", core::Json(current_bar)}};
        const CalculationResult result = manager.calculate(core::Json::array({source_revision, current_bar}),
                                                           std::move(context), DirtyInputSet::full());
        ++preset_calculations_;
        log->debug("[PASS] Runtime scheduled calculated={} cache_entries={}", fmt::format("{}", result.calculated),
                   manager.output_cache().values().size());
    }
    const SessionChartBridgeResult bridged = session_publications_to_chart(manager.publish_visible());
    std::vector<std::string> primitive_counts;
    for (const auto& [kind, count] : bridged.primitive_counts) primitive_counts.push_back(kind + "=" + std::to_string(count));
    log->debug("[PASS] Publication count={} primitives={} overlays={}", bridged.publication_count,
               fmt::format("{}", primitive_counts), bridged.overlays.size());
    if (host_->set_session_overlay_data(bridged.overlays)) {
        log->debug("[PASS] Renderer received overlays={} repaint=requested", bridged.overlays.size());
    }
    if (session_menu_controller_ != nullptr) {
        session_menu_controller_->sync_actions();
    } else {
        host_->repaint_chart();
    }
    last_session_v2_signature_ = std::move(signature);
}

void WorkspaceIndicatorGlue::sync_session_menu_actions() {
    if (session_menu_controller_ != nullptr) session_menu_controller_->sync_actions();
    if (library_controller_ != nullptr) library_controller_->refresh();
}

// --- the library menu ---------------------------------------------------------------------------------

indicators::IndicatorCounts WorkspaceIndicatorGlue::active_indicator_library_counts() const {
    indicators::IndicatorCounts counts;
    for (const auto& indicator : indicator_manager_->indicators()) ++counts[std::string(indicator->indicator_type())];
    for (const auto& [type, preset] : SESSION_ENTRIES) {
        const std::optional<IndicatorConfig> config = session_presets_->config_for(preset);
        counts[std::string(type)] = config && config->enabled ? 1 : 0;
    }
    return counts;
}

void WorkspaceIndicatorGlue::activate_indicator_library_entry(const indicators::IndicatorLibraryEntry& entry) {
    const std::string& kind = entry.selection_kind();
    if (kind == indicators::SELECTION_INDICATOR) {
        add_indicator(entry.indicator_type());
    } else if (kind == indicators::SELECTION_SESSION_MANAGER) {
        if (session_menu_controller_ != nullptr) (void)session_menu_controller_->open_dialog();
    } else if (kind == indicators::SELECTION_SESSION_REMOVE) {
        if (session_menu_controller_ != nullptr) session_menu_controller_->remove_all_overlays();
    } else if (const std::optional<std::string> preset = library_session_preset(entry.indicator_type())) {
        // Choosing a session entry turns it on, never off.
        if (session_menu_controller_ != nullptr) session_menu_controller_->toggle(*preset, true);
    }
}

core::UtcTime WorkspaceIndicatorGlue::current_session_reference_datetime() const {
    if (host_->tick_replay()) {
        if (const std::optional<core::UtcTime> tick = host_->current_tick_time()) return *tick;
    }
    if (const std::optional<core::UtcTime> cursor = host_->candle_cursor_time()) return *cursor;
    if (const std::shared_ptr<const core::CandleSeries> table = host_->active_df(); table != nullptr && !table->empty()) {
        const auto last = static_cast<std::int64_t>(table->size()) - 1;
        const std::int64_t row = std::min(std::max<std::int64_t>(host_->current_bar() - 1, 0), last);
        return table->times()[static_cast<std::size_t>(row)];
    }
    if (host_->workspace_window() != nullptr) {
        if (const std::optional<core::UtcTime> start = host_->configured_start()) return *start;
    }
    return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
}

void WorkspaceIndicatorGlue::add_indicator(const std::string& type_id) {
    QWidget* window = host_->workspace_window();
    if (window == nullptr) return;
    const core::Json defaults = indicators::default_indicator_settings(type_id);
    const std::optional<core::Json> values = settings_runner_
                                                 ? settings_runner_(type_id, defaults, window)
                                                 : indicators::run_indicator_settings_dialog(type_id, defaults, window);
    if (!values) return;
    const std::size_t before = indicator_manager_->indicators().size();
    std::string name;
    bool saved = true;
    try {
        name = indicator_manager_->add_indicator(type_id, *values).display_name();
    } catch (const std::exception& error) {
        // Nothing added (an unknown type): the command's boundary reports it.
        if (indicator_manager_->indicators().size() == before) throw;
        // Added, but the settings file could not be written.
        ui::log_boundary_failure("WorkspaceIndicatorGlue.add_indicator", error.what());
        saved = false;
    }
    refresh_indicators();
    if (!saved) {
        host_->show_warning(INDICATOR_ADD_SAVE_FAILED);
        return;
    }
    host_->show_status_message(name + " added");
}

void WorkspaceIndicatorGlue::open_indicator_manager_dialog() {
    QWidget* window = host_->workspace_window();
    if (window == nullptr) return;
    indicators::IndicatorManagerDialog dialog(*indicator_manager_, [this] { refresh_indicators(); }, window);
    if (manager_runner_) {
        manager_runner_(dialog);
    } else {
        dialog.exec();
    }
}

}  // namespace tav::indicator_engine_v2
