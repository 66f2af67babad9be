// replay/ReplayControlState.hpp
//
// Turns the replay's authoritative state (the controller's observation, the
// candle source cursor, the tick engine's statistics) into what the user
// sees: the chart's replay state, the status word, the navigation buttons
// and their tooltip, the progress and speed of the control panel, the
// workspace status header and the trader utilities line. It also loads the
// projection into the chart and refreshes the chart and its overlays after
// replay changes. Nothing here changes replay state; the only state kept is
// the last navigation snapshot, which suppresses repeated identical button
// updates and is keyed by the panel's serial, so a new panel is always
// updated once.
//
// The control panel and the workspace window are reached through ports;
// every optional operation is announced by an `offers_*` query and called
// only when offered. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/Json.hpp"
#include "replay/CandleReplayStep.hpp"
#include "replay/ReplayApplicationController.hpp"
#include "replay/TickReplayEngine.hpp"

namespace tav::replay {

inline constexpr std::string_view REPLAY_STATUS_PLAYING = "Playing";
inline constexpr std::string_view REPLAY_STATUS_PAUSED = "Paused";
inline constexpr std::string_view REPLAY_STATUS_STOPPED = "Stopped";

inline constexpr std::string_view NEXT_TOOLTIP_CANDLE_PROCESSING =
    "Next Candle is processing. Pause or Stop remains available.";
inline constexpr std::string_view NEXT_TOOLTIP_PAUSE_FIRST = "Pause replay to use Next Bar.";
inline constexpr std::string_view NEXT_TOOLTIP_ENGINE_UNAVAILABLE = "Replay engine is unavailable.";
inline constexpr std::string_view NEXT_TOOLTIP_NO_NEXT_BAR = "No next replay bar is available.";

inline constexpr std::string_view PROGRESS_NO_DATASET = "No dataset";
inline constexpr std::string_view SESSION_STATUS_COMPLETED = "Completed";
inline constexpr std::string_view SESSION_STATUS_RUNNING = "Running";
inline constexpr std::string_view SESSION_STATUS_PAUSED = "Paused";

inline constexpr std::string_view PROP_FIRM_TRADING_MODE = "Prop Firm Challenge";
//! The chart source label when neither a tick file nor a candle file was selected.
inline constexpr std::string_view SIMULATOR_CHART_SOURCE = "simulator";

//! The navigation control state; `entries` gives its keys in their fixed order.
struct ReplayNavigationControlState {
    std::string replay_state;
    std::string replay_mode;
    std::string trading_mode;
    std::string trading_panel_mode;
    bool prop_firm_mode = false;
    std::int64_t current_replay_index = 0;
    std::optional<std::int64_t> current_tick_index;
    bool replay_engine_available = false;
    bool has_next_candle = false;
    bool has_previous_candle = false;
    bool can_step_forward = false;
    bool can_step_backward = false;
    bool candle_navigation_busy = false;
    bool resume_enabled = true;
    bool previous_enabled = false;
    bool next_enabled = false;
    std::string next_tooltip;

    friend bool operator==(const ReplayNavigationControlState&, const ReplayNavigationControlState&) = default;

    //! The state as a JSON object (sorted keys when dumped); a missing tick index is null.
    [[nodiscard]] core::Json to_json() const;
};

//! "No dataset" for a total of 0, else the integer percentage of current over
//! total (current at least 0, capped at 100) followed by "%".
[[nodiscard]] std::string replay_progress_text(std::int64_t current_position, std::int64_t total);
//! "Completed" when stopped at the end, "Running" while playing, else "Paused".
[[nodiscard]] std::string_view replay_session_status(std::string_view status, bool at_end) noexcept;
//! The next button's tooltip, first match wins.
[[nodiscard]] std::string_view replay_next_tooltip(std::string_view status, bool candle_navigation_busy,
                                                   bool engine_available, bool has_next) noexcept;

//! What the control panel shows. Each panel takes a serial of its own when made.
class ReplayControlPanelPort {
public:
    ReplayControlPanelPort();
    virtual ~ReplayControlPanelPort() = default;
    ReplayControlPanelPort(const ReplayControlPanelPort&) = delete;
    ReplayControlPanelPort& operator=(const ReplayControlPanelPort&) = delete;

