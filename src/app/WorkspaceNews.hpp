// app/WorkspaceNews.hpp
//
// The economic news as the replay workspace runs it: the one news engine and
// notification manager of the process, the news settings of the setup window,
// of a simulation start and of a restore, the load of "news.doza", the
// terminal's News tab, the countdown and release toast over the workspace
// window, the trading panel's next high-impact line and its alert highlight,
// the chart's news markers and the News tab's jumps to an event.
//
// The News tab and the markers are rebuilt only when their signature changes;
// every reload of the events forgets both signatures. A notification's toast
// is hidden by its own timer only while the toast still shows it (identity by
// the notification's serial). GUI thread only; every entry point reached from
// a slot or timer is guarded by its caller.
#pragma once

#include <QPointer>
#include <filesystem>
#include <functional>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "news/NewsEngine.hpp"
#include "news/NewsNotificationManager.hpp"
#include "news/WorkspaceNewsRules.hpp"
#include "ovt_engine/news_markers/NewsMarker.hpp"
#include "setup/SimulationConfig.hpp"
#include "setup/SimulationEngineRestore.hpp"
#include "trading_ui/TradingWorkspacePorts.hpp"

class QLabel;

namespace tav::replay {
class TickReplayShell;
}

namespace tav::app {

class ReplayWorkspaceWindow;
class ShellReplayRuntime;

//! The object name and look of the notification toast.
inline constexpr const char* NEWS_NOTIFICATION_TOAST_NAME = "NewsNotificationToast";
inline constexpr const char* NEWS_NOTIFICATION_TOAST_STYLE =
    "QLabel#NewsNotificationToast{background:#202838;color:#F4F7FB;border:1px solid #F5A623;border-radius:6px;"
    "padding:10px 12px;font-weight:600;}";

//! Moves a tick replay so that its current tick is the first at or after
//! `target`: nothing on success, else the reason. The candle builders cannot
//! go back, so a target before the current tick is handed to `rebuild_at`
//! with its tick index (the replay rebuilt from that tick, as a restart
//! there would); without one it is refused. A failure leaves the cursor
//! where it was.
[[nodiscard]] std::optional<std::string> jump_tick_replay_to(
    replay::TickReplayShell& shell, core::UtcTime target,
    const std::function<std::optional<std::string>(std::int64_t index)>& rebuild_at = {});

class WorkspaceNews final : public trading_ui::NewsPort, public setup::NewsRestorePort {
public:
    //! `news_directory` gives the workspace's news folder when a load runs.
    WorkspaceNews(ShellReplayRuntime& runtime, std::function<std::filesystem::path()> news_directory);
    ~WorkspaceNews() override;
    WorkspaceNews(const WorkspaceNews&) = delete;
    WorkspaceNews& operator=(const WorkspaceNews&) = delete;

    [[nodiscard]] news::NewsEngine& engine() noexcept { return engine_; }
    [[nodiscard]] news::NewsNotificationManager& notification_manager() noexcept { return manager_; }
    //! The workspace window the news reports to (null: none).
    void set_window(ReplayWorkspaceWindow* window);

    // --- settings and loading ----------------------------------------------------------------
    //! A simulation start: the preferences, then the events as `news_enabled` says.
    void configure_news_engine(const setup::SimulationConfig& config);
    void configure_news_notifications(const setup::SimulationConfig& config);
    //! Empties the history and says so in the status bar.
    void clear_news_notification_history();
    //! Loads "news.doza" from the news folder (on), or empties the events (off).
    void load_configured_news_events(bool enabled);
    void invalidate_news_runtime_caches();

