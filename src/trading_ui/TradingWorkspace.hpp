// trading_ui/TradingWorkspace.hpp
//
// The trading side of the replay workspace: one object holding the
// workspace-wide trading state (account, book, pending orders, draft, active
// trade, panel and placement modes, the chart trade interaction, the deferred
// trade-UI flag), with everything around it reached through the ports of
// TradingWorkspacePorts.hpp.
//
// Each replay unit calls the per-unit work in a fixed order (pending orders,
// then one replay trade context, exits, floating profit and stop-out); the
// replay engine owns that order and calls in through `candle_replay_hooks`
// and `tick_replay_hooks`. A unit with neither a PENDING order nor an account
// consumer (an open position, or a running challenge in "Prop Firm Challenge"
// mode) does no trade work at all. Inside a playback slice of tick replay a
// tick inside the quiet band (`quiet_tick`) skips its work, and the last tick
// of each run of such ticks is worked when the run ends.
//
// The member functions are split by subject: TradingWorkspace.cpp (state,
// binding, snapshot), TradingWorkspaceStep.cpp (the per-unit work, exits,
// stop-out, clean-up, refreshes and notices), TradingWorkspacePresentation.cpp
// (active trade, summaries, closed-trade recording, level edits, screenshots,
// review, formatters), TradingWorkspaceUtilities.cpp (price normalisation
// and validation, default draft levels, the interaction context, trade time,
// status and journal lines), TradingWorkspaceSizing.cpp (the ticket), and the
// order flows: TradingWorkspaceOrderFlows.cpp (market orders and drafts),
// TradingWorkspacePendingFlows.cpp (pending orders),
// TradingWorkspaceCloseFlows.cpp (closes and partial closes),
// TradingWorkspaceLiveEdits.cpp (placement mode, live level edits, the
// position line's menu and the chart keys) and
// TradingWorkspacePendingModify.cpp (pending-order modification and drags).
//
// GUI thread only; no locks.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "core/Json.hpp"
#include "instruments/PricePresentation.hpp"
#include "instruments/TradeUiProjection.hpp"
#include "replay/CandleReplayHooks.hpp"
#include "replay/TickReplayShell.hpp"
#include "trading/AccountManager.hpp"
#include "trading/CommissionEngine.hpp"
#include "trading/LeverageEngine.hpp"
#include "trading/MarginEngine.hpp"
#include "trading/PositionManager.hpp"
#include "trading/SlippageEngine.hpp"
#include "trading/SpreadEngine.hpp"
#include "trading/StopOutEngine.hpp"
#include "trading/SwapEngine.hpp"
#include "trading/adapter/ReplayTradeContext.hpp"
#include "trading/adapter/TradeEngineAdapter.hpp"
#include "trading/adapter/TradeIdGenerator.hpp"
#include "trading/history/TradeHistoryManager.hpp"
#include "trading/history/UniversalHistoryRows.hpp"
#include "trading/trade_cost_reconciliation.hpp"
#include "trading/orders/BatchActionResult.hpp"
#include "trading/orders/ChartTradeInteractionController.hpp"
#include "trading/orders/ChartTradeObjectIdentity.hpp"
#include "trading/orders/DraftOrder.hpp"
#include "trading/orders/LiveTradeEditSession.hpp"
#include "trading/orders/PendingOrderManager.hpp"
#include "trading/orders/PositionActionProjection.hpp"
#include "trading/orders/chart_trade_hit.hpp"
#include "trading/orders/draft_levels.hpp"
#include "trading/orders/PendingOrderModificationSession.hpp"
#include "trading_ui/PendingLevelLineManager.hpp"
#include "trading_ui/TradeOverlayManager.hpp"
#include "trading_ui/TradingWorkspacePorts.hpp"

namespace tav::trading_ui {

inline constexpr std::string_view TRADING_MODE_TRAINING = "Training Mode";
inline constexpr std::string_view TRADING_MODE_PROP_FIRM = "Prop Firm Challenge";
inline constexpr std::string_view TRADING_PANEL_DRAFT = "DRAFT";
inline constexpr std::string_view TRADING_PANEL_LIVE = "LIVE";
inline constexpr std::string_view TRADING_PANEL_LIVE_PREVIEW = "LIVE_PREVIEW";
inline constexpr std::string_view PLACEMENT_NONE = "NONE";
inline constexpr std::string_view PLACEMENT_LIVE_SL = "LIVE_SL";
inline constexpr std::string_view PLACEMENT_LIVE_TP = "LIVE_TP";

inline constexpr int STATUS_MESSAGE_MS = 3500;
inline constexpr int ACCOUNT_NOTICE_MS = 5000;
inline constexpr int STOP_OUT_NOTICE_MS = 15000;

inline constexpr std::string_view POSITION_CLOSED_BY_LEVEL_MESSAGE = "Position closed by SL/TP";
inline constexpr std::string_view INVALID_CHART_PRICE_MESSAGE = "Price must be finite and greater than zero.";
//! The status of a chart drag over a price the chart input adapter refuses.
inline constexpr std::string_view CHART_PRICE_INVALID_STATUS = "Invalid chart price.";
inline constexpr std::string_view POSITION_UNAVAILABLE_MESSAGE = "Position is already closed or unavailable";
//! The history file could not be written; the records stay in memory and the next write carries them.
inline constexpr std::string_view HISTORY_SAVE_FAILED_MESSAGE =
    "Trade history could not be saved to disk; this session keeps the closed trades";
inline constexpr std::string_view UNASSIGNED_ORDER_NUMBER = "Unassigned";

//! A pending-order modification's answer: true (applied), false, or the message of a refusal.
using PendingModifyAnswer = std::variant<bool, std::string>;
[[nodiscard]] inline bool pending_modify_applied(const PendingModifyAnswer& answer) noexcept {
    const bool* flag = std::get_if<bool>(&answer);
    return flag != nullptr && *flag;
}

//! The process-wide engines, built once in their order.
struct TradingWorkspaceEngines {
    std::shared_ptr<trading::LeverageEngine> leverage;
    std::shared_ptr<trading::MarginEngine> margin;
    std::shared_ptr<trading::StopOutEngine> stop_out;
    std::shared_ptr<trading::CommissionEngine> commission;
    std::shared_ptr<trading::SwapEngine> swap;
    std::shared_ptr<trading::SpreadEngine> spread;
    std::shared_ptr<trading::SlippageEngine> slippage;

