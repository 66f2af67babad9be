// replay/TickReplayShell.hpp
//
// The tick replay operations of the shell: set-up of a tick replay from a
// dataset path, the pre-start history of each timeframe (from the bounded
// tick context of a VAZA replay, else from the loaded candle source on the
// builder's UTC grid) and its merge with the live candles, the chart-row
// cache behind `active_df`, the incremental chart update after steps, one
// tick unit (Next Tick and the playback executor's unit), Next Bar in chunks
// and the paced tick publication.
//
// Set-up is all or nothing: the stack is opened, positioned, seeded and
// stepped in locals and only a complete one is committed. A failure closes
// what was opened, leaves no engine behind and re-registers the runtime, so
// no "a tick engine exists" test sees a half-built replay.
//
// The chart is reached through the candle chart port, the trading side and
// the workspace window through hooks; an empty hook does nothing and answers
// "nothing to do". Every operation here runs on the GUI thread; errors reach
// the caller (the slot or timer that called in is the exception boundary).
//
// The tick unit is the hot path of MAX playback: with null trading hooks it
// allocates nothing per tick and reads no clock unless a publication may be due.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CandleSeries.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "replay/BoundedTickHistoricalContextProvider.hpp"
#include "replay/CallbackReplayUnitExecutor.hpp"
#include "replay/CandleReplayContext.hpp"
#include "replay/CandleReplayHooks.hpp"
#include "replay/NextBarNavigation.hpp"
#include "replay/ReplayClock.hpp"
#include "replay/ReplayShell.hpp"
#include "replay/ReplayWorkResult.hpp"
#include "replay/TickReplayStack.hpp"

