// replay/ControlRig.hpp
//
// The replay controls and the timeframe switch over the candle rig: a real
// controller bound to the rig's playback, a recording control panel and
// workspace window, and hooks that record (and can be made to fail).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CandleReplayFixtures.hpp"
#include "core/Errors.hpp"
#include "replay/ReplayControlState.hpp"
#include "replay/TickReplayShell.hpp"
#include "replay/TimeframeSwitcher.hpp"

namespace tav::replay::testing {

struct NavigationButtons {
    bool resume = false;
    bool previous = false;
    bool next = false;
    std::string tooltip;
};

struct PlaybackSummary {
    std::string status;
    std::string time;
    std::string speed;
    std::string progress;
    std::string session;
    std::string mode;
};

class RecordingPanel final : public ReplayControlPanelPort {
public:
    [[nodiscard]] bool offers_speed() const override { return true; }
    void show_replay_speed(const ReplaySpeedValue& speed) override { speeds.push_back(replay_speed_label(speed)); }
    void set_replay_status(std::string_view status) override { statuses.emplace_back(status); }
    [[nodiscard]] bool offers_navigation_buttons() const override { return true; }
    void update_navigation_buttons(bool resume, bool previous, bool next, std::string_view tooltip) override {
        buttons.push_back(NavigationButtons{resume, previous, next, std::string(tooltip)});
    }
    [[nodiscard]] bool offers_playback_summary() const override { return true; }
    void update_playback_summary(std::string_view status, std::string_view time, std::string_view speed,
                                 std::string_view progress, std::string_view session, std::string_view mode) override {
        summaries.push_back(PlaybackSummary{std::string(status), std::string(time), std::string(speed),
                                            std::string(progress), std::string(session), std::string(mode)});
    }
    [[nodiscard]] bool offers_trader_utilities() const override { return true; }
    void update_trader_utilities(std::string_view session, std::string_view spread) override {
        utilities.emplace_back(std::string(session) + "|" + std::string(spread));
    }

    std::vector<std::string> speeds;
    std::vector<std::string> statuses;
    std::vector<NavigationButtons> buttons;
    std::vector<PlaybackSummary> summaries;
    std::vector<std::string> utilities;
};

class RecordingWindow final : public ReplayWorkspaceWindowPort {
public:
    [[nodiscard]] ReplayControlPanelPort* control_panel() override { return panel; }
    [[nodiscard]] bool offers_workspace_status() const override { return true; }
    void update_workspace_status(std::string_view status, const ReplayNavigationControlState* navigation) override {
        header_statuses.emplace_back(status);
        header_had_navigation.push_back(navigation != nullptr);
    }
    [[nodiscard]] std::string current_replay_timestamp_text() const override { return "2024-03-04 01:00"; }
    void show_status_message(std::string_view text) override { messages.emplace_back(text); }
    void set_current_timeframe(std::string_view timeframe) override { marks.emplace_back(timeframe); }