    //! Leverage 100, then the margin engine over it (contract 100000, "USD"),
    //! then the stop-out engine (100 %, 50 %); spread, slippage, commission
    //! and swap engines without settings.
    [[nodiscard]] static TradingWorkspaceEngines make_default();
};

//! The market at the replay cursor as `view` reports it: the current tick in
//! tick replay, else the one-minute candle the cursor last revealed; none
//! before either exists.
[[nodiscard]] std::optional<trading::MarketSnapshot> replay_market_snapshot(const ReplayView& view);

//! The outcome of one replay unit's trade work.
struct TradeUnitOutcome {
    bool worked = false;           //!< any trade work ran
    bool closed = false;           //!< an exit closed a position
    bool pending_results = false;  //!< the pending evaluation returned results
    //! A trade event: an exit, or any pending result. A stop-out alone is not one.
    [[nodiscard]] bool trade_event() const noexcept { return closed || pending_results; }
};

class TradingWorkspace {
public:
    //! A workspace with an adapter of its own, which lives as long as the
    //! workspace; `history` may be null (nothing is recorded then).
    TradingWorkspace(TradingWorkspacePorts ports, TradingWorkspaceEngines engines,
                     std::shared_ptr<trading::TradeHistoryManager> history,
                     trading::TradeEngineAdapterOptions adapter_options = {});
    //! A workspace trading through the application's one adapter: it takes
    //! the adapter over for its simulation (`begin_session` with its fresh
    //! book and account) and binds it. When the workspace goes, the adapter
    //! loses the providers that read this workspace; its owner binds it again
    //! (to the next workspace, or to its own book) before it is used.
    TradingWorkspace(TradingWorkspacePorts ports, TradingWorkspaceEngines engines,
                     std::shared_ptr<trading::TradeHistoryManager> history,
                     std::shared_ptr<trading::TradeEngineAdapter> shared_adapter);
    ~TradingWorkspace();
    TradingWorkspace(const TradingWorkspace&) = delete;
    TradingWorkspace& operator=(const TradingWorkspace&) = delete;

    // ---- state -----------------------------------------------------------
    [[nodiscard]] trading::AccountManager& account_manager() noexcept { return *account_; }
    [[nodiscard]] trading::PositionManager& position_manager() noexcept { return *positions_; }
    [[nodiscard]] trading::PendingOrderManager& pending_order_manager() noexcept { return pending_orders_; }
    [[nodiscard]] trading::DraftOrder& draft_order() noexcept { return draft_order_; }
    [[nodiscard]] const std::shared_ptr<trading::TradeIdGenerator>& trade_id_generator() const noexcept {
        return trade_id_generator_;
    }
    [[nodiscard]] const TradingWorkspaceEngines& engines() const noexcept { return engines_; }
    [[nodiscard]] trading::TradeHistoryManager* history() const noexcept { return history_.get(); }
    [[nodiscard]] trading::ChartTradeInteractionController& chart_trade_interaction() noexcept {
        return chart_trade_interaction_;
    }
    [[nodiscard]] const TradingWorkspacePorts& ports() const noexcept { return ports_; }
    //! The terminal, which the window builds after the workspace; null detaches it.
    void set_terminal(TerminalPort* terminal) noexcept { ports_.terminal = terminal; }
    //! The journal that records closed trades; null: none.
    void set_journal(JournalPort* journal) noexcept { ports_.journal = journal != nullptr ? journal : &null_journal_; }

    [[nodiscard]] const std::optional<std::string>& active_trade_id() const noexcept { return active_trade_id_; }
    [[nodiscard]] const std::string& trading_panel_mode() const noexcept { return trading_panel_mode_; }
    [[nodiscard]] const std::optional<std::string>& trading_panel_live_trade_id() const noexcept {
        return trading_panel_live_trade_id_;
    }
    //! Shows the position live in the panel ("LIVE").
    void show_trade_live_in_panel(const std::string& trade_id);
    [[nodiscard]] const std::string& placement_mode() const noexcept { return placement_mode_; }
    [[nodiscard]] std::optional<trading::LiveTradeEditSession>& live_trade_edit_session() noexcept {
        return live_trade_edit_session_;
    }
    [[nodiscard]] bool candle_replay_deferred_trade_ui_dirty() const noexcept { return deferred_trade_ui_dirty_; }
    void clear_candle_replay_deferred_trade_ui_dirty() noexcept { deferred_trade_ui_dirty_ = false; }
    //! The trade ids of this simulation's session: every position recorded
    //! into history, and every open position that has booked a partial close.
    [[nodiscard]] const std::set<std::string, std::less<>>& session_trade_ids() const noexcept {
        return session_trade_ids_;
    }
    void restore_session_trade_ids(std::set<std::string, std::less<>> ids);
    [[nodiscard]] const std::string& current_mode() const noexcept { return current_mode_; }
    void set_current_mode(std::string_view mode) { current_mode_ = std::string(mode); }
    [[nodiscard]] const std::vector<std::string>& journal_messages() const noexcept { return journal_messages_; }
    void restore_journal_messages(std::vector<std::string> lines) { journal_messages_ = std::move(lines); }

    //! A new simulation: a fresh account (starting balance, upper-cased
    //! currency, "USD" when empty), book, pending orders, draft, number
    //! generator and session ids; then `bind_trade_adapter`.
    void reset_simulation(double starting_balance, std::string_view account_currency);

    // ---- binding and the replay snapshot ------------------------------------
    void bind_trade_adapter();
    [[nodiscard]] trading::TradeEngineAdapter& current_trade_adapter() noexcept { return *adapter_; }
    //! True when the workspace trades through the application's adapter.
    [[nodiscard]] bool uses_shared_trade_adapter() const noexcept { return shared_adapter_; }
    //! The dataset's symbol, else the configuration's, else empty.
    [[nodiscard]] std::string current_trade_symbol() const;
    //! The market at the replay cursor: the current tick in tick replay, else
    //! the one-minute candle the cursor last revealed; none before either exists.
    [[nodiscard]] std::optional<trading::MarketSnapshot> current_replay_market_snapshot() const;
    //! Spread then slippage "entry"; none without a snapshot or price.
    [[nodiscard]] std::optional<double> execution_entry_price(const std::optional<trading::MarketSnapshot>& snapshot,
                                                              std::string_view direction);