    // --- News tab, alerts and the trading panel ------------------------------------------------
    void refresh_news_terminal_panel(bool force);
    //! The news feature's replay clock: the current tick's time, else the current bar's.
    [[nodiscard]] std::optional<core::UtcTime> current_news_replay_time_utc() const;
    //! The session's dataset symbol, else the workspace configuration's.
    [[nodiscard]] std::string replayed_symbol() const;
    std::vector<news::NewsNotification> process_news_notifications(std::span<const news::NewsEvent> events,
                                                                   std::optional<core::UtcTime> t);
    void display_news_notification(const news::NewsNotification& notification);
    //! Alerts that fall due together share the toast, one line each, the weightiest impact
    //! first; the status bar shows them joined the same way. Of what a jump fired, only
    //! what holds now is shown (news_toast_notifications); the history keeps it all.
    void display_news_notifications(std::span<const news::NewsNotification> notifications);
    //! A visible toast shows the newest notification again (its timer keeps running).
    void refresh_active_news_notification_display();
    [[nodiscard]] QLabel* news_notification_label() const;
    [[nodiscard]] bool has_active_news_alert(std::optional<core::UtcTime> t) const;
    void set_trading_panel_news_alert_highlight(bool active);
    [[nodiscard]] std::optional<news::NewsEvent> next_high_impact_news() const;

    // --- chart markers and jumps ---------------------------------------------------------------
    void refresh_news_chart_markers();
    [[nodiscard]] std::optional<std::pair<core::UtcTime, core::UtcTime>> current_chart_visible_time_range_utc();
    [[nodiscard]] ovt_engine::NewsMarkerList build_visible_news_markers();
    //! The News tab's double-click: the replay moves to the event, so that its bar is the
    //! current bar (candle replay) or its first tick at or after it the current tick (tick
    //! replay). Forward through every event on the way; back only with a flat account, a
    //! tick replay then being rebuilt from the event's tick.
    void jump_replay_to_news_timestamp(core::UtcTime t);

    // --- trading_ui::NewsPort ------------------------------------------------------------------
    [[nodiscard]] std::optional<trading_ui::NewsNotice> next_high_impact_news(const std::string& symbol) const override;
    [[nodiscard]] bool has_active_news_alert() const override;
    void refresh_news_terminal_panel() override { refresh_news_terminal_panel(false); }

    // --- setup::NewsRestorePort ----------------------------------------------------------------
    void configure_notifications(const setup::SimulationConfig& config) override {
        configure_news_notifications(config);
    }
    void load_news_events(const setup::SimulationConfig& config) override {
        load_configured_news_events(config.news_enabled);
    }
    void refresh_news_markers() override { refresh_news_chart_markers(); }

private:
    //! What a marker refresh works from, found once per refresh.
    struct MarkerInputs;
    [[nodiscard]] const setup::SimulationConfig* workspace_config() const;
    [[nodiscard]] std::string replay_timezone() const;
    //! Kept in the engine's filter form, so that no question copies the list.
    [[nodiscard]] const news::CurrencyFilter& symbol_currencies(const std::string& symbol) const;
    [[nodiscard]] std::optional<std::pair<core::UtcTime, core::UtcTime>> visible_time_range(
        const core::CandleSeries* candles) const;
    void show_status_message(const std::string& text) const;
    void clear_news_events();
    [[nodiscard]] news::NewsMarkerSignature marker_signature(MarkerInputs& inputs);
    [[nodiscard]] ovt_engine::NewsMarkerList build_markers(const MarkerInputs& inputs);
    QLabel* ensure_news_notification_label();
    //! One bar of the chart's timeframe (a minute when it is unknown): how far back a
    //! release the toast shows may lie.
    [[nodiscard]] core::Microseconds toast_bar() const;
    void show_toast_text(QLabel& label, const std::string& text) const;

    ShellReplayRuntime* runtime_;
    std::function<std::filesystem::path()> news_directory_;
    QPointer<ReplayWorkspaceWindow> window_;
    // The engine caches its answers, also for the trading panel's const questions.
    mutable news::NewsEngine engine_;
    news::NewsNotificationManager manager_;
    std::optional<news::NewsTerminalSignature> terminal_signature_;
    std::optional<news::NewsMarkerSignature> marker_signature_;
    ovt_engine::NewsMarkerList marker_cache_;
    QPointer<QLabel> toast_;
    // The currencies of the last symbol asked for.
    mutable std::string currencies_symbol_;
    mutable news::CurrencyFilter currencies_ = std::vector<std::string>{};
};

}  // namespace tav::app
