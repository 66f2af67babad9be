// trading_ui/TradingWorkspacePorts.hpp
//
// What the trading workspace asks of the parts around it: the chart, the
// replay's view and commands, the workspace window, the terminal, the
// journal, the challenge gate, the news, the drawing tools and the modal
// prompts. Each is a small interface; every one has a null form that does
// nothing and answers "nothing there", which is how the workspace runs
// headless and before the window, journal, challenge or news exist. Later
// areas (journal, challenge, news, app) implement these ports; this area
// never includes them.
//
// GUI thread only.
#pragma once

#include <QImage>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/CandleSeries.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "instruments/TradeUiProjection.hpp"
#include "ovt_engine/overlays/TradeOverlays.hpp"
#include "trading/Trade.hpp"
#include "trading/history/TradeRecord.hpp"
#include "trading/history/UniversalHistoryProjection.hpp"
#include "trading/history/UniversalHistoryRows.hpp"
#include "trading/orders/PendingOrder.hpp"
#include "trading/orders/PendingOrderActionProjection.hpp"
#include "trading/orders/PendingOrderChartProjection.hpp"
#include "trading/orders/PendingOrderModificationSession.hpp"
#include "trading/orders/PositionActionProjection.hpp"

namespace tav::trading_ui {

using TradePtr = std::shared_ptr<trading::Trade>;
using PendingOrderPtr = std::shared_ptr<trading::PendingOrder>;

// ---- chart ----------------------------------------------------------------

//! The visible price range of the chart.
struct ChartPriceRange {
    double minimum = 0.0;
    double maximum = 0.0;
};

class TradingChartPort {
public:
    virtual ~TradingChartPort() = default;
    //! True for the system's own chart engine (no separate line managers).
    [[nodiscard]] virtual bool is_ovt_engine() const = 0;
    virtual void set_price_precision(int precision) = 0;
    [[nodiscard]] virtual int price_precision() const = 0;
    //! The open positions as chart overlays (with the live edit preview, if
    //! any), as the trade overlay manager built them.
    virtual void set_trade_overlays(const std::vector<ovt_engine::TradeOverlay>& overlays) = 0;
    virtual void set_pending_order_overlays(const std::vector<trading::PendingOrderChartProjection>& orders) = 0;
    virtual void set_draft_stop_loss(std::optional<double> price) = 0;
    virtual void set_draft_take_profit(std::optional<double> price) = 0;
    //! None when the range cannot be read.
    [[nodiscard]] virtual std::optional<ChartPriceRange> view_price_range() const = 0;
    //! Pixels; 0 when unknown.
    [[nodiscard]] virtual double plot_height() const = 0;
    //! The viewport policy ("replay_follow", "replay_detached", ...).
    [[nodiscard]] virtual std::string viewport_policy() const = 0;
    //! The chart as an image; a null image when it cannot be grabbed.
    [[nodiscard]] virtual QImage grab() = 0;
    virtual void update() = 0;

    // Placement mode. The defaults are the null form: no cursor, no focus, no mouse.

    //! The cross cursor while a level is placed (true), the default cursor otherwise.
    virtual void set_placement_cursor(bool /*cross*/) {}
    //! The chart takes the keyboard focus.
    virtual void take_keyboard_focus() {}
    //! The price under the mouse while it is over the chart; none otherwise.
    [[nodiscard]] virtual std::optional<double> price_under_mouse() const { return std::nullopt; }

