// replay/CandleReplayStep.hpp
//
// The candle side of the replay engine. A unit is one source event: the
// reveal of exactly one more row of the one-minute source. An event is
// committed in a fixed order — projection first, then pending orders, then
// the open positions and the account — so a pending order that triggers on
// an event has its exits evaluated on that same event. Runs of events stop
// after the first terminal one (a trade closed, or a pending order triggered
// or was rejected). Visuals are refreshed inside one chart publication batch.
//
// Home and End jump the cursor without committing events. Committing none
// would leave open trades and pending orders judged against prices they never
// saw (End skips their stop-loss, take-profit and triggers; Home puts the
// time before a later entry), so both are refused while any position or
// pending order exists and allowed only when the account is flat.
//
// Nothing here catches errors: they reach the caller (playback, the Next
// Candle coordinator, the navigation scheduler). GUI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "replay/CallbackReplayUnitExecutor.hpp"
#include "replay/CandleProjectionPublisher.hpp"
#include "replay/CandleReplayContext.hpp"
#include "replay/CandleReplayHooks.hpp"
#include "replay/ReplayClock.hpp"
#include "replay/ReplayWorkResult.hpp"

namespace tav::replay {

//! The timed segments of an event, in profile order.
enum class CandleEventSegment : std::size_t {
    PROJECTION,
    PREPARE_TRADE,
    PENDING_ORDERS,
    OPEN_TRADE_EXIT,
    MARKET_STATE,
    EVENT_TOTAL,
};
inline constexpr std::array<std::string_view, 6> CANDLE_EVENT_SEGMENT_NAMES{
    "projection_ms", "prepare_trade_ms", "pending_orders_ms", "open_trade_exit_ms", "market_state_ms",
    "event_total_ms"};

struct CandleEventSegmentProfile {
    std::int64_t calls = 0;
    double total_ms = 0.0;
    double maximum_ms = 0.0;
    bool operator==(const CandleEventSegmentProfile&) const = default;
};

//! The status-bar text when Home or End is refused.
inline constexpr std::string_view HOME_END_REFUSED_MESSAGE =
    "Home and End are unavailable while positions or pending orders are open.";

class CandleReplayStep {
public:
    //! `context` and `publisher` must outlive the step; `clock` defaults to the steady clock.
    CandleReplayStep(CandleReplayContext& context, CandleProjectionPublisher& publisher,
                     CandleReplayTradingHooks trading = {}, CandleReplayWorkspaceHooks workspace = {},
                     ReplayClock* clock = nullptr);

    [[nodiscard]] CandleReplayContext& context() noexcept { return *context_; }
    [[nodiscard]] CandleProjectionPublisher& publisher() noexcept { return *publisher_; }
    [[nodiscard]] const CandleReplayTradingHooks& trading() const noexcept { return trading_; }
    [[nodiscard]] const CandleReplayWorkspaceHooks& workspace() const noexcept { return workspace_; }
    void set_trading_hooks(CandleReplayTradingHooks hooks) { trading_ = std::move(hooks); }
    void set_workspace_hooks(CandleReplayWorkspaceHooks hooks) { workspace_ = std::move(hooks); }

    // --- cursor queries ---------------------------------------------------
    [[nodiscard]] std::size_t source_cursor_bar() const;
    [[nodiscard]] std::optional<core::UtcTime> source_cursor_timestamp() const;
    [[nodiscard]] std::optional<core::UtcTime> authoritative_cursor_timestamp() const;
    [[nodiscard]] std::size_t next_selected_timeframe_source_cursor_bar();

    // --- steps ------------------------------------------------------------
    std::shared_ptr<const CausalProjection> rebuild_projection_for_source_cursor(
        std::size_t source_cursor_bar, CandlePublicationMode publication_mode = CandlePublicationMode::REPLACE,
        bool initialize_view = false, bool invalidate_indicators = true, bool publish_chart_model = true);
    //! Commits the event that makes the cursor `source_cursor_bar`.
    ReplayWorkResult process_source_event(std::size_t source_cursor_bar, bool publish_chart_model = true);
    ReplayWorkResult step(bool defer_publication = false);
    ReplayWorkResult step_to_source_cursor(std::size_t target_source_cursor_bar, bool defer_publication = false,
                                           bool publish_intermediate_chart_model = true);
    //! False without a chart.
    bool refresh_visuals(bool force = false);

    // --- Home and End -----------------------------------------------------
    //! False when refused (positions or pending orders exist) or without source rows.
    bool execute_home();
    bool execute_end();
    //! Whether Home and End may run now: no open position, no pending order.
    [[nodiscard]] bool home_end_allowed() const;
    //! Moves the cursor to `cursor` (clamped to 1..rows) for a jump to a time: forward by
    //! committing every event on the way, as playback would; back as Home does, which needs
    //! a flat account. False when refused (back with positions or pending orders) or without
    //! source rows; nothing is said, the caller tells why.
    bool move_cursor_for_jump(std::size_t cursor);

    // --- deferred trade UI and the event profile ---------------------------
    //! Set by the trading workspace when it skipped UI work during a deferred run.
    void mark_deferred_trade_ui_dirty() noexcept { deferred_trade_ui_dirty_ = true; }
    [[nodiscard]] bool deferred_trade_ui_dirty() const noexcept { return deferred_trade_ui_dirty_; }
    //! Reactivates the active trade when UI work was deferred, and clears the flag.
    void apply_deferred_trade_ui();
    void reset_event_profile() noexcept;
    void record_event_segment(CandleEventSegment segment, double elapsed_seconds) noexcept;
    [[nodiscard]] const std::array<CandleEventSegmentProfile, 6>& event_profile() const noexcept { return profile_; }
    //! {segment name: {calls, total_ms, maximum_ms}}.
    [[nodiscard]] core::Json event_profile_json() const;

    //! The playback executor: step with publication deferred, force = visual refresh,
    //! slices inside one chart publication batch.
    [[nodiscard]] std::unique_ptr<CandleReplayUnitExecutor> make_unit_executor();

private:
    [[nodiscard]] bool jump(std::size_t cursor);
    [[nodiscard]] CandleReplayMarketSnapshot snapshot() const;
    [[nodiscard]] double seconds_since(std::chrono::nanoseconds start) { return (clock_->now() - start).count() / 1e9; }

    CandleReplayContext* context_;
    CandleProjectionPublisher* publisher_;
    CandleReplayTradingHooks trading_;
    CandleReplayWorkspaceHooks workspace_;
    ReplayClock* clock_;
    std::array<CandleEventSegmentProfile, 6> profile_{};
    bool deferred_trade_ui_dirty_ = false;
    //! A refresh is under way; one asked from inside it (a pause its own valuation caused) waits for it.
    bool refreshing_visuals_ = false;
    //! A refresh was asked while a playback slice held the chart's batch: it runs when the slice ends.
    bool refresh_after_slice_ = false;
    CandleChartPort* batch_chart_ = nullptr;  //!< the chart a playback slice opened a batch on
};

}  // namespace tav::replay