    // ---- the per-unit trade work -------------------------------------------------
    [[nodiscard]] bool replay_has_pending_orders() const { return pending_orders_.has_pending(); }
    //! An open position, or "Prop Firm Challenge" with an active session; when
    //! neither, a latched margin call is cleared first.
    [[nodiscard]] bool replay_requires_per_tick_account_evaluation();
    //! Triggers through the adapter: buy orders compare with the ask, sell
    //! orders with the bid. With `defer` a trigger only marks the trade UI
    //! dirty and points the active trade at the new position.
    std::vector<trading::PendingOrderTriggerResult> evaluate_pending_orders(
        const std::optional<trading::MarketSnapshot>& snapshot, bool defer_publication = false);
    [[nodiscard]] std::optional<trading::ReplayTradeContext> prepare_trade_replay_step(
        std::optional<trading::MarketSnapshot> snapshot = std::nullopt);
    //! The adapter's kept step context renewed for the snapshot (the current
    //! one when absent); holds until the next step (see
    //! TradeEngineAdapter::step_replay_trade_context).
    const std::optional<trading::ReplayTradeContext>& step_trade_replay_context(
        std::optional<trading::MarketSnapshot> snapshot = std::nullopt);
    bool evaluate_open_trade_exit(const std::optional<trading::ReplayTradeContext>& context,
                                  bool defer_publication = false);
    bool evaluate_stop_out_protection(const std::optional<trading::ReplayTradeContext>& context);
    void handle_trade_closed_ui_cleanup(const trading::Trade& trade, bool defer_publication = false);
    void refresh_trade_market_state(const std::optional<trading::ReplayTradeContext>& context = std::nullopt);
    void update_tick_floating_pnl(const std::optional<trading::ReplayTradeContext>& context = std::nullopt);

    //! One candle-replay unit, in the fixed order (used by the hooks and the headless driver).
    TradeUnitOutcome run_candle_unit(const std::optional<trading::MarketSnapshot>& snapshot,
                                     bool defer_publication);
    //! One tick-replay unit: nothing at all without pending orders or an account consumer.
    TradeUnitOutcome run_tick_unit(const std::optional<trading::MarketSnapshot>& snapshot);

    //! Whether the tick provably changes nothing its trade work would change
    //! but the floating valuation (see trading::QuietTickBand): no level or
    //! pending order is reached, no margin call, recovery or stop-out comes,
    //! no swap falls due, and every full listener's equity range holds. The
    //! caller then skips the tick's work. A tick that is not quiet ends the
    //! run of quiet ticks before it: the last of them is worked first, so
    //! that this tick's work finds the account valued as the work of every
    //! tick before it would have left it. The band is built from the book and
    //! the pending orders when first needed and again after every tick that
    //! is not quiet and after `end_quiet_run`.
    [[nodiscard]] bool quiet_tick(const storage::Tick& tick);
    //! Ends the run of quiet ticks (the playback slice is over): works its
    //! last tick, if any, and what the band was built from may change before
    //! the next one.
    void end_quiet_run();
    //! Off: no tick is quiet. On at construction.
    void set_quiet_ticks_enabled(bool enabled) {
        end_quiet_run();
        quiet_ticks_enabled_ = enabled;
    }

    //! The candle replay's hooks over this workspace. `mark_deferred` tells the
    //! replay step that UI work was deferred (may be empty).
    [[nodiscard]] replay::CandleReplayTradingHooks candle_replay_hooks(std::function<void()> mark_deferred = {});
    [[nodiscard]] replay::TickReplayTradingHooks tick_replay_hooks();

    // ---- refresh levels, cheapest first ------------------------------------------
    void refresh_account_panel();
    void update_account_labels_only();
    void refresh_open_trade_rows_light();
    //! Both of the above, reading the open positions and the margin once.
    void refresh_account_and_open_rows();
    void refresh_terminal_panel();
    void refresh_trade_engine(bool full_terminal = true);
    void refresh_trade_replay_state(const std::optional<trading::ReplayTradeContext>& context = std::nullopt);
    void refresh_trade_panel() { update_account_labels_only(); }
    void refresh_trade_table() { refresh_open_trade_rows_light(); }
    void refresh_trade_visuals();
    void refresh_terminal_tables() { refresh_terminal_panel(); }
    //! Candle publication: re-selects the active trade when UI work was
    //! deferred (and clears the flag), then the light refreshes.
    void publish_candle_trade_ui();
    //! The active trade again after deferred trade events, and the panel with it.
    void reactivate_active_trade_after_deferral();

    //! The opt-in stop-loss/take-profit trace of the workspace state: draft,
    //! placement, open positions and snapshot, plus `extra`. Returns at once
    //! when the trace is off; never throws (a trace never interrupts trading).
    void trace_sl_tp_state(std::string_view label, const core::Json& extra = core::Json::object()) const noexcept;

    // ---- account notices ------------------------------------------------------------
    void notify_swap_applications(const std::vector<trading::SwapApplication>& applications);
    void notify_margin_call(const trading::MarginSnapshot& snapshot);
    void notify_stop_out(std::size_t closed_count, const trading::MarginSnapshot& snapshot);

    // ---- active trade and projections ------------------------------------------------
    void set_active_trade(const std::optional<std::string>& trade_id);
    [[nodiscard]] TradePtr active_trade_or_latest() const;
    void sync_active_trade_after_position_change(const std::optional<std::string>& preferred_trade_id = std::nullopt);
    [[nodiscard]] trading::MarginSnapshot current_margin_snapshot(
        const std::optional<std::vector<TradePtr>>& open_trades = std::nullopt) const;
    //! The terminal's account figures; `margin`, when given, is the current snapshot already read.
    [[nodiscard]] TerminalAccountSummary current_terminal_account_summary(
        const std::optional<trading::MarginSnapshot>& margin = std::nullopt) const;
    //! The cost ledgers of every position of the book, open and closed, reconciled.
    [[nodiscard]] trading::TradeCostReconciliationResult reconciled_trade_costs() const;
    [[nodiscard]] SessionStatistics current_session_statistics(const std::vector<trading::TradeRecord>& history) const;
    [[nodiscard]] instruments::TradeUiProjection current_trade_ui_projection(
        const std::optional<trading::MarginSnapshot>& margin_snapshot = std::nullopt) const;
    std::optional<instruments::TradeUiProjection> apply_trade_ui_projection(
        const std::optional<trading::MarginSnapshot>& margin_snapshot = std::nullopt);
    [[nodiscard]] static std::string close_reason_for_exit(const trading::Trade& trade);