    // Chart mouse interaction: the draft entry line and the pointer shape.
    //! The draft's entry line (none hides it).
    virtual void set_draft_entry(std::optional<double> /*price*/) {}
    [[nodiscard]] virtual std::optional<double> draft_entry() const { return std::nullopt; }
    //! The vertical-resize pointer over a trade level (true) or the chart's default pointer.
    virtual void set_level_resize_cursor(bool /*resize*/) {}
};

// ---- replay ---------------------------------------------------------------

//! The tick under the tick-replay cursor.
struct ReplayTickQuote {
    core::UtcTime time{};
    double bid = 0.0;
    double ask = 0.0;
    double mid = 0.0;
    std::optional<double> volume;
};

//! Where the replay cursor stands, as the trading side reads it.
class ReplayView {
public:
    virtual ~ReplayView() = default;
    //! Replay mode "Tick Replay" and a tick engine exists.
    [[nodiscard]] virtual bool tick_replay_active() const = 0;
    [[nodiscard]] virtual std::optional<ReplayTickQuote> current_tick() const = 0;
    //! The one-minute candle the cursor last revealed (in tick mode before its
    //! engine exists: the active table's cursor row); none when nothing is
    //! revealed yet (bar count 0 or an empty table).
    [[nodiscard]] virtual std::optional<core::CandleRow> cursor_candle() const = 0;
    //! The timeframe manager's current timeframe ("M1", "H1", ...).
    [[nodiscard]] virtual std::string current_timeframe() const = 0;
    //! The loaded dataset's symbol; empty without one.
    [[nodiscard]] virtual std::string dataset_symbol() const = 0;
    //! The tick time in tick replay, else the candle cursor's time, else the
    //! configured start; none when there is none.
    [[nodiscard]] virtual std::optional<core::UtcTime> session_reference_time() const = 0;
    //! A replay engine is loaded.
    [[nodiscard]] virtual bool replay_engine_available() const { return false; }
};

class ReplayCommands {
public:
    virtual ~ReplayCommands() = default;
    virtual void pause() = 0;
    virtual void sync_replay_controls() = 0;
    virtual void update_view() = 0;
    // The chart's replay keys; the defaults do nothing.
    virtual void next_candle() {}
    virtual void go_home() {}
    virtual void go_end() {}
    virtual void toggle_play_pause() {}
};

// ---- workspace window -------------------------------------------------------

//! The workspace configuration the trading side reads.
struct WorkspaceConfig {
    std::string symbol;
    std::string timeframe;
    std::string replay_timezone = "UTC";
    bool news_enabled = false;
};

//! The texts of the trading panel's account figures (Part of the control panel).
struct AccountPanelFigures {
    std::string balance_value;
    std::string equity_value;
    std::string gross_pnl_value;
    std::string execution_costs_value;
    std::string commission_cost_value;
    std::string swap_cost_value;
    std::string net_pnl_value;
    std::string closed_pnl_value;
    std::string used_margin_value;
    std::string free_margin_value;
    std::string margin_level_value;
    std::string news_notice;
    //! The end of `news_notice` that the line always shows whole ("02:30, in 45m"): a
    //! title too long for the panel gives way before it. Empty: none.
    std::string news_notice_tail;
    std::string news_style;
    bool news_alert_active = false;
    double balance_input = 0.0;

    bool operator==(const AccountPanelFigures&) const = default;
};

class ControlPanelPort {
public:
    virtual ~ControlPanelPort() = default;
    //! Writes the figures; the balance input is set with its signals blocked.
    virtual void show_account_figures(const AccountPanelFigures& figures) = 0;
    [[nodiscard]] virtual std::optional<instruments::TradeUiProjection> trade_ui_projection() const = 0;
    virtual void set_trade_ui_projection(const instruments::TradeUiProjection& projection) = 0;

    // The order ticket's sizing controls. The workspace decides what they
    // show (the draft or a live position); the panel only holds the widgets.
    // The defaults are the null form: nothing shown, the construction values read.