namespace tav::replay {

inline constexpr double TICK_CHART_FRAME_SECONDS = 0.15;
inline constexpr int TICK_CHART_FRAME_MS = 150;
inline constexpr double TICK_ACCOUNT_FRAME_SECONDS = 0.1;
inline constexpr double TICK_TERMINAL_FRAME_SECONDS = 0.5;
inline constexpr double TICK_INDICATOR_FRAME_SECONDS = 0.25;
inline constexpr double TICK_PERF_LOG_SECONDS = 2.0;
inline constexpr double TICK_NEXT_BAR_BUDGET_MS = 12.0;
inline constexpr std::int64_t TICK_NEXT_BAR_CHECK_INTERVAL = 32;

inline constexpr std::string_view TICK_REPLAY_REQUIRES_TICK_FILE_MESSAGE =
    "Tick Replay requires a Dukascopy tick CSV. Download Dukascopy data or load a candle CSV that has a matching "
    "tick data file.";
inline constexpr std::string_view TICK_REPLAY_NO_TICKS_MESSAGE = "Tick Replay could not find any ticks in the selected file.";
inline constexpr std::string_view PROP_FIRM_CHALLENGE_MODE = "Prop Firm Challenge";
inline constexpr std::string_view VAZA_HISTORY_SOURCE_TYPE = "VAZA indexed bounded context";

//! What a tick set-up needs of the simulation configuration.
struct TickReplaySetupConfig {
    //! Empty: no tick dataset.
    std::string tick_path;
    std::string timeframe = "M1";
    std::string symbol;
    core::UtcTime start_datetime{};
};

//! A tick file opened for a replay, its cursor just before the first tick to step.
struct OpenedTickReplay {
    TickReplayStack stack;
    std::int64_t start_index = 0;
    //! The first tick stepped: the start, or the first tick of the forming candle when it is rebuilt.
    std::int64_t reconstruction_start = 0;
    core::UtcTime start_time{};
};

//! The trading side's per-tick work. The snapshot is taken from the current tick.
struct TickReplayTradingHooks {
    std::function<bool()> has_pending_orders;
    //! A position is open or a challenge session runs (it resets a stale margin call itself).
    std::function<bool()> requires_account_evaluation;
    std::function<std::vector<PendingOrderResult>(const storage::Tick& tick)> evaluate_pending_orders;
    //! The trade adapter's replay trade context at the tick (none: a fresh snapshot).
    std::function<std::any(const storage::Tick* tick)> prepare_trade_replay_step;
    //! Stop-loss and take-profit; true when a trade closed.
    std::function<bool(const std::any& context)> evaluate_open_trade_exit;
    //! Floating profit, swap announcements and the stop-out protection.
    std::function<void(const std::any& context)> update_tick_floating_pnl;
    //! The floating profit at the last record when the batch provably causes no
    //! lifecycle effect (with the stop-out engine's levels); none otherwise.
    //! Empty: never proven, so no batch while account evaluation is needed.
    std::function<std::optional<double>(RawTickRange records)> safe_tick_batch_final_floating_pnl;
    //! "Training Mode" when empty.
    std::function<std::string()> current_mode;
    //! Whether the tick provably changes nothing its trade work would change
    //! but the floating valuation. Inside a playback slice such a tick skips
    //! its trade work; the trading side works the last tick of a run of them
    //! when the run ends (before the work of the next tick that is not quiet,
    //! and at `quiet_run_ended`), so that every tick's work finds the book as
    //! the work of every tick before it would have left it. Empty: every tick
    //! does its work.
    std::function<bool(const storage::Tick& tick)> tick_is_quiet;
    //! The end of a playback slice, before its publication: the run of quiet
    //! ticks ends, and what the quiet test rests on may change before the next.
    std::function<void()> quiet_run_ended;
};

struct TickReplayWorkspaceHooks {
    //! The chart view with soft follow and without indicators.
    std::function<void()> update_view;
    std::function<void()> refresh_indicators;
    //! The account figures and the open positions' rows, read once per publication.
    std::function<void()> refresh_account_and_open_rows;
    std::function<void()> refresh_trade_lines;
    std::function<void()> sync_replay_controls;
    std::function<void(const std::string&)> show_status_message;
};

using TickReplayStackOpener =
    std::function<TickReplayStack(const std::filesystem::path& path, const std::string& timeframe,
                                  const std::string& symbol)>;
using TickHistoryProviderFactory = std::function<std::shared_ptr<BoundedTickHistoricalContextProvider>(
    const std::filesystem::path& path, core::UtcTime replay_start, const TickPreparationInstrument& instrument)>;

//! What a hand-off point of the tick set-up saw of its candles.
struct TickHandoffCandles {
    std::size_t count = 0;
    std::optional<core::UtcTime> first;
    std::optional<core::UtcTime> last;
};

//! What the tick UI profiler is fed from tick replay; every feed may be empty.
struct TickUiProfileFeeds {
    //! The start of a tick-mode step, with the playback timer's interval and
    //! the step's start on the replay clock, in seconds: every step outside
    //! a playback slice; inside one its first step, and at its end the last
    //! two steps, their starts spread evenly over the slice (the steps of a
    //! slice follow one another with nothing between them).
    std::function<void(std::int64_t interval_ms, double started_seconds)> tick_timer;
    //! Processed ticks and the milliseconds of their whole steps: one tick
    //! per step outside a playback slice, a slice's ticks at its end inside.
    std::function<void(std::int64_t ticks, double steps_ms)> tick_processed;
    //! The chart's candle table built from the tick builders.
    std::function<void(double ms)> dataframe_export;
    //! The chart view refresh inside a visuals refresh.
    std::function<void(double ms)> view_updated;
    //! The end of every visuals refresh the frame throttle let through.
    std::function<void()> visuals_refreshed;
};

struct TickReplayPorts {
    TickUiProfileFeeds profile;
    //! The always-on hand-off trace: a point name, the point's values and its candles. Empty: none.
    std::function<void(std::string_view point, const core::Json& values, const std::optional<TickHandoffCandles>&)>
        trace_historical_context_handoff;
    //! Empty: open_tick_replay_stack with the status message as progress.
    TickReplayStackOpener open_stack;
    //! Supersedes background timeframe preparation and advances the dataset
    //! source coordinator's session ("tick_replay_setup").
    std::function<void()> supersede_preparations;
    std::function<void()> sync_simulation_runtime_references;
    //! The instrument identity fields for the history provider (symbol given, else the context's).
    std::function<TickPreparationInstrument(const std::string& symbol)> provider_identity_fields;
    //! Empty: a BoundedTickHistoricalContextProvider on the path.
    TickHistoryProviderFactory make_history_provider;
    //! Runs `work` on a zero-delay single-shot timer. Empty: Next Bar runs its chunks back to back.
    std::function<void(std::function<void()> work)> schedule_zero_delay;
    //! Runs `work` once after `delay_ms` on a single-shot timer. Empty: a Next
    //! Tick inside the chart's frame interval is shown with the next publication.
    std::function<void(int delay_ms, std::function<void()> work)> schedule_after;
};

//! The running Next Bar.
struct TickNextBarState {
    std::uint64_t serial = 0;  //!< identity of this navigation
    NextBarTarget target;
    std::uint64_t generation = 0;
    std::int64_t ticks_processed = 0;
    bool profile_next_candle = false;
    std::int64_t peek_calls = 1;
    double peek_ms = 0.0;
    double step_ms = 0.0;
    double pending_eval_ms = 0.0;
    double trade_eval_ms = 0.0;
    double pnl_ms = 0.0;
    double fast_batch_ms = 0.0;
    double fast_safety_ms = 0.0;
    double chart_apply_ms = 0.0;
    double visual_refresh_ms = 0.0;
};

//! Timeframe code to its history trace record.
using TickHistoryTrace = std::map<std::string, core::Json, std::less<>>;

//! The shell's tick fields.
struct TickReplayShellState {
    TickReplayStack stack;
    std::shared_ptr<BoundedTickHistoricalContextProvider> tick_historical_context_provider;
    TickHistoryTrace tick_historical_context_trace;
    //! The start of the running tick replay: where the history of every
    //! timeframe ends and the candles of the replayed ticks begin.
    std::optional<core::UtcTime> tick_replay_start;
    //! The dataset path of the running tick replay (the chart's source label).
    std::string selected_tick_path;
    //! The candle table of the selected timeframe.
    std::shared_ptr<const core::CandleSeries> active_df;
    std::string tick_chart_cache_timeframe;
    std::shared_ptr<core::CandleSeries> tick_chart_cache_df;
    std::size_t tick_chart_cache_count = 0;
    bool tick_indicator_update_due = false;
    double tick_last_chart_redraw_at = 0.0;
    double tick_last_account_refresh_at = 0.0;
    double tick_last_terminal_refresh_at = 0.0;
    double tick_last_indicator_refresh_at = 0.0;
    double tick_perf_window_started_at = 0.0;
    std::int64_t tick_perf_processed = 0;
    std::int64_t tick_perf_chart_redraws = 0;
    std::int64_t tick_perf_dataframe_exports = 0;
    std::int64_t tick_perf_indicator_updates = 0;
    std::int64_t tick_perf_terminal_updates = 0;
    double tick_perf_last_chart_redraw_ms = 0.0;
    std::optional<TickNextBarState> tick_next_bar_state;
    std::optional<NextBarResult> tick_next_bar_result;
};

class TickReplayShell {
public:
    //! `context` (with its services) must outlive the shell; `clock` defaults to the steady clock.
    explicit TickReplayShell(CandleReplayContext& context, TickReplayTradingHooks trading = {},
                             TickReplayWorkspaceHooks workspace = {}, TickReplayPorts ports = {},
                             ReplayClock* clock = nullptr);
    TickReplayShell(const TickReplayShell&) = delete;
    TickReplayShell& operator=(const TickReplayShell&) = delete;