    // ---- commands ---------------------------------------------------------------------
    //! History, session ids and the journal entry; nothing for a position
    //! without close time or price.
    std::optional<trading::TradeRecord> record_closed_trade(trading::Trade& trade, std::string_view close_reason);
    //! Tells the user when the last history write failed (status bar); nothing otherwise.
    void report_history_save_failure();
    //! "sl" or "tp"; an absent value removes the level.
    TradePtr modify_position_level_by_id(const std::string& trade_id, std::string_view field,
                                         std::optional<double> value, bool refresh = true);
    //! A level typed into the Trades table: a new price is confirmed first, as
    //! a level moved on the chart is, then applied as by `modify_position_level_by_id`.
    TradePtr trade_table_level_edited(const std::string& trade_id, std::string_view field,
                                      std::optional<double> value);
    void journal_entry_edited(const std::string& trade_id, const std::string& field, const std::string& value);
    //! The written picture's path, none when nothing was written.
    std::optional<std::filesystem::path> capture_trade_screenshot(const std::string& trade_id);
    //! The review content of a trade with a journal entry (none without one).
    [[nodiscard]] std::optional<TradeReviewContent> trade_review_content(const std::string& trade_id) const;
    void open_trade_review(const std::string& trade_id);
    //! The scope an export request names: the terminal's History filters for
    //! "filtered_history" alone (the one scope that applies them), its
    //! performance scope for "performance_scope".
    [[nodiscard]] ReportScopeRequest report_scope_for_export(std::string_view requested_scope,
                                                             const std::vector<std::string>& record_ids) const;
    //! The export dialog flow; the written path, none when cancelled or failed.
    std::optional<std::filesystem::path> export_universal_report(std::string_view kind,
                                                                 std::string_view requested_scope,
                                                                 const std::vector<std::string>& record_ids = {});
    //! Ends the chart trade interaction with a reason; returns the ended state.
    std::optional<trading::ChartTradeDragState> clear_chart_trade_interaction(std::string_view reason,
                                                                             bool refresh = true);

    // ---- the ticket: panel refresh, sizing and the draft-order card -------------
    //! Recalculates the draft at the entry price for sizing, redraws the draft
    //! levels and refreshes the panel from the draft.
    void update_position_size_preview(bool preserve_quantity_editor = false);
    //! The panel back in "DRAFT", filled from the draft.
    void refresh_trading_panel_from_draft(bool preserve_quantity_editor = false);
    //! "LIVE" (or "LIVE_PREVIEW" with an active preview of that position); a
    //! null trade falls back to the draft. The sizing inputs keep showing the
    //! draft, whose size the next order executes.
    void render_trading_panel_live(const trading::Trade* trade,
                                   const trading::LiveTradeEditSession* preview_session = nullptr);
    //! What the lot size input shows of the draft: its calculated size in risk
    //! sizing (0 without one, the minimum when below it), else its fixed size.
    [[nodiscard]] double draft_panel_quantity() const;
    //! The draft's size message in the validation line.
    void update_trade_execution_panel_presentation();
    //! BUY, SELL and Confirm from the size and quote messages; a new reason is announced once.
    void sync_trade_creation_controls();
    //! Empty when the draft size is tradable.
    [[nodiscard]] std::string draft_lot_validation_message() const;
    [[nodiscard]] bool draft_lot_is_tradable() const { return draft_lot_validation_message().empty(); }
    [[nodiscard]] std::string minimum_lot_warning_message() const;
    void recalculate_draft_order(std::optional<double> entry_price, std::optional<double> balance = std::nullopt,
                                 std::optional<double> risk_percent = std::nullopt);
    //! The instrument-to-account rate at the replay's snapshot: 1 without a
    //! snapshot or currencies; when the conversion is unavailable, 1 with
    //! `error` set to why.
    [[nodiscard]] double account_conversion_rate_now(std::string& error) const;
    //! The percent of the balance one lot of the order risks at `entry` with
    //! `stop_loss`; nothing without the order, a stop loss, a balance or a rate.
    [[nodiscard]] std::optional<double> pending_order_risk_percent_per_lot(const std::string& order_id, double entry,
                                                                          std::optional<double> stop_loss) const;
    [[nodiscard]] std::optional<double> position_size_entry_price();
    [[nodiscard]] double draft_reward_amount();
    //! 100000.0 when the contract cannot be resolved.
    [[nodiscard]] double active_contract_multiplier() const;
    [[nodiscard]] const instruments::QuantitySpecification& active_quantity_specification() const;
    //! The size that will be executed; throws core::ValueError with the
    //! readable text. A step mismatch is rounded (and, with
    //! `update_fixed_input`, written back with the normalisation notice).
    double resolve_execution_quantity(double value, bool update_fixed_input = false);
    //! Before a confirm: the panel's sizing choice into the draft ("DRAFT" only).
    void synchronize_authoritative_draft_from_panel();
    void apply_sizing_control_state();
    void sizing_mode_changed(bool checked);
    void draft_fixed_lots_changed(double value);
    void draft_fixed_quantity_editing_finished();
    void draft_risk_percent_changed(double value);
    //! After the trader changed the draft's size or risk percent: the size
    //! preview, or, while the panel shows an open position, the draft
    //! recalculated behind the position's figures, which stay shown.
    void refresh_ticket_after_sizing_input(bool preserve_quantity_editor);
    //! A fresh market buy draft, then the size preview.
    void reset_trade_level_inputs();
    [[nodiscard]] const std::string& last_draft_lot_validation_message() const noexcept {
        return last_draft_lot_validation_message_;
    }
    [[nodiscard]] const std::optional<trading::MarketSnapshot>& draft_entry_snapshot() const noexcept {
        return draft_entry_snapshot_;
    }
    void set_draft_entry_snapshot(std::optional<trading::MarketSnapshot> snapshot) {
        draft_entry_snapshot_ = std::move(snapshot);
    }
    [[nodiscard]] std::optional<double> pending_order_pricing_entry() const noexcept {
        return pending_order_pricing_entry_;
    }
    void set_pending_order_pricing_entry(std::optional<double> entry) noexcept { pending_order_pricing_entry_ = entry; }
    //! The draft's stop-loss and take-profit on the chart.
    void sync_pending_lines_from_draft();
    //! Clamps the card inside the chart and raises it.
    void position_draft_order_card();
    void show_draft_order_card();
    void hide_draft_order_card();
    //! Absent amounts: the draft's risk amount and `draft_reward_amount`.
    void update_draft_order_card(std::optional<double> risk_amount = std::nullopt,
                                 std::optional<double> reward_amount = std::nullopt);

    // ---- ticket estimates (texts and figures for diagnostics) ------------------------
    //! (size clamped to 0.01..100, risk per lot); (none, 0) without a price,
    //! (none, risk per lot) when that is not positive.
    [[nodiscard]] std::pair<std::optional<double>, double> calculate_risk_lot_size(std::optional<double> entry_price,
                                                                                 std::optional<double> stop_loss,
                                                                                 double risk_amount) const;
    //! The initial margin of the prepared opening, else the plain required margin, else 0.
    [[nodiscard]] double trade_execution_estimated_margin(std::string_view symbol, double volume,
                                                          std::optional<double> current_price);
    //! "Disabled" when the commission engine is off, else the amount as account money.
    [[nodiscard]] std::string trade_execution_estimated_commission(double volume) const;
    [[nodiscard]] std::string trade_execution_validation_summary(
        const std::optional<trading::MarketSnapshot>& snapshot) const;
    [[nodiscard]] std::string trade_execution_position_overview(const std::vector<TradePtr>& open_trades,
                                                                const std::vector<PendingOrderPtr>& pending_orders) const;

