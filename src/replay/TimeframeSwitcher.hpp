// replay/TimeframeSwitcher.hpp
//
// Everything between the choice of another chart timeframe and that timeframe
// on screen. In candle replay the chart is re-projected causally from the
// one-minute source at the authoritative cursor, so a switch never reveals
// data after it. In tick replay the builder of the chosen timeframe is
// re-seeded with its pre-start history plus the live candles, and the chart
// model rebuilt from it; over a VAZA container the history of the cold
// timeframes (D1, H1, H4, W1) is prepared on the background worker while
// playback goes on, and the result published by the 25 ms poll only while it
// is the latest request. Each switch republishes the chart inside one
// publication batch followed by one forced frame, and restores the viewport
// remembered for the target timeframe or carries the outgoing one over.
//
// Safe forms chosen:
// - A switch is a transaction. When any step fails, the selected timeframe,
//   the tick engine's timeframe, the projection and the chart go back to the
//   timeframe shown before, the publication gate opens a generation for that
//   timeframe (so nothing prepared for the failed one can still publish), the
//   workspace marks the shown timeframe again and playback that the command
//   interrupted is restarted; then the error goes on to the caller's boundary.
//   Left half-done, the next replay unit would publish the new timeframe
//   incrementally onto the old timeframe's candles.
// - A cold request whose preparation failed, was cancelled or went stale, or
//   whose result the provider no longer admits, while it is still the latest
//   request, marks the shown timeframe back on the toolbar and the panel and
//   says "Could not prepare {tf} history". A completion that a newer request
//   or a switch superseded stays silent.
//
// Drawings belong to a later library: their anchor capture and re-mapping
// come in as hooks. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "replay/CandleReplayStep.hpp"
#include "replay/PreparationCompletion.hpp"
#include "replay/ReplayApplicationController.hpp"
#include "replay/ReplayClock.hpp"
#include "replay/ReplayControlState.hpp"
#include "replay/ReplayTimer.hpp"

namespace tav::replay {

class TickReplayShell;
class TickTimeframePreparationCoordinator;
class BoundedTickHistoricalContextProvider;

inline constexpr std::array<std::string_view, 4> COLD_TICK_TIMEFRAMES{"D1", "H1", "H4", "W1"};
inline constexpr int TIMEFRAME_PREPARATION_POLL_INTERVAL_MS = 25;
inline constexpr std::string_view TIMEFRAME_CHANGE_INTERRUPT_REASON = "timeframe_change";
inline constexpr std::string_view TIMEFRAME_CHANGED_INTERACTION_REASON = "timeframe_changed";

//! "Preparing {timeframe} historical context…" (the last character is U+2026).
[[nodiscard]] std::string preparing_history_message(std::string_view timeframe);
//! "Not enough tick data to build {timeframe} candles".
[[nodiscard]] std::string not_enough_tick_data_message(std::string_view timeframe);
//! "Could not prepare {timeframe} history".
[[nodiscard]] std::string preparation_failed_message(std::string_view timeframe);

//! What a switch reaches outside the replay engine; every hook may be empty.
struct TimeframeSwitchHooks {
    //! Clears the navigation queue: queued steps go, a running Next Candle is cancelled
    //! and a running tick Next Bar ends as cancelled.
    std::function<void()> clear_replay_navigation_queue;
    //! Captures the time anchors of drawings that have none yet, against the drawing time source.
    std::function<void()> capture_missing_drawing_anchors;
    //! Re-maps every drawing onto the new time axis.
    std::function<void()> remap_all_drawings;
    //! Ends any chart trade interaction with the reason given, without a refresh.
    std::function<void(std::string_view reason)> end_chart_trade_interaction;
    //! Invalidates the indicator caches, keeping published results and the chart's output.
    std::function<void()> invalidate_indicators_keep_published;
    std::function<void()> remove_indicator_panes;
    //! Refreshes the trading display without the full terminal.
    std::function<void()> refresh_trade_engine;
    //! The timeframe-switch trace (TF_SWITCH_*, PROJECTION_BUILD, VIEWPORT_RESTORE).
    std::function<void(std::string_view event, const core::Json& fields)> trace_timeframe_switch;
    //! ORVD_ASSERT_TIMEFRAME_PUBLICATION: the publication check compares every candle time. Empty: off.
    std::function<bool()> publication_assertions_enabled;
    //! The telemetry (TIMEFRAME_SWITCH and the background road's events).
    std::function<void(std::string_view event, const core::Json& fields)> record_event;
};

//! The tick side of a switch; absent outside a tick replay.
struct TickTimeframeSwitchParts {
    TickReplayShell* shell = nullptr;
    //! Null without background preparation.
    TickTimeframePreparationCoordinator* coordinator = nullptr;
    //! The poll timer, made on the first cold request and kept.
    std::function<std::unique_ptr<ReplayTimer>()> make_poll_timer;
};

class TimeframeSwitcher {
public:
    //! `controls`, `step` and `controller` must outlive the switcher; `clock` defaults to the steady clock.
    TimeframeSwitcher(ReplayControlState& controls, CandleReplayStep& step, ReplayApplicationController& controller,
                      TimeframeSwitchHooks hooks = {}, ReplayClock* clock = nullptr);
    ~TimeframeSwitcher();
    TimeframeSwitcher(const TimeframeSwitcher&) = delete;
    TimeframeSwitcher& operator=(const TimeframeSwitcher&) = delete;