    ReplayControlPanelPort* panel = nullptr;
    std::vector<std::string> header_statuses;
    std::vector<bool> header_had_navigation;
    std::vector<std::string> messages;
    std::vector<std::string> marks;
};

struct ControlRig {
    explicit ControlRig(std::size_t minutes = 600, std::string_view timeframe = "H1") : rig(minutes, timeframe) {
        executor = rig.step->make_unit_executor();
        rig.playback->set_executor_provider([this] { return executor.get(); });

        ReplayApplicationControllerBindings bindings;
        bindings.replay_engine = [] { return static_cast<TickReplayEngine*>(nullptr); };
        bindings.navigation_scheduler = [] { return static_cast<ReplayNavigationScheduler*>(nullptr); };
        bindings.mode = [this] { return mode; };
        bindings.tick_position = [] { return std::optional<std::int64_t>(); };
        bindings.engine_available = [this] { return controls->replay_engine_available(); };
        bindings.play = [this] { rig.playback->start(); };
        bindings.pause = [this] { rig.playback->interrupt("pause"); };
        bindings.stop = [this] { rig.playback->interrupt("stop"); };
        bindings.restart = [] {};
        bindings.next_tick = [] { return std::optional<ReplayWorkResult>(); };
        bindings.next_bar = [] {};
        bindings.previous_bar = [] {};
        bindings.home = [] {};
        bindings.end = [] {};
        bindings.set_speed = [this](const ReplaySpeedValue& speed) { (void)rig.playback->set_speed(speed); };
        bindings.set_mode = [this](const std::string& value) { return mode = value; };
        bindings.change_timeframe = [this](const std::string& value) {
            switcher->execute_replay_timeframe_change(value);
        };
        bindings.reset = [] {};
        controller = std::make_unique<ReplayApplicationController>(*rig.manager, std::move(bindings));

        ReplayControlSources sources;
        sources.replay_mode = [this] { return mode; };
        sources.candle_navigation_busy = [this] { return navigating; };
        sources.tick_replay_engine = [this] {
            return tick_shell != nullptr ? tick_shell->tick_replay_engine() : nullptr;
        };
        sources.tick_active_rows = [this] {
            const auto& rows = tick_shell != nullptr ? tick_shell->state().active_df : nullptr;
            return rows ? rows->size() : std::size_t{0};
        };
        sources.trading_mode = [] { return std::string("Training Mode"); };
        sources.trading_panel_mode = [] { return std::string("standard"); };
        sources.trader_utility_values = [] { return std::pair<std::string, std::string>("London", "0.8"); };
        sources.replay_diagnostics_enabled = [this] { return diagnostics; };
        sources.print_line = [this](std::string_view line) { printed.emplace_back(line); };
        sources.refresh_indicators = [this] { ++indicator_refreshes; };
        controls = std::make_unique<ReplayControlState>(*controller, *rig.step, std::move(sources));
        window.panel = &panel;
        controls->set_workspace_window(&window);

        TimeframeSwitchHooks hooks;
        hooks.clear_replay_navigation_queue = [this] { ++navigation_clears; };
        hooks.capture_missing_drawing_anchors = [this] { calls.push_back("capture"); };
        hooks.remap_all_drawings = [this] {
            calls.push_back("remap");
            if (fail_remaps > 0) {
                --fail_remaps;
                throw core::RuntimeError("drawing remap failed");
            }
        };
        hooks.end_chart_trade_interaction = [this](std::string_view reason) { calls.emplace_back(reason); };
        hooks.refresh_trade_engine = [this] { calls.push_back("trades"); };
        hooks.trace_timeframe_switch = [this](std::string_view event, const core::Json& fields) {
            traces.emplace_back(std::string(event), fields);
        };
        switcher = std::make_unique<TimeframeSwitcher>(*controls, *rig.step, *controller, std::move(hooks), &rig.clock);
    }

    //! Reveals `cursor` source rows and publishes them (a fresh replay at that point).
    void reveal(std::size_t cursor) {
        rig.step->rebuild_projection_for_source_cursor(cursor, CandlePublicationMode::REPLACE, true);
    }
    [[nodiscard]] std::vector<std::string> trace_events() const {
        std::vector<std::string> events;
        for (const auto& [event, fields] : traces) {
            events.push_back(event);
        }
        return events;
    }

    CandleRig rig;
    std::unique_ptr<CandleReplayUnitExecutor> executor;
    std::string mode{CANDLE_REPLAY_MODE};
    //! Set by tick tests; not owned.
    TickReplayShell* tick_shell = nullptr;
    bool navigating = false;
    bool diagnostics = false;
    int indicator_refreshes = 0;
    int navigation_clears = 0;
    int fail_remaps = 0;
    std::vector<std::string> printed;
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, core::Json>> traces;
    RecordingPanel panel;
    RecordingWindow window;
    std::unique_ptr<ReplayApplicationController> controller;
    std::unique_ptr<ReplayControlState> controls;
    std::unique_ptr<TimeframeSwitcher> switcher;
};

}  // namespace tav::replay::testing