    [[nodiscard]] TickReplayShellState& state() noexcept { return state_; }
    [[nodiscard]] const TickReplayShellState& state() const noexcept { return state_; }
    [[nodiscard]] CandleReplayContext& context() noexcept { return *context_; }
    void set_trading_hooks(TickReplayTradingHooks hooks) { trading_ = std::move(hooks); }
    void set_workspace_hooks(TickReplayWorkspaceHooks hooks) { workspace_ = std::move(hooks); }

    //! Developer switches, off in the shipped configuration.
    bool live_indicator_update_in_tick_mode = false;
    bool debug_tick_performance = false;

    // --- set-up ------------------------------------------------------------
    //! ValueError for a missing tick path or an empty file; preparation and
    //! store errors pass out; InvalidSeek for a start after the last tick.
    //! On failure nothing of the new replay remains and no engine is left.
    void setup_tick_replay(const TickReplaySetupConfig& config,
                           std::optional<std::int64_t> start_tick_index = std::nullopt,
                           std::optional<int> historical_context_bars = std::nullopt,
                           bool reconstruct_current_candle = false);
    //! The tick file of `config` opened and its start tick found, with the
    //! errors of setup_tick_replay's file checks; the running replay stays as
    //! it is, so a file that cannot be replayed is refused before anything goes.
    [[nodiscard]] OpenedTickReplay open_tick_replay(const TickReplaySetupConfig& config,
                                                    std::optional<std::int64_t> start_tick_index = std::nullopt,
                                                    bool reconstruct_current_candle = false);
    //! Replaces the running replay with `opened` (from open_tick_replay with the same config).
    void setup_tick_replay(const TickReplaySetupConfig& config, OpenedTickReplay opened,
                           std::optional<int> historical_context_bars = std::nullopt);
    //! Drops the stack, the provider and the tick state (a new simulation).
    void clear_tick_replay() noexcept;