    //! Blocks or unblocks the signals of the two sizing radios and the lot
    //! size, risk percent and balance inputs.
    virtual void block_sizing_signals(bool /*blocked*/) {}
    //! True while "Risk %" is checked.
    [[nodiscard]] virtual bool risk_sizing_checked() const { return true; }
    //! Checks "Risk %" (true) or "Fixed Size" (false).
    virtual void set_risk_sizing_checked(bool /*risk*/) {}
    //! Offers "Risk %" (true) or only "Fixed Size" (false).
    virtual void set_risk_sizing_enabled(bool /*enabled*/) {}
    virtual void set_balance_value(double /*balance*/) {}
    [[nodiscard]] virtual double risk_percent_value() const { return 1.0; }
    virtual void set_risk_percent_value(double /*percent*/) {}
    [[nodiscard]] virtual double lot_size_value() const { return 0.01; }
    //! Not blocked here: a change runs the panel's lot size handler.
    virtual void set_lot_size_value(double /*value*/) {}
    [[nodiscard]] virtual bool lot_size_has_focus() const { return false; }
    //! Risk sizing: the lot input disabled, read-only, no buttons, lower bound
    //! 0 shown as "—", the risk input enabled; fixed sizing the other way round
    //! with `minimum` as lower bound.
    virtual void apply_sizing_controls(bool /*risk_sizing*/, double /*minimum*/) {}
    //! The "Risk", "Reward" and "R:R" values.
    virtual void show_risk_metrics(const std::string& /*risk*/, const std::string& /*reward*/,
                                   const std::string& /*ratio*/) {}
    //! The hidden calculated-size text.
    virtual void set_calculated_lots_text(const std::string& /*text*/) {}
    //! BUY and SELL (not the mini buttons) with their tooltip.
    virtual void set_trade_creation_enabled(bool /*enabled*/, const std::string& /*tooltip*/) {}
    //! The validation line: trimmed, hidden while empty.
    virtual void update_trade_validation_message(const std::string& /*message*/) {}
};

//! What the draft-order card shows, computed by the workspace.
struct DraftCardFigures {
    std::string symbol;
    std::string side;
    std::optional<double> entry_price;
    std::optional<double> stop_loss;
    std::optional<double> take_profit;
    double lot_size = 0.0;
    double risk_amount = 0.0;
    double reward_amount = 0.0;
    std::optional<double> rr;
    //! Decimals of the instrument's prices.
    int price_precision = 5;
    //! Whether the order pays a commission, which the risk at the stop leaves out.
    bool commission_charged = false;
};

//! The draft-order card over the chart.
class DraftOrderCardPort {
public:
    virtual ~DraftOrderCardPort() = default;
    virtual void set_trade_ui_projection(const instruments::TradeUiProjection& projection) = 0;
    virtual void update_from_draft(const DraftCardFigures& figures) = 0;
    //! Centred with `force_center` or before any card was dragged, else where the last card was left.
    virtual void move_to_preferred_position(bool force_center) = 0;
    virtual void clamp_inside_parent() = 0;
    virtual void show_card() = 0;
    virtual void hide_card() = 0;
    virtual void raise_card() = 0;
    [[nodiscard]] virtual bool card_visible() const = 0;
    //! Confirm follows BUY and SELL.
    virtual void set_confirm_enabled(bool enabled, const std::string& tooltip) = 0;
};

class WorkspaceServices {
public:
    virtual ~WorkspaceServices() = default;
    //! False before the workspace window exists: notices and refreshes that
    //! need it do nothing.
    [[nodiscard]] virtual bool has_window() const = 0;
    virtual void show_status_message(const std::string& message, int timeout_ms) = 0;
    [[nodiscard]] virtual WorkspaceConfig config() const = 0;
    //! Null without a control panel.
    [[nodiscard]] virtual ControlPanelPort* control_panel() = 0;
    //! Null without a draft-order card.
    [[nodiscard]] virtual DraftOrderCardPort* draft_order_card() { return nullptr; }
    //! The workspace folder holding "Screenshots" and "Reports".
    [[nodiscard]] virtual std::filesystem::path workspace_directory() const = 0;
};

// ---- terminal ---------------------------------------------------------------

//! The terminal's account summary mapping, key for key.
struct TerminalAccountSummary {
    double current_pnl = 0.0;
    double unrealized_pl = 0.0;
    double realized_pl = 0.0;
    double balance = 0.0;
    double equity = 0.0;
    double risk_percent = 0.0;
    double used_margin = 0.0;
    double free_margin = 0.0;
    double margin_level = 0.0;
    std::string total_costs = "0";
    std::string account_currency = "USD";
    std::size_t open_position_count = 0;
    std::size_t pending_order_count = 0;

    bool operator==(const TerminalAccountSummary&) const = default;
};

//! The session statistics mapping.
struct SessionStatistics {
    std::size_t trades_today = 0;
    std::size_t wins_today = 0;
    std::size_t losses_today = 0;
    double todays_win_rate = 0.0;
    double todays_net_profit = 0.0;
    double todays_average_rr = 0.0;

