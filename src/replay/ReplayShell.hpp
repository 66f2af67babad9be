// replay/ReplayShell.hpp
//
// The executors of the replay commands over the shell's typed replay state:
// what each command does, and in which order (cancel a running navigation,
// interrupt playback, pause the tick engine, queue navigation, refresh the
// controls). The shell owns the Next Candle navigation, the navigation
// scheduler (made on first use) and the command controller bound to these
// executors; the subsystems it reaches but does not own come in as ports.
//
// Safe forms chosen where the command table left a fault:
// - Home, End and Restart are refused in tick replay, with a status message,
//   until a tick-cursor seek exists. A candle jump there would move the chart
//   over the one-minute market context while the tick cursor, the candle
//   builders and the trading snapshot stayed where they were.
// - A speed text that names no supported speed ("3x") keeps the current
//   speed and says so in the status bar instead of throwing out of the
//   selector's slot.
//
// GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "replay/CandleReplayNavigation.hpp"
#include "replay/CandleReplayStep.hpp"
#include "replay/ReplayApplicationController.hpp"
#include "replay/ReplayNavigationScheduler.hpp"
#include "replay/TickReplayEngine.hpp"

namespace tav::replay {

inline constexpr std::string_view PREVIOUS_BAR_DISABLED_MESSAGE =
    "Previous Bar will return in a future replay checkpoint update.";
inline constexpr std::string_view TICK_REPLAY_SEEK_UNAVAILABLE_MESSAGE =
    "Home, End and Restart are not available in Tick Replay yet.";

using ReplayNavigationSchedulerFactory =
    std::function<std::unique_ptr<ReplayNavigationScheduler>(ReplayNavigationOperations)>;

//! What the executors reach outside the replay engine. The controls refresh
//! and the status bar are the candle step's workspace hooks; here is the rest.
struct ReplayShellPorts {
    //! Required: the control state's can_step_forward (paused, engine available,
    //! a next bar exists, no candle navigation busy).
    std::function<bool()> can_step_forward;
    //! Required: whether a replay engine is available for the controls.
    std::function<bool()> engine_available;
    //! Required: builds the scheduler over the four operations (the Qt one in the application).
    ReplayNavigationSchedulerFactory make_navigation_scheduler;

    std::function<void()> refresh_terminal_tables;
    //! The large-candle diagnostic: a next candle begins.
    std::function<void()> begin_next_candle;
    //! Times `body` as the telemetry event "NEXT_BAR" with the timeframe's text; empty: runs it.
    std::function<void(std::string_view timeframe, const std::function<void()>& body)> time_next_bar;
    //! One tick-mode step that is not deferred (it publishes when due).
    std::function<std::optional<ReplayWorkResult>()> tick_mode_step;
    //! Starts the tick next-bar navigation (it continues itself in chunks).
    std::function<void()> tick_next_bar;
    //! Whether a tick next-bar navigation runs.
    std::function<bool()> tick_next_bar_running;
    //! Finishes a running tick next-bar as cancelled, publishing what it processed.
    std::function<void()> cancel_tick_next_bar;
    //! Whether the tick replay's candle table has rows (what Play needs in tick replay).
    std::function<bool()> tick_candles_present;
    //! The timeframe change executor.
    std::function<void(const std::string&)> change_timeframe;
    //! Re-registers the current services with the simulation runtime.
    std::function<void()> sync_simulation_runtime_references;
};

//! The fields of the shell's replay state the executors read and write.
struct ReplayShellState {
    std::string replay_mode{CANDLE_REPLAY_MODE};
    //! Not owned; null outside tick replay.
    TickReplayEngine* tick_replay_engine = nullptr;
};

class ReplayShell {
public:
    //! `step` (and its context and services) must outlive the shell. Throws
    //! core::ValueError when a required port is empty.
    ReplayShell(CandleReplayStep& step, CandleReplaySchedule schedule, ReplayShellPorts ports,
                std::optional<CandleReplayCoordinatorOptions> navigation_options = std::nullopt);
    ReplayShell(const ReplayShell&) = delete;
    ReplayShell& operator=(const ReplayShell&) = delete;

    [[nodiscard]] ReplayShellState& state() noexcept { return state_; }
    [[nodiscard]] const ReplayShellState& state() const noexcept { return state_; }
    [[nodiscard]] ReplayApplicationController& controller() noexcept { return *controller_; }
    [[nodiscard]] CandleReplayNavigation& navigation() noexcept { return navigation_; }
    [[nodiscard]] CandleReplayStep& step() noexcept { return *step_; }
    [[nodiscard]] ReplayPlaybackCoordinator& coordinator() const noexcept {
        return step_->context().replay_manager->playback_coordinator();
    }
    //! Null until the first navigation request.
    [[nodiscard]] ReplayNavigationScheduler* navigation_scheduler() const noexcept { return scheduler_.get(); }
    //! The scheduler, created on the first call (and then registered with the runtime).
    ReplayNavigationScheduler& replay_nav_scheduler();

    [[nodiscard]] bool is_tick_replay_mode() const noexcept { return state_.replay_mode == TICK_REPLAY_MODE; }
    //! Whether Home, End and Restart can run now (not in tick replay); the controls disable them otherwise.
    [[nodiscard]] bool tick_seek_available() const noexcept { return !is_tick_replay_mode(); }
    //! The tick cursor's current index (-1 without a current tick); none without an engine.
    [[nodiscard]] std::optional<std::int64_t> tick_position() const;

    // --- entry points (what panels, keys and the chart call) -----------------
    void play() { controller_->play(); }
    void pause() { controller_->pause(); }
    void next_candle();
    void previous_candle() { controller_->previous_bar(); }
    void replay_home() { controller_->home(); }
    void replay_end() { controller_->end(); }
    //! The panel's play/pause: pauses while a candle navigation runs, otherwise toggles.
    void toggle_replay_from_panel();
    //! The speed selectors' text. False when the text names no supported speed:
    //! the speed is kept, the status bar says why and the controls are refreshed.
    bool change_replay_speed(std::string_view text);

    // --- executors -----------------------------------------------------------
    void execute_replay_play();
    void execute_replay_pause();
    void execute_replay_stop() { execute_replay_pause(); }
    void execute_replay_restart();
    std::optional<ReplayWorkResult> execute_replay_next_tick();
    void execute_replay_next_bar();
    void execute_replay_previous_bar();
    void execute_replay_home_command();
    void execute_replay_end_command();
    //! The replay manager's set_speed, then the controls; its errors propagate.
    void execute_replay_speed_change(const ReplaySpeedValue& speed);
    std::string set_replay_mode(const std::string& mode);
    void execute_replay_reset();

    // --- the scheduler's operations ------------------------------------------
    void execute_next_candle_step();
    void execute_previous_candle_step();
    //! The candle Home and End jumps; refused (with the message) in tick replay.
    bool execute_replay_home();
    bool execute_replay_end();

    //! Drops the scheduler's queue (the navigation queue clear calls it).
    void clear_navigation_scheduler();

private:
    void absolute_command(bool home);
    bool refuse_in_tick_replay();
    void sync_controls() const;
    void show_status(std::string_view text) const;
    [[nodiscard]] TickReplayEngine* tick_engine() const noexcept {
        return is_tick_replay_mode() ? state_.tick_replay_engine : nullptr;
    }

    CandleReplayStep* step_;
    ReplayShellPorts ports_;
    ReplayShellState state_;
    CandleReplayNavigation navigation_;
    std::unique_ptr<ReplayNavigationScheduler> scheduler_;
    std::unique_ptr<ReplayApplicationController> controller_;
};

}  // namespace tav::replay
