// app/ShellIndicators.hpp
//
// The workspace's indicators as the shell runs them: the indicator manager
// (its list in Config/"indicators.json"), the legacy session indicator, the
// version-2 session manager (Config/"session_indicators_v2.json") with its
// preset manager, and the workspace glue over a host that reads the replay
// (the candle projection, or in tick replay a mirror of the chart's candles)
// and the bound chart. The window's "Indicators" menu is built over
// Config/"indicator_favorites.json". The indicators and the session overlays
// report to the process-wide developer diagnostics (switched off by default).
// GUI thread only.
#pragma once

#include <QPointer>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "indicator_engine_v2/IndicatorEngineV2Manager.hpp"
#include "indicator_engine_v2/SessionPresetManager.hpp"
#include "indicator_engine_v2/ui/WorkspaceIndicatorGlue.hpp"
#include "indicators/IndicatorManager.hpp"
#include "indicators/SessionIndicator.hpp"
#include "indicators/ui/UiIndicatorDiagnostics.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "replay/ChartModelCandleSource.hpp"

class QMenu;

namespace tav::app {

class ShellReplayRuntime;

//! The indicator manager's publications go to the bound chart widget.
class OVTIndicatorChartTarget final : public indicators::IndicatorChartTarget {
public:
    void set_chart(ovt_engine::OVTChartWidget* chart) { chart_ = chart; }
    [[nodiscard]] bool is_ovt_engine() const noexcept override { return true; }
    void set_indicator_data(ovt_engine::IndicatorDataList data) override;
    //! True when the chart holds none of the indicators last handed to it: a
    //! new chart, or one that dropped them with its candles (a reload, a
    //! timeframe switch). The manager then has to publish again.
    [[nodiscard]] bool chart_lost_indicators() const;

private:
    QPointer<ovt_engine::OVTChartWidget> chart_;
    //! What was last handed over; null when that was nothing to show.
    ovt_engine::IndicatorDataList shown_;
};

//! The replay and its chart as the indicator glue reads them.
class ShellIndicatorHost final : public indicator_engine_v2::WorkspaceIndicatorHost {
public:
    explicit ShellIndicatorHost(ShellReplayRuntime& runtime) : runtime_(&runtime) {}
    //! A new chart gets a new identity; null: none bound.
    void set_chart(ovt_engine::OVTChartWidget* chart);
    void set_window(QWidget* window) { window_ = window; }

    [[nodiscard]] std::optional<std::uint64_t> chart_identity() const override;
    bool set_session_overlay_data(const std::vector<indicator_engine_v2::SessionOverlayData>& overlays) override;
    void repaint_chart() override;
    [[nodiscard]] std::shared_ptr<const core::CandleSeries> active_df() const override;
    [[nodiscard]] std::int64_t current_bar() const override;
    [[nodiscard]] std::optional<std::string> current_timeframe() const override;
    [[nodiscard]] std::optional<std::int64_t> chart_replay_cursor() const override;
    [[nodiscard]] std::optional<core::UtcTime> candle_cursor_time() const override;
    [[nodiscard]] QWidget* workspace_window() const override { return window_.data(); }
    [[nodiscard]] std::optional<core::UtcTime> configured_start() const override;
    void show_status_message(std::string_view text) override;

private:
    ShellReplayRuntime* runtime_;
    QPointer<ovt_engine::OVTChartWidget> chart_;
    QPointer<QWidget> window_;
    std::uint64_t chart_serial_ = 0;
    //! Tick replay: the chart model's candles, mirrored for the indicators; made
    //! afresh for a new chart and whenever the model's content was replaced.
    mutable std::unique_ptr<replay::ChartModelCandleSource> tick_candles_;
    mutable std::uint64_t tick_candles_chart_ = 0;
    mutable std::uint64_t tick_candles_replacement_ = 0;
};

class ShellIndicators {
public:
    //! The managers over `config_folder`; none loads its file here.
    ShellIndicators(ShellReplayRuntime& runtime, const std::filesystem::path& config_folder);
    ~ShellIndicators();
    ShellIndicators(const ShellIndicators&) = delete;
    ShellIndicators& operator=(const ShellIndicators&) = delete;

    void attach_chart(ovt_engine::OVTChartWidget* chart);
    void set_window(QWidget* window) { host_.set_window(window); }
    //! The indicators, then the session overlays; never throws.
    void refresh();
    //! Fills the window's "Indicators" menu (library and session presets).
    void build_menu(QMenu& menu, QWidget& window);

    [[nodiscard]] indicators::IndicatorManager& indicator_manager() noexcept { return indicator_manager_; }
    [[nodiscard]] indicator_engine_v2::WorkspaceIndicatorGlue& glue() noexcept { return glue_; }
    [[nodiscard]] ShellIndicatorHost& host() noexcept { return host_; }
    [[nodiscard]] indicators::SessionIndicator& session_indicator() noexcept { return session_indicator_; }
    [[nodiscard]] indicator_engine_v2::SessionPresetManager& session_presets() noexcept { return session_presets_; }
    [[nodiscard]] const std::filesystem::path& favorites_path() const noexcept { return favorites_path_; }

private:
    ShellReplayRuntime* runtime_;
    std::filesystem::path favorites_path_;
    ShellIndicatorHost host_;
    OVTIndicatorChartTarget chart_target_;
    indicators::IndicatorManager indicator_manager_;
    indicators::SessionIndicator session_indicator_;
    indicator_engine_v2::IndicatorEngineV2Manager session_manager_;
    indicator_engine_v2::SessionPresetManager session_presets_;
    indicator_engine_v2::WorkspaceIndicatorGlue glue_;
    //! The opt-in developer diagnostics the indicators and session overlays report to.
    indicators::UiIndicatorDiagnostics diagnostics_;
};

}  // namespace tav::app