    // ---- order flows: market orders and drafts (TradingWorkspaceOrderFlows.cpp) ----------
    //! The BUY and SELL buttons: a market draft for "BUY" or "SELL".
    void open_buy_trade();
    void open_sell_trade();
    void start_market_trade_draft(std::string_view direction);
    //! The draft of a pending order at the chart price; null when refused.
    const trading::DraftOrder* start_pending_order_draft(trading::PendingOrderType order_type, double price);
    void confirm_draft_trade();
    void cancel_draft_trade();
    void cleanup_rejected_draft_order();
    //! Removes the draft's stop-loss and take-profit lines from the chart.
    void clear_pending_trade_lines();
    //! A market order for the draft's inputs at the snapshot (the adapter's
    //! current one when absent); null when refused, rejected or not executed.
    TradePtr open_market_trade(std::string_view direction,
                               const std::optional<trading::MarketSnapshot>& snapshot = std::nullopt);
    //! (position size, stop loss, take profit); throws core::ValueError with the readable text.
    std::tuple<double, std::optional<double>, std::optional<double>> current_trade_inputs(
        std::optional<double> entry_price = std::nullopt, std::optional<std::string_view> direction = std::nullopt);
    void log_order_creation_diagnostics(std::string_view direction, std::optional<double> entry_price,
                                        std::optional<double> raw_stop_loss, std::optional<double> raw_take_profit,
                                        std::optional<double> stop_loss, std::optional<double> take_profit) const;
    //! Absent for blank text; throws core::ValueError naming the label otherwise.
    [[nodiscard]] std::optional<double> parse_optional_price(std::string_view text, std::string_view label) const;
    //! The status bar (joined by " | ", 15 s) and the "Order Rejected" warning; nothing without a window.
    void notify_order_rejected(const std::string& message);

    // ---- order flows: pending orders (TradingWorkspacePendingFlows.cpp) --------------------
    [[nodiscard]] std::optional<double> pending_order_current_ask(
        const std::optional<trading::MarketSnapshot>& snapshot) const;
    [[nodiscard]] std::optional<double> pending_order_current_bid(
        const std::optional<trading::MarketSnapshot>& snapshot) const;
    //! Empty when the entry may stand against the current quotes, else the readable refusal.
    [[nodiscard]] std::string validate_pending_order_entry_price(trading::PendingOrderType order_type,
                                                                 double entry_price);
    [[nodiscard]] std::string present_pending_order_validation_message(const std::string& message, double entry,
                                                                       std::optional<double> bid,
                                                                       std::optional<double> ask) const;
    //! Null when refused; the order otherwise.
    PendingOrderPtr create_pending_order(trading::PendingOrderType order_type, std::optional<double> entry_price);
    [[nodiscard]] bool active_new_pending_draft_owns_creation(trading::PendingOrderType order_type,
                                                              double entry_price) const;
    bool complete_successful_pending_order_draft(trading::PendingOrderType order_type, double entry_price);
    bool cancel_pending_order_command(const std::string& order_id);
    //! Asks first.
    bool cancel_pending_order_by_id(const std::string& order_id);
    std::optional<trading::BatchActionResult> cancel_selected_pending_orders(const std::vector<std::string>& order_ids);
    std::optional<trading::BatchActionResult> cancel_all_eligible_pending_orders();
    void sync_pending_lines_from_active_pending_order();
    bool clear_pending_order_draft();
    //! Selects a PENDING order as the editable draft and loads it into the draft.
    PendingOrderPtr select_pending_order_draft(const std::string& order_id);
    void update_pending_order_draft_preview(const PendingOrderPtr& order, bool sync_lot_size = true);
    PendingOrderPtr commit_pending_order_draft_edit(const PendingOrderPtr& order);
    bool show_pending_order_details_by_id(const std::string& order_id);

    // ---- order flows: closing positions (TradingWorkspaceCloseFlows.cpp) --------------------
    void close_open_trade();
    bool close_trade_by_id(const std::string& trade_id);
    //! Asks first.
    bool confirm_close_trade_by_id(const std::string& trade_id);
    bool partial_close_trade_by_id(const std::string& trade_id);
    bool show_position_details_by_id(const std::string& trade_id);
    std::optional<trading::BatchActionResult> close_selected_positions(const std::vector<std::string>& trade_ids);
    std::optional<trading::BatchActionResult> close_all_eligible_positions();
    //! The open position's action view at the current last price; none when it is not open.
    [[nodiscard]] std::optional<trading::PositionActionProjection> position_action_projection(
        const std::string& trade_id) const;
    [[nodiscard]] std::optional<double> last_partial_close_volume() const noexcept {
        return last_partial_close_volume_;
    }

    // ---- chart visuals ------------------------------------------------------------------
    void refresh_trade_lines();
    void refresh_trade_overlays();
    void refresh_pending_order_visuals();

    // ---- formatting -------------------------------------------------------------------------
    [[nodiscard]] std::string account_currency() const;
    [[nodiscard]] std::string format_money(double value) const;
    [[nodiscard]] static std::string format_margin_level(double value);
    [[nodiscard]] std::string format_price(double value) const;
    [[nodiscard]] const instruments::PricePresentation& current_price_presentation() const;

    // ---- workspace utilities --------------------------------------------------------------
    //! On the tick grid (half up); throws core::ValueError
    //! "Price must be finite and greater than zero." otherwise.
    [[nodiscard]] double normalize_chart_price(double value) const;
    //! The typed price when valid; throws core::ValueError naming the label.
    [[nodiscard]] double validated_ui_price(double value, std::string_view label = "Price") const;
    //! Sets the draft's "sl" and "tp" for the draft's direction.
    trading::DraftLevelInitialization set_default_draft_levels(double entry_price);
    [[nodiscard]] trading::ChartInteractionContext current_chart_interaction_context() const;
    //! "%Y-%m-%d %H:%M" in the replay time zone; unreadable text as it is.
    [[nodiscard]] std::string format_trade_time(const storage::TimeValue& value) const;
    void show_status_message(const std::string& message, int timeout_ms = STATUS_MESSAGE_MS);
    void log_journal(const std::string& message);