    bool operator==(const SessionStatistics&) const = default;
};

//! A journal entry as the workspace reads it.
struct JournalEntryView {
    std::string trade_id;
    std::string direction;
    double profit_loss = 0.0;
    double rr = 0.0;
    std::string setup_tag;
    std::string mistake_tag;
    std::string notes;
    std::string screenshot_path;
    //! The visible order number; empty when the trade had none.
    std::string order_number;
    //! The close time as the journal stores it.
    std::string exit_time;
};

//! Everything the full terminal refresh hands over.
struct TerminalRefresh {
    std::vector<TradePtr> open_positions;
    const std::vector<trading::TradeRecord>* history = nullptr;
    //! The universal history of the records, the book and every pending
    //! order, and what changed since the refresh before.
    const std::vector<trading::HistoryRowPtr>* history_rows = nullptr;
    const trading::HistoryRowChanges* history_changes = nullptr;
    //! Read only when the terminal shows its journal and statistics views,
    //! at that time; they give nothing once the workspace is gone.
    std::function<std::vector<JournalEntryView>()> journal_entries;
    std::function<SessionStatistics()> session_statistics;
    //! Hands the closed-trade records to the reader (none once the workspace is gone).
    std::function<void(const std::function<void(const std::vector<trading::TradeRecord>&)>& reader)> read_history;
    TerminalAccountSummary account_summary;
    std::vector<PendingOrderPtr> pending_orders;
    //! The session's trade ids in the order they joined; within one
    //! generation the list only grows at its end.
    std::uint64_t session_trade_generation = 0;
    const std::vector<std::string>* session_trade_ids = nullptr;
};

class TerminalPort {
public:
    virtual ~TerminalPort() = default;
    virtual void refresh(const TerminalRefresh& refresh) = 0;
    virtual void refresh_open_trades_only(const std::vector<TradePtr>& open_positions,
                                          const std::vector<PendingOrderPtr>& pending_orders,
                                          const TerminalAccountSummary& summary) = 0;
    virtual void refresh_account_summary_only(const TerminalAccountSummary& summary) = 0;
    virtual void set_active_trade_id(const std::optional<std::string>& trade_id) = 0;
    virtual void add_journal_message(const std::string& line) = 0;
    [[nodiscard]] virtual std::optional<instruments::TradeUiProjection> trade_ui_projection() const = 0;
    virtual void set_trade_ui_projection(const instruments::TradeUiProjection& projection) = 0;
    //! The nine history filters, (name, text), in the terminal's order.
    [[nodiscard]] virtual std::vector<std::pair<std::string, std::string>> history_filters() const = 0;
    //! The performance scope selector's text ("All History", "Today", ...).
    [[nodiscard]] virtual std::string performance_scope_text() const = 0;
};

// ---- journal ----------------------------------------------------------------

class JournalPort {
public:
    virtual ~JournalPort() = default;
    //! Creates the entry of a recorded trade; a known trade id keeps its entry.
    virtual void create_for_trade(const trading::TradeRecord& record) = 0;
    //! Only "notes", "setup_tag" and "mistake_tag" are taken.
    virtual void update_entry(const std::string& trade_id, const std::string& field, const std::string& value) = 0;
    virtual void update_screenshot(const std::string& trade_id, const std::string& path) = 0;
    [[nodiscard]] virtual std::optional<JournalEntryView> find(const std::string& trade_id) const = 0;
    [[nodiscard]] virtual std::vector<JournalEntryView> all_entries() const = 0;
};

// ---- challenge, news, drawing tools ------------------------------------------

class ChallengeGate {
public:
    virtual ~ChallengeGate() = default;
    //! False refuses the operation ("MODIFY_SL_TP", "CLOSE_POSITION", ...);
    //! the gate tells the user itself.
    [[nodiscard]] virtual bool operation_allowed(std::string_view operation) = 0;
    //! A challenge session runs.
    [[nodiscard]] virtual bool has_active_session() const = 0;
};

//! The next high-impact event for the symbol's currencies.
struct NewsNotice {
    std::string currency;
    std::string title;
    //! "High", "Medium", "Low".
    std::string impact;
    //! When it is due, as the panel line ends: "02:30, in 45m"; empty leaves it out.
    std::string when;
};

class NewsPort {
public:
    virtual ~NewsPort() = default;
    [[nodiscard]] virtual std::optional<NewsNotice> next_high_impact_news(const std::string& symbol) const = 0;
    [[nodiscard]] virtual bool has_active_news_alert() const = 0;
    virtual void refresh_news_terminal_panel() = 0;
};

//! Starts a pending-order draft of a type at a chart price (the menus' "Pending Orders" entries).
using PendingDraftStarter = std::function<void(trading::PendingOrderType order_type, double price)>;

class DrawingToolsPort {
public:
    virtual ~DrawingToolsPort() = default;
    //! A drawing tool is in creation mode.
    [[nodiscard]] virtual bool drawing_mode_active() const = 0;
    [[nodiscard]] virtual bool has_selection() const = 0;

