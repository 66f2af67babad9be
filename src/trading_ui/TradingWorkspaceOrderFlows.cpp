// trading_ui/TradingWorkspaceOrderFlows.cpp
//
// Market orders and order drafts: BUY and SELL start a draft at the current
// executable price, Confirm opens the market position (or hands a pending
// draft to the pending-order flows), Cancel discards it. A market draft is
// executed against the market at the moment of confirmation: when the replay
// moved on since the draft was started, the current snapshot is used, never
// the one the draft started with.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "core/NumberText.hpp"
#include "trading_ui/TradingWorkspace.hpp"
#include "ui/performance/OrdMod001nEntryTrace.hpp"

namespace tav::trading_ui {

using trading::MarketSnapshot;

namespace {

constexpr double MINIMUM_TRADABLE_LOT = 0.01;
constexpr int ORDER_REJECTED_NOTICE_MS = 15000;
constexpr std::string_view TRADING_WORKSPACE_ORDER_FLOWS_NO_MARKET_PRICE = "No market price available";
constexpr std::string_view DEFAULT_REJECTION_REASON = "Insufficient margin.";

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

core::Json optional_number(std::optional<double> value) { return value ? core::Json(*value) : core::Json(nullptr); }

//! One record of the order-modification trace; nothing when it is off.
void trace_draft(std::string_view event, std::string_view function, std::string_view action,
                 const core::Json& old_value = nullptr, const core::Json& new_value = nullptr,
                 const core::Json& values = core::Json::object()) {
    auto& trace = ui::ord_mod_001n_entry_trace();
    if (!trace.trace_enabled()) return;
    trace.trace_entry_event(event, function, action, old_value, new_value, std::nullopt, values);
}

std::string optional_text(std::optional<double> value) {
    return value ? core::format_fixed(*value, 5) : std::string("None");
}

}  // namespace

std::string format_order_rejection_message(const trading::TradeLifecycleEvent& event) {
    const std::string reason =
        event.rejection_reason.empty() ? std::string(DEFAULT_REJECTION_REASON) : event.rejection_reason;
    std::string text = "Order Rejected\n" + reason;
    if (event.margin_snapshot) {
        text += "\nRequired Margin: " + core::format_grouped(event.margin_snapshot->required_margin, 2);
        text += "\nFree Margin: " + core::format_grouped(event.margin_snapshot->free_margin, 2);
    }
    return text;
}

std::string lines_joined(const std::string& text, std::string_view separator) {
    return replace_all(text, "\n", separator);
}

// ---- draft start ------------------------------------------------------------------------

void TradingWorkspace::open_buy_trade() {
    trace_sl_tp_state("open_buy_trade.clicked");
    start_market_trade_draft(trading::BUY);
}

void TradingWorkspace::open_sell_trade() {
    trace_sl_tp_state("open_sell_trade.clicked");
    start_market_trade_draft(trading::SELL);
}

void TradingWorkspace::start_market_trade_draft(std::string_view direction) {
    if (!ports_.challenge->operation_allowed("OPEN_TRADE")) return;
    const auto snapshot = current_replay_market_snapshot();
    if (!snapshot) {
        show_status_message(std::string(TRADING_WORKSPACE_ORDER_FLOWS_NO_MARKET_PRICE));
        return;
    }
    draft_entry_snapshot_ = snapshot;
    const auto raw_entry = execution_entry_price(snapshot, direction);
    double entry = 0.0;
    try {
        if (!raw_entry) throw core::ValueError(std::string(TRADING_WORKSPACE_ORDER_FLOWS_NO_MARKET_PRICE));
        entry = normalize_chart_price(*raw_entry);
    } catch (const core::ValueError&) {
        show_status_message(std::string(TRADING_WORKSPACE_ORDER_FLOWS_NO_MARKET_PRICE));
        return;
    }
    trace_draft("NEW_DRAFT_CREATED", "start_market_trade_draft", "SET", nullptr, entry,
                core::Json{{"draft_kind", "market"}, {"direction", std::string(direction)}});
    draft_order_.set_type(trading::draft_type_from_direction(direction));
    set_default_draft_levels(entry);
    ports_.replay_commands->pause();
    update_position_size_preview();
    trace_draft("NEW_DRAFT_ENTRY_SET", "start_market_trade_draft", "SET", nullptr, entry,
                core::Json{{"draft_kind", "market"}});
    show_draft_order_card();
    show_status_message(std::string(direction) + " draft ready at " + format_price(entry));
}

const trading::DraftOrder* TradingWorkspace::start_pending_order_draft(trading::PendingOrderType order_type,
                                                                       double price) {
    if (!ports_.challenge->operation_allowed("PLACE_PENDING_ORDER")) return nullptr;
    const auto snapshot = current_replay_market_snapshot();
    if (!snapshot) {
        show_status_message(std::string(TRADING_WORKSPACE_ORDER_FLOWS_NO_MARKET_PRICE));
        return nullptr;
    }
    double entry = 0.0;
    try {
        entry = normalize_chart_price(price);
    } catch (const core::ValueError&) {
        entry = 0.0;
    }
    if (!(entry > 0.0)) {
        show_status_message("Invalid pending order entry price");
        return nullptr;
    }
    draft_order_.set_type(trading::parse_draft_order_type(core::enum_text(order_type)));
    draft_entry_snapshot_ = snapshot;
    const auto previous_entry = pending_order_pricing_entry_;
    pending_order_pricing_entry_ = entry;
    trace_draft("NEW_DRAFT_CREATED", "start_pending_order_draft", "SET", optional_number(previous_entry), entry,
                core::Json{{"draft_kind", "pending"}, {"draft_order_type", std::string(core::enum_text(order_type))}});
    trace_draft("NEW_DRAFT_ENTRY_SET", "start_pending_order_draft", previous_entry ? "UPDATE" : "SET",
                optional_number(previous_entry), entry, core::Json{{"draft_kind", "pending"}});
    set_default_draft_levels(entry);
    recalculate_draft_order(entry);
    ports_.replay_commands->pause();
    sync_pending_lines_from_draft();
    refresh_trading_panel_from_draft();
    show_draft_order_card();
    show_status_message(draft_order_.title() + " ready at " + format_price(entry));
    return &draft_order_;
}

// ---- confirm and cancel -----------------------------------------------------------------

void TradingWorkspace::confirm_draft_trade() {
    trace_draft("NEW_DRAFT_CONFIRM_OPEN", "confirm_draft_trade", "PROPAGATE", optional_number(pending_order_pricing_entry_),
                optional_number(position_size_entry_price()));
    synchronize_authoritative_draft_from_panel();
    update_position_size_preview();
    if (!draft_order_.pending_sl || !draft_order_.pending_tp) {
        show_status_message("Create and adjust Draft SL/TP before confirming");
        return;
    }
    if (const std::string message = draft_lot_validation_message(); !message.empty()) {
        show_status_message(lines_joined(message, " "));
        sync_trade_creation_controls();
        return;
    }
    if (draft_order_.is_pending()) {
        const auto order_type = trading::parse_pending_order_type(core::enum_text(draft_order_.type));
        PendingOrderPtr done;
        if (const PendingOrderPtr selected = pending_orders_.draft_order()) {
            done = commit_pending_order_draft_edit(selected);
        } else {
            done = create_pending_order(order_type, pending_order_pricing_entry_);
        }
        if (!done) return;
    } else {
        // The market moves on while the trader thinks: a draft started at an
        // earlier replay moment executes at the market of now.
        std::optional<MarketSnapshot> snapshot = draft_entry_snapshot_;
        const auto current = current_replay_market_snapshot();
        if (!current) {
            snapshot.reset();
        } else if (!snapshot || snapshot->timestamp() != current->timestamp()) {
            snapshot = current;
        }
        const std::string direction = draft_order_.direction;
        if (!snapshot) {
            show_status_message(std::string(TRADING_WORKSPACE_ORDER_FLOWS_NO_MARKET_PRICE));
            sync_trade_creation_controls();
            return;
        }
        if (!open_market_trade(direction, snapshot)) {
            trace_sl_tp_state("confirm_draft_trade.execution_failed", core::Json{{"direction", direction}});
            sync_trade_creation_controls();
            return;
        }
    }
    trace_draft("NEW_DRAFT_CONFIRMED", "confirm_draft_trade", "PROPAGATE");
    hide_draft_order_card();
}

void TradingWorkspace::cancel_draft_trade() {
    trace_draft("NEW_DRAFT_CANCELLED", "cancel_draft_trade", "CLEAR", optional_number(pending_order_pricing_entry_));
    clear_pending_trade_lines();
    reset_trade_level_inputs();
    pending_order_pricing_entry_.reset();
    trace_draft("NEW_DRAFT_CLEARED", "cancel_draft_trade", "CLEAR");
    hide_draft_order_card();
    show_status_message("Draft cancelled");
}

void TradingWorkspace::clear_pending_trade_lines() {
    if (pending_line_manager_) pending_line_manager_->clear();
}

void TradingWorkspace::cleanup_rejected_draft_order() {
    clear_pending_trade_lines();
    reset_trade_level_inputs();
    hide_draft_order_card();
    refresh_trade_visuals();
}

// ---- the market order -------------------------------------------------------------------

TradePtr TradingWorkspace::open_market_trade(std::string_view direction,
                                             const std::optional<MarketSnapshot>& given_snapshot) {
    const core::Json traced{{"direction", std::string(direction)}};
    trace_sl_tp_state("open_market_trade.enter", traced);
    if (!ports_.challenge->operation_allowed("OPEN_TRADE")) return nullptr;
    const std::optional<MarketSnapshot> snapshot = given_snapshot ? given_snapshot : adapter_->current_snapshot();
    if (!snapshot) {
        trace_sl_tp_state("open_market_trade.no_snapshot", traced);
        show_status_message(std::string(TRADING_WORKSPACE_ORDER_FLOWS_NO_MARKET_PRICE));
        return nullptr;
    }
    const auto entry = execution_entry_price(snapshot, direction);
    if (!entry) {
        trace_sl_tp_state("open_market_trade.no_price", traced);
        show_status_message(std::string(TRADING_WORKSPACE_ORDER_FLOWS_NO_MARKET_PRICE));
        return nullptr;
    }
    double size = 0.0;
    std::optional<double> stop_loss;
    std::optional<double> take_profit;
    try {
        std::tie(size, stop_loss, take_profit) = current_trade_inputs(entry, direction);
    } catch (const core::ValueError& error) {
        trace_sl_tp_state("open_market_trade.input_error",
                          core::Json{{"direction", std::string(direction)}, {"error", error.what()}});
        show_status_message(error.what());
        log_journal(error.what());
        return nullptr;
    }
    if (size < MINIMUM_TRADABLE_LOT) {
        trace_sl_tp_state("open_market_trade.minimum_lot_rejected",
                          core::Json{{"direction", std::string(direction)}, {"size", size}, {"minimum", 0.01}});
        show_status_message(lines_joined(minimum_lot_warning_message(), " "));
        log_journal("Order Rejected: Position size below minimum tradable lot");
        sync_trade_creation_controls();
        return nullptr;
    }

    // The number is drawn before the adapter decides: a refused order leaves a gap.
    trading::MarketTradeOptions options;
    options.lot_size = size;
    options.stop_loss = stop_loss;
    options.take_profit = take_profit;
    options.snapshot = snapshot;
    options.visible_trade_id = trade_id_generator_->next();
    const auto event = adapter_->open_market_trade(direction, options);

    if (event && event->is(trading::LifecycleEventType::REJECTED)) {
        const std::string text = format_order_rejection_message(*event);
        trace_sl_tp_state("open_market_trade.rejected",
                          core::Json{{"direction", std::string(direction)}, {"rejection", text}});
        cleanup_rejected_draft_order();
        notify_order_rejected(text);
        log_journal("Order Rejected: " +
                    (event->rejection_reason.empty() ? std::string(DEFAULT_REJECTION_REASON) : event->rejection_reason));
        refresh_trade_engine(false);
        return nullptr;
    }
    if (!event || !event->trade) {
        trace_sl_tp_state("open_market_trade.adapter_returned_none", traced);
        show_status_message("Order was not executed. No position was created.");
        log_journal("Order Rejected: Execution returned no position");
        refresh_trade_engine(false);
        return nullptr;
    }
    const TradePtr trade = event->trade;
    const std::string text = std::string(direction) + " opened at " + format_price(trade->entry_price);
    show_status_message(text);
    log_journal(text);
    if (stop_loss || take_profit) log_journal("SL/TP updated");
    reset_trade_level_inputs();
    clear_pending_trade_lines();
    refresh_trade_engine(true);
    set_active_trade(trade->trade_id);
    trace_sl_tp_state("open_market_trade.after_refresh_trade_engine", core::Json{{"trade_id", trade->trade_id}});
    return trade;
}

std::tuple<double, std::optional<double>, std::optional<double>> TradingWorkspace::current_trade_inputs(
    std::optional<double> entry_price, std::optional<std::string_view> direction) {
    if (!entry_price) entry_price = position_size_entry_price();
    const std::string side = direction ? std::string(*direction) : draft_order_.direction;
    draft_order_.set_direction(side);
    recalculate_draft_order(entry_price);
    const bool fixed = draft_order_.sizing_mode != trading::SIZING_MODE_RISK;
    const double size = resolve_execution_quantity(draft_order_.execution_lots(), fixed);
    const auto stop_loss = draft_order_.pending_sl;
    const auto take_profit = draft_order_.pending_tp;
    refresh_trading_panel_from_draft();
    log_order_creation_diagnostics(direction ? *direction : std::string_view(trading::BUY), entry_price, stop_loss,
                                   take_profit, stop_loss, take_profit);
    return {size, stop_loss, take_profit};
}

void TradingWorkspace::log_order_creation_diagnostics(std::string_view direction, std::optional<double> entry_price,
                                                      std::optional<double> raw_stop_loss,
                                                      std::optional<double> raw_take_profit,
                                                      std::optional<double> stop_loss,
                                                      std::optional<double> take_profit) const {
    std::optional<double> upper;
    std::optional<double> lower;
    for (const auto level : {raw_stop_loss, raw_take_profit}) {
        if (!level) continue;
        upper = upper ? std::max(*upper, *level) : *level;
        lower = lower ? std::min(*lower, *level) : *level;
    }
    core::get_logger("trading_ui.workspace")
        ->info("Order creation diagnostics | Direction: {} | Entry: {} | Upper chart level: {} | Lower chart level: {} "
               "| Resolved SL: {} | Resolved TP: {}",
               direction, optional_text(entry_price), optional_text(upper), optional_text(lower),
               optional_text(stop_loss), optional_text(take_profit));
}

std::optional<double> TradingWorkspace::parse_optional_price(std::string_view text, std::string_view label) const {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return std::nullopt;
    const auto last = text.find_last_not_of(" \t\r\n");
    const auto value = core::parse_double(text.substr(first, last - first + 1));
    if (!value) throw core::ValueError(std::string(label) + " must be a number.");
    return validated_ui_price(*value, label);
}

void TradingWorkspace::notify_order_rejected(const std::string& message) {
    if (!ports_.services->has_window()) return;
    show_status_message(lines_joined(message, " | "), ORDER_REJECTED_NOTICE_MS);
    ports_.prompts->warning("Order Rejected", message);
}

}  // namespace tav::trading_ui