    void set_tick_parts(TickTimeframeSwitchParts parts);
    void set_hooks(TimeframeSwitchHooks hooks) { hooks_ = std::move(hooks); }

    // --- entries ---------------------------------------------------------------
    //! The toolbar buttons and the panel's timeframe box.
    void change_workspace_timeframe(const std::string& timeframe);
    //! The setup window's timeframe box: selects the timeframe when data is loaded.
    void manager_timeframe_changed(const std::string& timeframe);
    //! Through the controller's change_timeframe command.
    void timeframe_changed(const std::string& timeframe);
    //! The controller's change_timeframe executor.
    void execute_replay_timeframe_change(const std::string& timeframe);

    // --- the switches ------------------------------------------------------------
    void apply_timeframe(const std::string& timeframe, bool preserve_position = true);
    void apply_tick_replay_timeframe_context(const std::string& timeframe, bool preserve_drawings = true,
                                             bool refresh_trades = true,
                                             std::optional<int> historical_context_bars = std::nullopt);
    void rebuild_tick_replay_timeframe_context(const std::string& timeframe, bool preserve_drawings,
                                               std::optional<int> historical_context_bars);
    void reassert_tick_replay_timeframe(const std::string& timeframe);
    void autoscale_chart_after_timeframe_change();

    // --- background preparation --------------------------------------------------
    //! True when the request went to the background.
    bool schedule_cold_tick_timeframe_preparation(const std::string& timeframe);
    //! The poll timer's work.
    void publish_completed_tick_preparations();
    //! Null before the first cold request.
    [[nodiscard]] ReplayTimer* poll_timer() const noexcept { return poll_timer_.get(); }

private:
    [[nodiscard]] bool has_data() const;
    [[nodiscard]] bool tick_engine_present() const;
    [[nodiscard]] std::string chart_timeframe() const;
    [[nodiscard]] double elapsed_ms(std::chrono::nanoseconds since) const;
    void mark(std::string_view timeframe) const;
    void show_status(const std::string& text) const;
    void trace(std::string_view event, core::Json fields) const;
    void record(std::string_view event, core::Json fields) const;
    void trace_request(std::uint64_t id, std::string_view previous, std::string_view requested) const;
    void trace_complete(std::string_view event, std::uint64_t id) const;
    //! Puts the shown timeframe back after a failed switch (the transaction's undo).
    void roll_back(const std::string& shown, std::size_t source_cursor_bar) noexcept;
    [[nodiscard]] BoundedTickHistoricalContextProvider* provider() const;

    ReplayControlState* controls_;
    CandleReplayStep* step_;
    ReplayApplicationController* controller_;
    TimeframeSwitchHooks hooks_;
    ReplayClock* clock_;
    TickTimeframeSwitchParts tick_;
    std::unique_ptr<ReplayTimer> poll_timer_;
    //! The gate used when the context has none.
    TimeframePublicationGate own_gate_;
};

}  // namespace tav::replay