    // What placement mode and the chart keys ask of the drawing tools; the
    // defaults are the null form (no mode, nothing handled).

    //! The drawing controller's drawing mode; empty for none.
    [[nodiscard]] virtual std::string drawing_mode() const { return {}; }
    virtual void set_drawing_mode(const std::string& /*mode*/) {}
    //! Clears the drawing mode, both click points and the risk/reward entry, stop and target.
    virtual void stop_drawing_in_progress() {}
    //! Escape for a drawing in creation: true when it was cancelled.
    virtual bool handle_escape() { return false; }
    //! Deselects every drawing (with notification) and repaints the chart.
    virtual void deselect_all() {}
    //! A path drawing is being created.
    [[nodiscard]] virtual bool path_in_creation() const { return false; }
    //! Finishes the path in creation; the controller's answer.
    virtual bool finish_path() { return false; }
    //! Undo and redo through the command dispatcher; true when something changed (the chart is repainted).
    virtual bool undo() { return false; }
    virtual bool redo() { return false; }
    //! Copy, paste and duplicate through the window's active drawing tool; true on success.
    virtual bool copy_selection() { return false; }
    virtual bool paste() { return false; }
    virtual bool duplicate_selection() { return false; }
    //! Deletes the selected drawing (the last one without a tool) and repaints.
    virtual void delete_selection() {}

    // Chart mouse interaction. The defaults are the null form: no drawing tools.
    //! The drawing drag controller's press, move and release.
    virtual void chart_pressed(double /*x*/, double /*y*/, std::string_view /*button*/) {}
    virtual void chart_moved(double /*x*/, double /*y*/) {}
    virtual void chart_released() {}
    //! The UI profiler has a drag profile running.
    [[nodiscard]] virtual bool drag_profile_running() const { return false; }
    //! A double click: the drawing under the point, when its type opens properties
    //! and its service exists, is selected and its properties open; true then.
    virtual bool open_drawing_properties_at(double /*x*/, double /*y*/) { return false; }
    //! The drawing menus at a chart point; false only without a workspace window.
    virtual bool show_drawing_context_menu(double /*x*/, double /*y*/, const PendingDraftStarter& /*start_draft*/) {
        return false;
    }
};

// ---- modal prompts -------------------------------------------------------------

//! One entry of a context menu: a text (empty for a separator) and whether it can be chosen.
struct MenuEntry {
    MenuEntry(std::string entry_text = {}, bool entry_enabled = true, std::vector<MenuEntry> submenu_entries = {})
        : text(std::move(entry_text)), enabled(entry_enabled), children(std::move(submenu_entries)) {}

    std::string text;
    bool enabled = true;
    //! Non-empty: the entry opens this submenu; its entries' texts are what a choice answers.
    std::vector<MenuEntry> children;