    // ---- placement mode and live level edits (TradingWorkspaceLiveEdits.cpp) -----------------
    //! "sl" for "LIVE_SL", "tp" for "LIVE_TP", none otherwise.
    [[nodiscard]] static std::optional<std::string> placement_level(std::string_view mode);
    [[nodiscard]] static bool placement_is_live(std::string_view mode) { return placement_level(mode).has_value(); }
    //! "Stop Loss" for "sl", "Take Profit" for any other level.
    [[nodiscard]] static std::string placement_level_label(std::string_view level);
    //! The level's current price of the position (the given one, else the latest open one).
    [[nodiscard]] std::optional<double> current_placement_price(std::string_view mode,
                                                                const std::optional<std::string>& trade_id) const;
    [[nodiscard]] const std::optional<std::string>& placement_trade_id() const noexcept { return placement_trade_id_; }
    [[nodiscard]] std::optional<double> placement_original_price() const noexcept { return placement_original_price_; }
    [[nodiscard]] const std::optional<std::string>& placement_previous_drawing_mode() const noexcept {
        return placement_previous_drawing_mode_;
    }
    //! "sl" or "tp" only: makes the trade active and enters placement mode
    //! for it, unless an active session already edits that level of that trade.
    void begin_live_trade_level_edit(const std::string& trade_id, std::string_view level);
    void begin_placement_mode(std::string_view mode, const std::optional<std::string>& trade_id = std::nullopt);
    void update_placement_price(double price);
    void finish_placement(double price);
    void cancel_placement();
    void exit_placement_mode();
    void update_live_trade_preview(std::string_view level, double price);
    //! In tick replay the chart price plus (executable side - last); then on the grid.
    [[nodiscard]] double live_trade_preview_price(double price, const trading::Trade* trade) const;
    void sync_live_trade_preview();
    void clear_live_trade_preview(bool refresh_overlays = true);
    //! (confirmed, the trade or null).
    std::pair<bool, TradePtr> confirm_live_trade_edit();
    //! "Change {level} from {current} to {price}?": true when the user answers Yes.
    bool confirm_position_level_change(const trading::Trade& trade, std::string_view level, double price);
    TradePtr commit_live_trade_edit();
    void cancel_live_trade_edit();
    //! The position line's menu; `level` is "sl", "tp" or "entry".
    void live_trade_level_context_requested(const std::string& trade_id, std::string_view level);
    bool move_trade_stop_to_breakeven(const std::string& trade_id);
    bool delete_live_trade_level(const std::string& trade_id, std::string_view level);
    void show_trade_properties(const trading::Trade& trade);
    void update_trading_panel_for_trade(const trading::Trade* trade,
                                        const trading::LiveTradeEditSession* preview_session = nullptr);
    //! `key` is a Qt::Key code; true when handled (the chart's own handling is skipped).
    bool workspace_chart_key_pressed(int key, bool control = false);

    // ---- pending-order modification and chart drags (TradingWorkspacePendingModify.cpp) -----
    //! The payload as the modify dialog writes it; true, or the refusal's message.
    PendingModifyAnswer modify_pending_order_by_id(const std::string& order_id, const core::Json& payload);
    bool modify_pending_order_interactively(const std::string& order_id);
    //! `level` is "entry", "sl" or "tp".
    bool begin_pending_order_drag(const std::string& order_id, std::string_view level,
                                  std::optional<double> price = std::nullopt,
                                  std::optional<trading::ChartPoint> mouse_origin = std::nullopt);
    bool update_pending_order_drag(double price, std::optional<trading::ChartPoint> cursor_position = std::nullopt);
    bool finish_pending_order_drag(std::optional<double> price = std::nullopt);
    //! A double-click on a pending order's "sl" or "tp" line at `y`: the line
    //! follows the pointer until the next left press, which confirms it in the
    //! modify dialog; Escape or a right press cancels. False when nothing began.
    bool begin_pending_order_live_level_edit(const std::string& order_id, std::string_view level, double y);
    PendingModifyAnswer confirm_pending_order_drag_modification(trading::PendingOrderModificationSession& session);
    bool begin_pending_order_entry_drag(const std::string& order_id, std::optional<double> price = std::nullopt);
    bool update_pending_order_entry_drag(double price, std::optional<trading::ChartPoint> cursor_position = std::nullopt);
    bool finish_pending_order_entry_drag(std::optional<double> price = std::nullopt);
    void pending_order_entry_dragged(const std::string& order_id, double price, bool final);
    //! "sl", "tp" or none, while draft line editing is active.
    [[nodiscard]] std::optional<std::string> pending_draft_level_hit_test(double y) const;
    [[nodiscard]] bool draft_level_line_edit_active() const;
    [[nodiscard]] bool pending_order_line_edit_active() const;
    [[nodiscard]] const std::optional<trading::PendingOrderModificationSession>& pending_order_modification_session()
        const noexcept {
        return pending_order_modification_session_;
    }
    [[nodiscard]] const std::optional<std::string>& pending_order_drag_key() const noexcept {
        return pending_order_drag_key_;
    }
    [[nodiscard]] const std::optional<std::string>& pending_order_drag_level() const noexcept {
        return pending_order_drag_level_;
    }
    [[nodiscard]] std::optional<double> pending_order_drag_original_price() const noexcept {
        return pending_order_drag_original_price_;
    }
    //! The chart price adapter of the active instrument.
    [[nodiscard]] trading::ChartPriceInputAdapter chart_price_input_adapter() const;
    [[nodiscard]] trading::ChartTradeObjectIdentity chart_trade_identity(trading::ChartTradeObjectType object_type,
                                                                        const std::string& object_id,
                                                                        trading::ChartTradeLevelType level_type) const;

    // ---- chart trade lines and overlays (TradeOverlayManager, PendingLevelLineManager) -------
    [[nodiscard]] TradeOverlayManager& trade_overlay_manager() noexcept { return trade_overlay_manager_; }
    //! The draft level lines; null without a chart.
    [[nodiscard]] PendingLevelLineManager* pending_line_manager() noexcept { return pending_line_manager_.get(); }

