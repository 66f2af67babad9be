// indicator_engine_v2/ui/WorkspaceIndicatorGlue.hpp
//
// How the replay workspace reaches its indicators: it chooses the candle
// source that feeds the indicator manager and refreshes it, refreshes the
// market-session overlays (through the version-2 session presets when any is
// configured, else through the legacy single session indicator), skipping the
// work when the refresh signature is unchanged, gives the library menu its
// counts and routes its selections, adds an indicator through its settings
// dialog and gives the replay-time "now". The replay calls the two refresh
// functions after each published step.
//
// The workspace's shared state (the chart, the active candle table, the
// replay cursor, the window) comes through `WorkspaceIndicatorHost`; the
// indicator managers are the workspace's own and must outlive the glue.
//
// Safe forms chosen: the two refreshes are background work and never throw;
// a failure is logged and the chart keeps its last publication. Adding an
// indicator whose settings file cannot be written keeps the indicator on the
// chart, logs the failure and shows INDICATOR_ADD_SAVE_FAILED.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <QPointer>
#include <QString>

#include "core/CandleSeries.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "indicator_engine_v2/SessionOverlayData.hpp"
#include "indicator_engine_v2/SessionPresetManager.hpp"
#include "indicator_engine_v2/ui/SessionMenuController.hpp"
#include "indicators/IndicatorLibraryEntry.hpp"
#include "indicators/IndicatorManager.hpp"
#include "indicators/SessionIndicator.hpp"
#include "indicators/ui/IndicatorLibraryMenuController.hpp"
#include "indicators/ui/IndicatorManagerDialog.hpp"
#include "replay/ChartModelCandleSource.hpp"

class QWidget;

namespace tav::ui {
class LargeCandleUiTimingDiagnostic;
class TickUiProfiler;
}  // namespace tav::ui

namespace tav::indicator_engine_v2 {

inline constexpr const char* INDICATOR_ADD_SAVE_FAILED =
    "The indicator was added, but the indicator settings could not be saved.";

//! The workspace state the glue reads. Defaults are the "not there" answers.
class WorkspaceIndicatorHost {
public:
    virtual ~WorkspaceIndicatorHost() = default;
    //! The bound chart's identity; nothing when no chart is bound.
    [[nodiscard]] virtual std::optional<std::uint64_t> chart_identity() const { return std::nullopt; }
    //! Where the legacy session indicator draws (null: nowhere).
    [[nodiscard]] virtual indicators::SessionPlotSurface* session_surface() { return nullptr; }
    //! Hands the chart its session overlays; false when the chart offers no such call.
    virtual bool set_session_overlay_data(const std::vector<SessionOverlayData>& /*overlays*/) { return false; }
    virtual void repaint_chart() {}

    [[nodiscard]] virtual bool tick_replay() const { return false; }
    //! In tick replay on the chart engine: the chart's model; else null.
    [[nodiscard]] virtual const ovt_engine::ChartModel* tick_chart_model() const { return nullptr; }
    //! The active candle table (the causal projection or the tick chart's candles).
    [[nodiscard]] virtual std::shared_ptr<const core::CandleSeries> active_df() const { return nullptr; }
    //! The replay manager's number of revealed bars.
    [[nodiscard]] virtual std::int64_t current_bar() const { return 0; }
    [[nodiscard]] virtual std::optional<std::string> current_timeframe() const { return std::nullopt; }
    //! With the chart engine bound: its playback index + 1 with a playback
    //! controller (-1 + 1 without a current index), else its candle count; otherwise nothing.
    [[nodiscard]] virtual std::optional<std::int64_t> chart_replay_cursor() const { return std::nullopt; }
    //! The tick replay engine's current tick time.
    [[nodiscard]] virtual std::optional<core::UtcTime> current_tick_time() const { return std::nullopt; }
    //! The authoritative candle-replay cursor time.
    [[nodiscard]] virtual std::optional<core::UtcTime> candle_cursor_time() const { return std::nullopt; }

    //! The workspace window (null before it exists or after it closed).
    [[nodiscard]] virtual QWidget* workspace_window() const { return nullptr; }
    //! The window configuration's start.
    [[nodiscard]] virtual std::optional<core::UtcTime> configured_start() const { return std::nullopt; }
    //! The status bar, for 3.5 s.
    virtual void show_status_message(std::string_view /*text*/) {}
    //! A readable warning over the window.
    virtual void show_warning(const QString& text);
};

//! Which candles feed the indicators: the tick chart-model source or the active table.
class ChartModelIndicatorSource;
struct IndicatorCandleChoice {
    ChartModelIndicatorSource* tick_source = nullptr;
    std::shared_ptr<const core::CandleSeries> table;
    std::int64_t current_bar = 0;
};

//! The indicator manager's port over the tick chart-model source.
class ChartModelIndicatorSource final : public indicators::IndicatorCandleSource {
public:
    explicit ChartModelIndicatorSource(const ovt_engine::ChartModel& model) : source_(model) {}
    [[nodiscard]] const core::CandleSeries* to_dataframe() override;
    [[nodiscard]] std::optional<std::int64_t> current_bar() const override { return source_.current_bar(); }
    [[nodiscard]] const core::Json* indicator_change_token() const noexcept override { return &token_; }
    //! The table as the version-2 context takes it (synchronised by `to_dataframe`).
    [[nodiscard]] const std::shared_ptr<const core::CandleSeries>& shared_table() const noexcept { return table_; }
    [[nodiscard]] const ovt_engine::ChartModel& chart_model() const noexcept { return source_.chart_model(); }

private:
    replay::ChartModelCandleSource source_;
    std::shared_ptr<const core::CandleSeries> table_;
    core::Json token_;
};

struct LegacySessionSignature {
    std::uint64_t chart = 0;
    bool enabled = false;
    std::uint64_t table = 0;
    std::size_t rows = 0;
    std::int64_t cursor = 0;
    std::optional<std::string> timeframe;
    std::string name, start_time, end_time, color;
    int alpha = 0;
    bool operator==(const LegacySessionSignature&) const = default;
};

struct PresetSessionSignature {
    using Config = std::tuple<std::string, bool, bool, indicators::SettingsSignature>;
    std::uint64_t chart = 0;
    core::Json source_revision;
    std::int64_t current_bar = 0;
    std::vector<Config> configs;
    bool operator==(const PresetSessionSignature&) const = default;
};

class WorkspaceIndicatorGlue {
public:
    //! Runs the settings dialog for a type seeded with settings over `parent`; the values on Save.
    using SettingsDialogRunner =
        std::function<std::optional<core::Json>(const std::string& type_id, const core::Json& settings, QWidget* parent)>;
    using ManagerDialogRunner = std::function<void(indicators::IndicatorManagerDialog& dialog)>;