    [[nodiscard]] TickReplayEngine* tick_replay_engine() const noexcept { return state_.stack.engine.get(); }
    [[nodiscard]] ReplayCursor* tick_replay_cursor() const noexcept { return state_.stack.cursor(); }

    //! The first tick at or after `instant`; the cursor is left on it.
    std::int64_t tick_index_at_or_after(core::UtcTime instant);
    //! The next step yields tick `index`.
    void position_cursor_before_tick(std::int64_t index);

    // --- accessors ---------------------------------------------------------
    [[nodiscard]] std::int64_t tick_replay_current_index() const;
    [[nodiscard]] std::optional<storage::Tick> tick_replay_current_tick() const;
    [[nodiscard]] std::optional<core::UtcTime> tick_replay_current_time() const;
    [[nodiscard]] std::int64_t tick_replay_candle_count() const;

    // --- history -----------------------------------------------------------
    void seed_tick_replay_timeframe_history(core::UtcTime start, std::optional<std::string> timeframe = std::nullopt,
                                            std::optional<int> context_bars = std::nullopt);
    [[nodiscard]] core::CandleSeries bounded_tick_history_for_timeframe(std::string_view timeframe,
                                                                        core::UtcTime start,
                                                                        std::optional<int> context_bars = std::nullopt);
    //! History plus the live candles from the start bucket on: from the container of a VAZA
    //! replay, else from the loaded one-minute source.
    void ensure_tick_replay_timeframe_history(std::string_view timeframe,
                                              std::optional<int> context_bars = std::nullopt);
    //! The fallback history from the loaded candle source, on the builder's UTC grid.
    [[nodiscard]] core::CandleSeries tick_context_candles(std::string_view timeframe, core::UtcTime start,
                                                          std::optional<int> context_bars = std::nullopt) const;

    // --- chart rows ----------------------------------------------------------
    //! The candle table of the timeframe (default: the manager's current), from the cache.
    [[nodiscard]] std::shared_ptr<const core::CandleSeries> tick_candles_for_chart(
        std::optional<std::string> timeframe = std::nullopt);
    void sync_tick_active_candles();
    void seed_ovt_tick_chart_model(std::optional<std::string> timeframe = std::nullopt);
    //! True when the builder now holds a candle the chart model did not.
    bool apply_latest_tick_candle_to_ovt_chart();