    [[nodiscard]] std::uint64_t panel_serial() const noexcept { return serial_; }

    [[nodiscard]] virtual bool offers_speed() const { return false; }
    //! Selects the speed in the speed selectors with their change signals blocked.
    virtual void show_replay_speed(const ReplaySpeedValue& /*speed*/) {}
    virtual void set_replay_status(std::string_view status) = 0;
    [[nodiscard]] virtual bool offers_navigation_buttons() const { return false; }
    virtual void update_navigation_buttons(bool /*resume_enabled*/, bool /*previous_enabled*/, bool /*next_enabled*/,
                                           std::string_view /*next_tooltip*/) {}
    [[nodiscard]] virtual bool offers_playback_summary() const { return false; }
    virtual void update_playback_summary(std::string_view /*status*/, std::string_view /*replay_time*/,
                                         std::string_view /*speed*/, std::string_view /*progress*/,
                                         std::string_view /*session_status*/, std::string_view /*mode*/) {}
    [[nodiscard]] virtual bool offers_trader_utilities() const { return false; }
    virtual void update_trader_utilities(std::string_view /*session*/, std::string_view /*spread*/) {}
    //! Marks the timeframe in the panel's timeframe box, its change signal blocked.
    virtual void set_timeframe_value(std::string_view /*timeframe*/) {}

private:
    std::uint64_t serial_;
};

//! What the workspace window offers the replay controls and the timeframe switch.
class ReplayWorkspaceWindowPort {
public:
    virtual ~ReplayWorkspaceWindowPort() = default;

    //! Null: the window has no control panel.
    [[nodiscard]] virtual ReplayControlPanelPort* control_panel() = 0;
    [[nodiscard]] virtual bool offers_workspace_status() const { return false; }
    //! `navigation` is null when no navigation state was computed.
    virtual void update_workspace_status(std::string_view /*status*/,
                                         const ReplayNavigationControlState* /*navigation*/) {}
    [[nodiscard]] virtual std::string current_replay_timestamp_text() const { return {}; }
    //! A transient status-bar message (3500 ms).
    virtual void show_status_message(std::string_view /*text*/) {}
    //! Stores the timeframe and marks it on the toolbar and the panel with their signals blocked.
    virtual void set_current_timeframe(std::string_view /*timeframe*/) {}
};

//! What the control state reads besides the candle context and the controller.
struct ReplayControlSources {
    //! Required: the shell's replay mode ("Candle Replay" or "Tick Replay").
    std::function<std::string()> replay_mode;
    //! The tick engine (null outside tick replay); empty: none.
    std::function<TickReplayEngine*()> tick_replay_engine;
    //! Rows of the tick replay's candle table (its `active_df`); empty: none.
    std::function<std::size_t()> tick_active_rows;
    //! Whether a tick cursor exists; empty: the engine's own cursor decides.
    std::function<bool()> tick_cursor_exists;
    //! Whether a Next Candle navigation is active; empty: never.
    std::function<bool()> candle_navigation_busy;
    //! The trading mode ("Training Mode" or "Prop Firm Challenge"); empty: "Training Mode".
    std::function<std::string()> trading_mode;
    std::function<std::string()> trading_panel_mode;
    //! (session, spread); empty: nothing is passed to the panel.
    std::function<std::pair<std::string, std::string>()> trader_utility_values;
    //! The replay diagnostics switch; empty: off.
    std::function<bool()> replay_diagnostics_enabled;
    //! Where diagnostic lines go; empty: standard output.
    std::function<void(std::string_view)> print_line;
    //! The selected tick file and candle file (empty when none).
    std::function<std::string()> selected_tick_path;
    // Refreshes after replay changes; each may be empty.
    std::function<void()> validate_chart_visible_state;
    std::function<void()> invalidate_session_overlay;
    std::function<void()> clear_session_indicator;
    std::function<void()> refresh_session_overlay;
    std::function<void()> refresh_news_chart_markers;
    std::function<void()> refresh_indicators;
    //! Passes the trading mode to the chart (the own engine's set_mode).
    std::function<void(const std::string&)> set_chart_mode;
    //! The tick context switch to the current timeframe (no drawings, no trade refresh).
    std::function<void(const std::string&)> apply_tick_replay_timeframe_context;
    // Diagnostics; each may be empty (nothing is measured or recorded).
    //! Runs a whole view refresh (`body`), timing it.
    std::function<void(const std::function<void()>& body)> time_view_update;
    //! A fresh view's replay state reached the chart: the replay's progress
    //! position and the chart's current bar, for the hand-off trace.
    std::function<void(std::int64_t replay_progress_position, std::int64_t chart_current_bar)> trace_final_rendered;
};

class ReplayControlState {
public:
    //! `controller` and `step` (with its context) must outlive this object. Throws
    //! core::ValueError when `replay_mode` is empty.
    ReplayControlState(ReplayApplicationController& controller, CandleReplayStep& step,
                       ReplayControlSources sources);