    [[nodiscard]] bool separator() const noexcept { return text.empty(); }
    [[nodiscard]] static MenuEntry line() { return MenuEntry{}; }
    [[nodiscard]] static MenuEntry submenu(std::string text, std::vector<MenuEntry> children) {
        return MenuEntry{std::move(text), true, std::move(children)};
    }
    bool operator==(const MenuEntry&) const = default;
};

//! What the trade review dialog shows.
struct TradeReviewContent {
    //! Empty, or an existing file.
    std::string screenshot_path;
    //! The detail lines, already labelled.
    std::vector<std::string> detail_lines;
};

//! Every modal question, warning, chooser and dialog of the trading
//! workspace. Production runs Qt's modal exec; tests script the answers.
class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    virtual void warning(const std::string& title, const std::string& text) = 0;
    virtual void critical(const std::string& title, const std::string& text) = 0;
    //! Yes / Cancel with Cancel the default; true for Yes.
    virtual bool question_yes_cancel(const std::string& title, const std::string& text) = 0;
    //! None when cancelled.
    virtual std::optional<std::filesystem::path> save_file(const std::string& title,
                                                           const std::filesystem::path& proposed,
                                                           const std::string& filter) = 0;
    virtual std::optional<std::filesystem::path> choose_folder(const std::string& title,
                                                               const std::filesystem::path& start) = 0;
    virtual void show_trade_review(const TradeReviewContent& content) = 0;
    //! An information box (batch summaries).
    virtual void information(const std::string& /*title*/, const std::string& /*text*/) {}
    //! The partial-close dialog on the position; the accepted close quantity
    //! as typed, none when cancelled.
    virtual std::optional<std::string> partial_close_quantity(const trading::PositionActionProjection& /*position*/,
                                                              std::optional<double> /*last_close_volume*/) {
        return std::nullopt;
    }
    //! The position details dialog; `format_price` shows absent prices as empty.
    virtual void show_position_details(const trading::PositionActionProjection& /*position*/,
                                       const std::function<std::string(std::optional<double>)>& /*format_price*/,
                                       const std::function<std::string(double)>& /*format_money*/) {}
    //! The pending-order details dialog.
    virtual void show_pending_order_details(
        const trading::PendingOrderActionProjection& /*order*/,
        const std::function<std::string(std::optional<double>)>& /*format_price*/) {}
    //! A context menu at the mouse position; the chosen entry's text, none when dismissed.
    virtual std::optional<std::string> choose_menu_entry(const std::vector<MenuEntry>& /*entries*/) {
        return std::nullopt;
    }
    //! A non-editable item chooser with `current` preselected; the chosen text, none when cancelled.
    virtual std::optional<std::string> choose_item(const std::string& /*title*/, const std::string& /*prompt*/,
                                                   const std::vector<std::string>& /*items*/, int /*current*/) {
        return std::nullopt;
    }
};

// ---- the pending-order modify dialog --------------------------------------------

//! What the modify dialog opens with.
struct PendingOrderModifyRequest {
    //! The order's number ("Unassigned" when empty), type label and state, as the dialog shows them.
    std::string order_number;
    std::string label;
    std::string state;
    //! The inputs' starting values.
    trading::PendingOrderModificationValues values;
    std::optional<instruments::TradeUiProjection> trade_ui;
    //! The percent of the balance one lot risks at an entry and stop loss, so
    //! the dialog's quantity and risk percent follow each other; may be empty.
    std::function<std::optional<double>(double entry, std::optional<double> stop_loss)> risk_percent_per_lot;
    //! The Apply button's text and accessible description.
    std::string confirm_text = "Confirm";
    std::string confirm_description = "Confirm pending-order drag modification";
};

//! The open dialog, as its confirm action sees it.
class PendingOrderModifyDialogHandle {
public:
    virtual ~PendingOrderModifyDialogHandle() = default;
    //! The inputs as the modification payload ("entry_price", "stop_loss"
    //! (null at 0 or less), "take_profit" (likewise), "lot_size", "risk_percent").
    [[nodiscard]] virtual core::Json payload() const = 0;
    virtual void set_confirm_enabled(bool enabled) = 0;
    //! Closes the dialog as accepted.
    virtual void accept() = 0;
};

//! Runs the pending-order modify dialog modally over the workspace window.
class PendingOrderModifyPrompt {
public:
    virtual ~PendingOrderModifyPrompt() = default;
    //! `on_confirm` runs for every Confirm click; the dialog stays open until
    //! the handle accepts it or the trader cancels. True when accepted.
    virtual bool run(const PendingOrderModifyRequest& request,
                     const std::function<void(PendingOrderModifyDialogHandle&)>& on_confirm) = 0;
};

// ---- report exports -------------------------------------------------------------

//! The scope of one universal report export.
struct ReportScopeRequest {
    std::string name = "all_history";
    //! The rows the scope holds; absent for "all_history" (every row), and
    //! an empty list holds none.
    std::optional<std::vector<std::string>> record_ids;
    //! The terminal's history filters, (name, text).
    std::vector<std::pair<std::string, std::string>> filters;
    std::string sort_key = "event_at_then_record_id";
    std::string sort_direction = "ascending";
    bool preserve_record_order = false;

    bool operator==(const ReportScopeRequest&) const = default;
};

//! The report module's side of an export: the default name and the writers.
class ReportExporter {
public:
    virtual ~ReportExporter() = default;
    //! The sanitised default file (or folder) name for the kind with the suffix.
    [[nodiscard]] virtual std::string default_export_name(std::string_view kind, std::string_view suffix) = 0;
    //! Builds the report for the scope and writes it; throws on any failure
    //! (also when the target exists and `overwrite` is false).
    virtual std::filesystem::path write(std::string_view kind, const ReportScopeRequest& scope,
                                        const std::filesystem::path& target, bool overwrite) = 0;
};