    // ---- chart mouse interaction (TradingWorkspaceChartInput.cpp) -----------------------
    //! (trade id, level) of an open position's level line.
    using LiveLevelKey = std::pair<std::string, std::string>;
    //! The drawing tools, which the window builds after the workspace; null detaches them.
    void set_drawing_tools(DrawingToolsPort* tools) noexcept {
        ports_.drawing_tools = tools != nullptr ? tools : &no_drawing_tools_;
    }
    //! The chart callbacks; each answers true when it consumed the event. `button` is "left" or "right".
    bool workspace_chart_pressed(double x, double y, std::string_view button);
    bool workspace_chart_moved(double x, double y);
    bool workspace_chart_released();
    bool workspace_chart_double_clicked(double x, double y, std::string_view button);
    //! True when a trade level menu or a drawing menu was handled (or placement swallowed it).
    bool workspace_chart_right_clicked(double x, double y);
    void set_auto_follow_current_candle(bool enabled) noexcept { auto_follow_current_candle_ = enabled; }
    //! The chart's price-scale drag: the flag mirrors the chart's own follow state.
    void disable_auto_follow_current_candle();
    void zoom_chart(int direction, std::optional<double> anchor_x = std::nullopt);
    [[nodiscard]] bool auto_follow_current_candle() const noexcept { return auto_follow_current_candle_; }
    //! Price units worth 12 screen pixels, at least 5e-05.
    [[nodiscard]] double chart_trade_hit_tolerance() const;
    //! Draft, pending-order and position levels, in that order. The list is
    //! rebuilt on every call into storage the workspace reuses: valid until the next call.
    const std::vector<trading::ChartTradeHitTarget>& chart_trade_hit_targets(bool include_position_entry = false);
    [[nodiscard]] std::optional<trading::ChartTradeHitTarget> resolve_workspace_chart_trade_target(
        double y, bool include_position_entry = false);
    //! An open position's level at y; the trade found becomes the active trade.
    std::optional<LiveLevelKey> live_trade_level_hit_test(double y, bool include_entry = false);
    [[nodiscard]] std::optional<LiveLevelKey> closest_live_trade_level_key(
        double y, double tolerance, bool include_entry = false,
        std::optional<std::string_view> trade_id_filter = std::nullopt) const;
    bool begin_live_trade_drag(const std::string& trade_id, std::string_view level, double price,
                               std::optional<trading::ChartPoint> mouse_origin = std::nullopt);
    bool update_live_trade_drag(double price, std::optional<trading::ChartPoint> cursor_position = std::nullopt);
    bool finish_live_trade_drag(std::optional<double> price = std::nullopt);
    //! Double-click detection on a live level line (0.5 s, or the application's interval).
    bool handle_live_trade_line_click(double y, std::string_view button);
    [[nodiscard]] const std::optional<LiveLevelKey>& live_trade_drag_key() const noexcept {
        return live_trade_drag_key_;
    }
    [[nodiscard]] bool draft_level_hover_active() const noexcept { return draft_level_hover_active_; }
    //! The id of the pending order whose entry line is at y (the hit targets' pending entries).
    std::optional<std::string> pending_order_entry_hit_test(double y);
    std::optional<std::string> pending_order_entry_line_hit_test(double y) { return pending_order_entry_hit_test(y); }

    // ---- draft levels, level drags and level menus (TradingWorkspaceDraftLevels.cpp) ---------
    //! The draft's stop loss for "sl", take profit for "tp", none otherwise.
    [[nodiscard]] std::optional<double> draft_level_price(std::string_view level) const;
    //! Sets (none clears) the draft level and refreshes the panel from the draft; nothing without a panel.
    void sync_draft_level_input(std::string_view level, std::optional<double> price);
    void set_draft_order_type(trading::DraftOrderType order_type);
    //! "BUY" or "SELL": the market draft of that direction.
    void set_draft_direction(std::string_view direction);
    //! The draft level line manager's change callback during a drag.
    void pending_trade_level_dragged(std::string_view level, double price);
    //! Typed draft levels ("DRAFT" mode only); blank text clears the level.
    void draft_level_text_changed(std::string_view level, std::string_view text);
    void draft_stop_loss_text_changed(std::string_view text) { draft_level_text_changed("sl", text); }
    void draft_take_profit_text_changed(std::string_view text) { draft_level_text_changed("tp", text); }
    //! The menu of a pending order's line; whether an action was carried out.
    bool pending_order_chart_context_requested(const std::string& order_id, std::string_view level);
    //! The menu of a draft level line ("Convert To Trade SL" / "TP").
    bool pending_level_context_requested(std::string_view level);
    bool convert_pending_level_to_selected_trade(std::string_view level);
    bool convert_pending_level_to_trade_id(std::string_view level, const std::string& trade_id);
    //! "Order 10001 BUY 1.10000" (the index when the position has no number).
    [[nodiscard]] std::string trade_selection_label(std::size_t index, const trading::Trade& trade) const;
    //! The trade line manager's change callbacks (a chart that does not draw trade levels itself).
    void trade_stop_loss_dragged(double price, const std::optional<std::string>& trade_id = std::nullopt,
                                 bool final = false);
    void trade_take_profit_dragged(double price, const std::optional<std::string>& trade_id = std::nullopt,
                                   bool final = false);
    //! Logs a warning for a level on the wrong side of the entry; true when it did.
    bool warn_if_trade_level_wrong_side(const trading::Trade* trade, std::string_view level,
                                        std::optional<double> price) const;
    //! Placing or creating a draft never moves or rescales the chart.
    void keep_placement_price_visible(double /*price*/) const noexcept {}
    void ensure_draft_levels_visible(std::optional<double> /*entry_price*/) const noexcept {}

private:
    //! The ports' stand-ins, the pending-level lines and the missing engines' defaults.
    void complete_ports_and_engines();
    //! Closes each position, holding the history write and the full refresh until the end.
    trading::BatchActionResult close_batch(const std::vector<std::string>& trade_ids);
    [[nodiscard]] TradingChartPort* chart() const noexcept { return ports_.chart; }
    [[nodiscard]] TerminalPort* terminal() const noexcept;
    [[nodiscard]] ControlPanelPort* control_panel() const;
    [[nodiscard]] DraftOrderCardPort* draft_order_card() const;
    [[nodiscard]] std::string replay_timezone() const;
    [[nodiscard]] std::vector<PendingOrderPtr> pending_list() const;
    //! The control panel's account figures from the open positions and their margin snapshot.
    void show_account_panel(const std::vector<TradePtr>& open, const trading::MarginSnapshot& margin);
    //! The replay controls and the control panel's figures; returns the margin snapshot they show.
    trading::MarginSnapshot show_account_figures(const std::vector<TradePtr>& open);
    void record_exit(const TradePtr& trade, std::string_view reason, bool defer_publication);
    //! The summary box of a batch, failures and skips named by their order numbers.
    void show_batch_summary(const std::string& title, const trading::BatchActionResult& result,
                            const std::map<std::string, std::string, std::less<>>& order_numbers);