    //! Null: no window.
    void set_workspace_window(ReplayWorkspaceWindowPort* window) noexcept { window_ = window; }
    [[nodiscard]] ReplayWorkspaceWindowPort* workspace_window() const noexcept { return window_; }

    // --- predicates and counts ----------------------------------------------
    [[nodiscard]] bool is_tick_replay_mode() const;
    [[nodiscard]] bool replay_engine_available() const;
    [[nodiscard]] bool replay_has_next_candle() const;
    [[nodiscard]] bool replay_has_previous_candle() const;
    [[nodiscard]] bool replay_is_at_end() const;
    [[nodiscard]] std::string replay_state_label() const;
    [[nodiscard]] std::int64_t replay_chart_total_bars() const;
    [[nodiscard]] static std::int64_t replay_chart_current_bar(const ReplayApplicationState& state, std::int64_t total,
                                                               bool tick_engine);
    [[nodiscard]] std::int64_t replay_chart_current_bar(const ReplayApplicationState& state, std::int64_t total) const;
    //! The full extent of the selected timeframe: the denominator of the progress.
    [[nodiscard]] std::int64_t replay_header_total_bars() const;
    //! How far the replay is through its data, as (position, total): ticks
    //! replayed of all ticks in tick replay (its candle count grows with the
    //! ticks, so it would read as the end from the first tick on), else the
    //! current bar of the selected timeframe's bars.
    [[nodiscard]] std::pair<std::int64_t, std::int64_t> replay_progress_extent() const;
    [[nodiscard]] ReplayNavigationControlState replay_navigation_control_state(
        std::optional<std::string> status = std::nullopt) const;

    // --- publishing -------------------------------------------------------------
    void sync_chart_replay_state(bool follow = false, bool initialize_view = false);
    void initialize_chart();
    void update_view(bool soft_follow = false, bool update_indicators = true, bool sync_chart = true);
    void sync_replay_controls();

    //! Counts the navigation button updates made (for the dedupe's observers).
    [[nodiscard]] std::uint64_t navigation_button_updates() const noexcept { return button_updates_; }

private:
    [[nodiscard]] TickReplayEngine* tick_engine() const;
    //! Rows of `active_df`: the tick table in tick replay, else the causal projection.
    [[nodiscard]] std::size_t active_rows() const;
    [[nodiscard]] CandleReplayContext& context() const { return step_->context(); }
    void refresh_view(bool soft_follow, bool update_indicators, bool sync_chart);

    ReplayApplicationController* controller_;
    CandleReplayStep* step_;
    ReplayControlSources sources_;
    ReplayWorkspaceWindowPort* window_ = nullptr;
    std::optional<std::pair<std::uint64_t, ReplayNavigationControlState>> last_replay_navigation_snapshot_;
    std::uint64_t button_updates_ = 0;
};

}  // namespace tav::replay