// ---- the null forms ----------------------------------------------------------------

class NullReplayView final : public ReplayView {
public:
    [[nodiscard]] bool tick_replay_active() const override { return false; }
    [[nodiscard]] std::optional<ReplayTickQuote> current_tick() const override { return std::nullopt; }
    [[nodiscard]] std::optional<core::CandleRow> cursor_candle() const override { return std::nullopt; }
    [[nodiscard]] std::string current_timeframe() const override { return {}; }
    [[nodiscard]] std::string dataset_symbol() const override { return {}; }
    [[nodiscard]] std::optional<core::UtcTime> session_reference_time() const override { return std::nullopt; }
};

class NullReplayCommands final : public ReplayCommands {
public:
    void pause() override {}
    void sync_replay_controls() override {}
    void update_view() override {}
};

class NullWorkspaceServices final : public WorkspaceServices {
public:
    [[nodiscard]] bool has_window() const override { return false; }
    void show_status_message(const std::string&, int) override {}
    [[nodiscard]] WorkspaceConfig config() const override { return {}; }
    [[nodiscard]] ControlPanelPort* control_panel() override { return nullptr; }
    [[nodiscard]] std::filesystem::path workspace_directory() const override { return {}; }
};

class NullJournalPort final : public JournalPort {
public:
    void create_for_trade(const trading::TradeRecord&) override {}
    void update_entry(const std::string&, const std::string&, const std::string&) override {}
    void update_screenshot(const std::string&, const std::string&) override {}
    [[nodiscard]] std::optional<JournalEntryView> find(const std::string&) const override { return std::nullopt; }
    [[nodiscard]] std::vector<JournalEntryView> all_entries() const override { return {}; }
};

//! Allows everything: there is no challenge session.
class NoChallengeGate final : public ChallengeGate {
public:
    [[nodiscard]] bool operation_allowed(std::string_view) override { return true; }
    [[nodiscard]] bool has_active_session() const override { return false; }
};

class NoNewsPort final : public NewsPort {
public:
    [[nodiscard]] std::optional<NewsNotice> next_high_impact_news(const std::string&) const override {
        return std::nullopt;
    }
    [[nodiscard]] bool has_active_news_alert() const override { return false; }
    void refresh_news_terminal_panel() override {}
};

class NoDrawingTools final : public DrawingToolsPort {
public:
    [[nodiscard]] bool drawing_mode_active() const override { return false; }
    [[nodiscard]] bool has_selection() const override { return false; }
};

//! Declines every question and chooser; warnings are dropped.
class DecliningPrompts final : public UserPrompts {
public:
    void warning(const std::string&, const std::string&) override {}
    void critical(const std::string&, const std::string&) override {}
    bool question_yes_cancel(const std::string&, const std::string&) override { return false; }
    std::optional<std::filesystem::path> save_file(const std::string&, const std::filesystem::path&,
                                                   const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> choose_folder(const std::string&, const std::filesystem::path&) override {
        return std::nullopt;
    }
    void show_trade_review(const TradeReviewContent&) override {}
};

//! No dialog: every modification is declined.
class NoPendingOrderModifyPrompt final : public PendingOrderModifyPrompt {
public:
    bool run(const PendingOrderModifyRequest&, const std::function<void(PendingOrderModifyDialogHandle&)>&) override {
        return false;
    }
};

//! The ports a workspace is built with; a null pointer takes the null form
//! (no chart, no terminal: the steps that need them are skipped).
struct TradingWorkspacePorts {
    TradingChartPort* chart = nullptr;
    ReplayView* replay_view = nullptr;
    ReplayCommands* replay_commands = nullptr;
    WorkspaceServices* services = nullptr;
    TerminalPort* terminal = nullptr;
    JournalPort* journal = nullptr;
    ChallengeGate* challenge = nullptr;
    NewsPort* news = nullptr;
    DrawingToolsPort* drawing_tools = nullptr;
    UserPrompts* prompts = nullptr;
    //! Null: every export fails with the report failure notice.
    ReportExporter* reports = nullptr;
    //! Null: the pending-order modify dialog is never shown (declined).
    PendingOrderModifyPrompt* pending_modify = nullptr;
};

}  // namespace tav::trading_ui