    // --- stepping ------------------------------------------------------------
    ReplayWorkResult replay_tick_mode_step(bool force_redraw = false, bool defer_publication = false);
    //! Starts a Next Bar, or runs one more chunk of the running one.
    void next_tick_replay_bar();
    [[nodiscard]] bool tick_next_bar_running() const noexcept { return state_.tick_next_bar_state.has_value(); }
    //! The navigation-queue clear: a running Next Bar ends as CANCELLED
    //! "navigation command cancelled", publishing what it processed.
    void cancel_tick_next_bar();
    [[nodiscard]] NextBarResult build_next_bar_result(NextBarOutcome outcome, const TickNextBarState* state,
                                                      std::string_view reason) const;
    [[nodiscard]] bool tick_redraw_due() const;
    bool refresh_tick_replay_visuals(bool force = false);
    void log_tick_performance();

    //! The playback executor of tick replay: units with publication deferred,
    //! the forced visual refresh as publication, slices in one chart batch.
    [[nodiscard]] std::unique_ptr<TickReplayUnitExecutor> make_unit_executor();

private:
    void trace_handoff(std::string_view point, const core::Json& values,
                       const std::optional<TickHandoffCandles>& candles) const;
    struct ChunkOutcome {
        NextBarOutcome outcome;
        std::string_view reason;
    };
    struct TradingStep {
        bool trade_closed = false;
        bool pending_results = false;
    };

    [[nodiscard]] double now_seconds() const { return static_cast<double>(clock_->now().count()) / 1e9; }
    [[nodiscard]] ReplayPlaybackCoordinator& coordinator() const {
        return context_->replay_manager->playback_coordinator();
    }
    [[nodiscard]] const std::string& current_timeframe() const;
    [[nodiscard]] bool own_chart() const noexcept { return context_->chart != nullptr && context_->chart->is_ovt_engine(); }
    void sync_controls() const;
    void show_status(const std::string& text) const;
    //! The history, the steps into the start tick and the commit of an opened replay.
    void install_tick_replay(const TickReplaySetupConfig& config, OpenedTickReplay opened,
                             std::optional<int> historical_context_bars);
    TradingStep run_trading_step(bool pending, bool account);
    [[nodiscard]] core::CandleSeries provider_history(BoundedTickHistoricalContextProvider& provider,
                                                      std::string_view timeframe, std::optional<int> context_bars,
                                                      TickHistoryTrace& trace);
    void run_next_bar(std::optional<std::uint64_t> continuation_of);
    //! One chunk; nothing when the chunk ran out of budget.
    std::optional<ChunkOutcome> run_next_bar_chunk(TickNextBarState& state);
    void finish_next_bar(NextBarOutcome outcome, std::string_view reason);
    void reset_tick_state();
    //! A Next Tick whose publication the frame interval held back is shown when the interval ends.
    void schedule_trailing_refresh();

    CandleReplayContext* context_;
    TickReplayTradingHooks trading_;
    TickReplayWorkspaceHooks workspace_;
    TickReplayPorts ports_;
    ReplayClock* clock_;
    TickReplayShellState state_;
    std::uint64_t next_bar_serial_ = 0;
    CandleChartPort* batch_chart_ = nullptr;
    bool trailing_refresh_scheduled_ = false;
    //! Between a playback slice's start and its end.
    bool slice_open_ = false;
    //! What the profiler hears of a slice's steps when the slice ends: the
    //! clock is read at its first step and at its end, not at every step.
    struct SliceProfile {
        std::optional<std::chrono::nanoseconds> first_started;
        std::int64_t started = 0;
        std::int64_t processed = 0;
    };
    SliceProfile slice_profile_;
    //! The end of a slice: ends the trading side's run of quiet ticks, then
    //! hands the slice's step timings to the profiler.
    void end_slice_work() noexcept;
    void end_quiet_run() noexcept;
    void report_slice_profile() noexcept;
};

//! Points the command executors' tick ports (Next Tick, Next Bar, its running
//! test and its cancellation) at `tick`, which must outlive the ports.
void bind_tick_replay_commands(ReplayShellPorts& ports, TickReplayShell& tick);

}  // namespace tav::replay
