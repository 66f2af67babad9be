// app/WorkspaceTradingPanel.hpp
//
// The trading workspace's floating control panel as the workspace window
// places it: a frameless frame that holds exactly the panel, follows its
// compact size, forwards the replay controls and the challenge line to it,
// and answers the panel's questions about its owner (hide through the
// window's "Trading Panel" visibility, the window's client area as the
// movement area). GUI thread only.
#pragma once

#include <functional>
#include <string>

#include "app/workspace_ports.hpp"
#include "replay/ReplaySpeedPreset.hpp"
#include "trading_ui/FloatingControlPanel.hpp"

namespace tav::app {

//! What a new panel is built with.
struct WorkspaceTradingPanelOptions {
    trading_ui::ControlPanelActions actions;
    //! True while the replay runs in tick mode; unset: never.
    std::function<bool()> tick_replay_active;
    std::string current_timeframe = "M1";
    replay::ReplaySpeedValue current_speed = replay::ReplaySpeedPreset::X1;
};

class WorkspaceTradingPanel final : public WorkspaceControlPanel {
public:
    explicit WorkspaceTradingPanel(const std::string& trading_mode, WorkspaceTradingPanelOptions options = {},
                                   QWidget* parent = nullptr);

    [[nodiscard]] trading_ui::FloatingControlPanel& panel() const noexcept { return *panel_; }

    [[nodiscard]] QSize compact_size() const override { return panel_->compact_size(); }
    void update_challenge_session(const core::Json& session) override { panel_->update_challenge_session(session); }

    [[nodiscard]] bool offers_speed() const override { return true; }
    void show_replay_speed(const replay::ReplaySpeedValue& speed) override { panel_->show_replay_speed(speed); }
    void set_replay_status(std::string_view status) override { panel_->set_replay_status(status); }
    [[nodiscard]] bool offers_navigation_buttons() const override { return true; }
    void update_navigation_buttons(bool resume_enabled, bool previous_enabled, bool next_enabled,
                                   std::string_view next_tooltip) override {
        panel_->update_navigation_buttons(resume_enabled, previous_enabled, next_enabled, next_tooltip);
    }
    [[nodiscard]] bool offers_playback_summary() const override { return true; }
    void update_playback_summary(std::string_view status, std::string_view replay_time, std::string_view speed,
                                 std::string_view progress, std::string_view session_status,
                                 std::string_view mode) override {
        panel_->update_playback_summary(status, replay_time, speed, progress, session_status, mode);
    }
    [[nodiscard]] bool offers_trader_utilities() const override { return true; }
    void update_trader_utilities(std::string_view session, std::string_view spread) override {
        panel_->update_trader_utilities(session, spread);
    }
    void set_timeframe_value(std::string_view timeframe) override { panel_->set_timeframe_value(timeframe); }

private:
    trading_ui::FloatingControlPanel* panel_ = nullptr;
};

//! A control panel factory for the shell context: each call builds a panel
//! with the options `options` gives at that moment (unset: the defaults).
[[nodiscard]] std::function<WorkspaceControlPanel*(const std::string& trading_mode)> workspace_trading_panel_factory(
    std::function<WorkspaceTradingPanelOptions()> options = {});

}  // namespace tav::app