    WorkspaceIndicatorGlue(WorkspaceIndicatorHost& host, indicators::IndicatorManager& indicator_manager,
                           indicators::SessionIndicator& session_indicator, SessionPresetManager& session_presets);
    ~WorkspaceIndicatorGlue();
    WorkspaceIndicatorGlue(const WorkspaceIndicatorGlue&) = delete;
    WorkspaceIndicatorGlue& operator=(const WorkspaceIndicatorGlue&) = delete;

    //! The diagnostics the refresh reports to (null: none); not owned.
    void set_diagnostics(ui::LargeCandleUiTimingDiagnostic* large_candle, ui::TickUiProfiler* profiler) noexcept {
        large_candle_ = large_candle;
        profiler_ = profiler;
    }
    void set_session_menu_controller(SessionMenuController* controller) { session_menu_controller_ = controller; }
    void set_indicator_library_controller(indicators::IndicatorLibraryMenuController* controller) {
        library_controller_ = controller;
    }
    [[nodiscard]] SessionMenuController* session_menu_controller() const { return session_menu_controller_; }
    [[nodiscard]] indicators::IndicatorLibraryMenuController* indicator_library_controller() const {
        return library_controller_;
    }
    [[nodiscard]] SessionPresetManager& session_presets() const noexcept { return *session_presets_; }
    [[nodiscard]] indicators::IndicatorManager& indicator_manager() const noexcept { return *indicator_manager_; }
    void set_settings_dialog_runner(SettingsDialogRunner runner) { settings_runner_ = std::move(runner); }
    void set_manager_dialog_runner(ManagerDialogRunner runner) { manager_runner_ = std::move(runner); }

    void refresh_indicators();
    [[nodiscard]] IndicatorCandleChoice indicator_candle_source();
    //! The replay drops the cached tick source whenever the tick chart model is rebuilt.
    void drop_tick_indicator_candle_source() noexcept { tick_indicator_candle_source_.reset(); }
    [[nodiscard]] ChartModelIndicatorSource* tick_indicator_candle_source() const noexcept {
        return tick_indicator_candle_source_.get();
    }

    void refresh_session_indicator();
    void invalidate_session_indicator_refresh() noexcept { last_session_indicator_signature_.reset(); }
    [[nodiscard]] LegacySessionSignature session_indicator_refresh_signature() const;
    [[nodiscard]] std::int64_t session_indicator_replay_cursor() const;
    void refresh_session_manager_preview();
    void sync_session_menu_actions();

    [[nodiscard]] indicators::IndicatorCounts active_indicator_library_counts() const;
    void activate_indicator_library_entry(const indicators::IndicatorLibraryEntry& entry);
    [[nodiscard]] core::UtcTime current_session_reference_datetime() const;
    void add_indicator(const std::string& type_id);
    void open_indicator_manager_dialog();

    //! Preset calculations run so far (for diagnostics and tests).
    [[nodiscard]] std::uint64_t preset_calculations() const noexcept { return preset_calculations_; }
    [[nodiscard]] std::uint64_t legacy_session_updates() const noexcept { return legacy_session_updates_; }

private:
    void refresh_indicators_unguarded();
    void refresh_session_indicator_unguarded();
    void refresh_session_manager_preview_unguarded();

    WorkspaceIndicatorHost* host_;
    indicators::IndicatorManager* indicator_manager_;
    indicators::SessionIndicator* session_indicator_;
    SessionPresetManager* session_presets_;
    QPointer<SessionMenuController> session_menu_controller_;
    QPointer<indicators::IndicatorLibraryMenuController> library_controller_;
    std::unique_ptr<ChartModelIndicatorSource> tick_indicator_candle_source_;
    std::optional<LegacySessionSignature> last_session_indicator_signature_;
    std::optional<PresetSessionSignature> last_session_v2_signature_;
    ui::LargeCandleUiTimingDiagnostic* large_candle_ = nullptr;
    ui::TickUiProfiler* profiler_ = nullptr;
    SettingsDialogRunner settings_runner_;
    ManagerDialogRunner manager_runner_;
    std::uint64_t preset_calculations_ = 0;
    std::uint64_t legacy_session_updates_ = 0;
};

//! Session preset ids of the library's session entries ("SESSION_LONDON" -> "london"); nothing for other types.
[[nodiscard]] std::optional<std::string> library_session_preset(std::string_view indicator_type);

}  // namespace tav::indicator_engine_v2