    TradingWorkspacePorts ports_;
    NullReplayView null_replay_view_;
    NullReplayCommands null_replay_commands_;
    NullWorkspaceServices null_services_;
    NullJournalPort null_journal_;
    NoChallengeGate no_challenge_;
    NoNewsPort no_news_;
    NoDrawingTools no_drawing_tools_;
    DecliningPrompts declining_prompts_;

    TradingWorkspaceEngines engines_;
    std::shared_ptr<trading::TradeHistoryManager> history_;
    //! True while a batch close runs: its closes skip their own full refresh.
    bool batch_closing_ = false;
    std::unique_ptr<trading::AccountManager> account_;
    std::unique_ptr<trading::PositionManager> positions_;
    std::shared_ptr<trading::TradeEngineAdapter> adapter_;
    bool shared_adapter_ = false;
    trading::AccountManager* bound_account_ = nullptr;
    trading::PositionManager* bound_positions_ = nullptr;
    trading::PendingOrderManager pending_orders_;
    std::shared_ptr<trading::TradeIdGenerator> trade_id_generator_;
    trading::DraftOrder draft_order_;
    std::optional<trading::MarketSnapshot> draft_entry_snapshot_;
    std::optional<double> pending_order_pricing_entry_;
    std::string last_draft_lot_validation_message_;
    std::optional<std::string> active_trade_id_;
    std::string trading_panel_mode_ = std::string(TRADING_PANEL_DRAFT);
    std::optional<std::string> trading_panel_live_trade_id_;
    std::string placement_mode_ = std::string(PLACEMENT_NONE);
    std::optional<trading::LiveTradeEditSession> live_trade_edit_session_;
    trading::ChartTradeInteractionController chart_trade_interaction_;
    std::optional<double> last_partial_close_volume_;
    bool deferred_trade_ui_dirty_ = false;
    //! A deferred close took the panel's position away; the next publication shows the draft.
    bool panel_draft_refresh_due_ = false;
    //! The stop-out watch's list of open trades, kept so that a tick
    //! allocates none (a check running inside another takes its own).
    std::vector<TradePtr> stop_out_open_;
    //! The band quiet ticks are compared with; empty when none could be built.
    std::optional<trading::QuietTickBand> quiet_band_;
    //! Whether `quiet_band_` was built for the state as it stands.
    bool quiet_band_current_ = false;
    bool quiet_ticks_enabled_ = true;
    //! The last tick let through quiet, until its run ends and it is worked.
    std::optional<storage::Tick> unworked_quiet_tick_;
    //! Works the last quiet tick of the run, if any.
    void work_last_quiet_tick();
    //! The adapter's band narrowed by every pending order that can trigger.
    [[nodiscard]] std::optional<trading::QuietTickBand> build_quiet_band();
    std::set<std::string, std::less<>> session_trade_ids_;
    //! The same ids in the order they joined, for the terminal to follow:
    //! within one generation the list only grows at its end.
    std::vector<std::string> session_trade_log_;
    std::uint64_t session_trade_generation_ = 0;
    void add_session_trade_id(const std::string& trade_id);
    //! The universal history the terminal shows, kept between its refreshes.
    trading::UniversalHistoryRows history_rows_;
    //! The cost totals of the book's closed positions, which no longer
    //! change: each is added once, the open ones at every reconciliation.
    struct ClosedCostTotals {
        const trading::Trade* first = nullptr;
        const trading::Trade* last = nullptr;
        std::size_t seen = 0;
        trading::TradeCostReconciliationResult closed;
        //! Book positions of the positions open when last seen.
        std::vector<std::size_t> open;
    };
    mutable ClosedCostTotals closed_costs_;
    //! Held by the terminal's deferred sources: they read nothing once it is gone.
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
    std::string current_mode_ = std::string(TRADING_MODE_TRAINING);
    std::vector<std::string> journal_messages_;

    // Placement mode, the pending-order modification and the chart lines.
    std::optional<std::string> placement_trade_id_;
    std::optional<double> placement_original_price_;
    std::optional<std::string> placement_previous_drawing_mode_;
    std::optional<trading::PendingOrderModificationSession> pending_order_modification_session_;
    std::optional<std::string> pending_order_drag_key_;
    std::optional<std::string> pending_order_drag_level_;
    std::optional<double> pending_order_drag_original_price_;
    //! The pending-order drag is a live edit: it follows the pointer without a
    //! held button and ends at the next press.
    bool pending_order_live_edit_ = false;
    //! The dialog's confirm action is running, or has succeeded.
    bool pending_confirm_running_ = false;
    NoPendingOrderModifyPrompt no_pending_modify_;
    TradeOverlayManager trade_overlay_manager_;
    std::unique_ptr<PendingLevelLineManager> pending_line_manager_;

    // Chart mouse interaction.
    //! The chart's draft entry: the entry for sizing while the draft has a level, else none.
    void sync_draft_entry_to_chart();
    const trading::ChartTradeHitTarget* resolve_chart_target(double y, bool include_position_entry);
    void trade_level_dragged(std::string_view level, double price, const std::optional<std::string>& trade_id,
                             bool final);
    std::vector<trading::ChartTradeHitTarget> hit_targets_;
    //! The double each hit target's exact price was made from.
    std::vector<double> hit_target_prices_;
    std::optional<LiveLevelKey> live_trade_drag_key_;
    //! A press that grabbed a trade level: the level moves only once the
    //! pointer has gone past the drag distance, so a click is never a drag.
    struct LevelPress {
        double price = 0.0;
        bool dragging = false;
    };
    std::optional<LevelPress> level_press_;
    //! The press at `y` grabbed a level (and returns `grabbed`).
    bool grab_level(bool grabbed, double y);
    //! The drag distance in price units on the chart as shown.
    [[nodiscard]] double level_drag_distance() const;
    [[nodiscard]] std::optional<double> live_level_price(const std::string& trade_id, std::string_view level) const;
    bool draft_level_hover_active_ = false;
    std::optional<LiveLevelKey> live_line_click_key_;
    double live_line_click_at_ = 0.0;
    bool auto_follow_current_candle_ = true;
};

//! "Order Rejected" and the reason ("Insufficient margin." when empty); with
//! the event's margin figures two more lines, "Required Margin: " and "Free Margin: ".
[[nodiscard]] std::string format_order_rejection_message(const trading::TradeLifecycleEvent& event);
//! The text with every line break replaced by `separator`.
[[nodiscard]] std::string lines_joined(const std::string& text, std::string_view separator);

//! The news notice colour for an impact: "#FF4D4D" high, "#FFD54A" medium, else "#FFFFFF".
[[nodiscard]] std::string trading_panel_news_impact_style(std::string_view impact);

}  // namespace tav::trading_ui
