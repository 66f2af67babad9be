// trading_ui/TradingWorkspacePendingFlows.cpp
//
// Pending orders from the workspace's side: the entry check against the
// current quotes, creation from a confirmed pending draft, single and batch
// cancellation with their questions and summaries, the details dialog and the
// link between the draft and an order selected for editing. Every flow looks
// the order up again by id and acts only while it is PENDING.
#include <sstream>
#include <string>

#include "core/EnumText.hpp"
#include "core/Errors.hpp"
#include "trading/orders/pending_order_cancellation.hpp"
#include "trading/orders/pending_order_validation.hpp"
#include "trading_ui/TradingWorkspace.hpp"

namespace tav::trading_ui {

using trading::MarketSnapshot;

namespace {

constexpr std::string_view NO_LONGER_ACTIVE = "Pending order is no longer active";

std::string trading_workspace_pending_flows_order_number_text(const std::string& number) {
    return number.empty() ? std::string(UNASSIGNED_ORDER_NUMBER) : number;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::optional<double> TradingWorkspace::pending_order_current_ask(const std::optional<MarketSnapshot>& snapshot) const {
    if (!snapshot) return std::nullopt;
    try {
        return engines_.spread->entry_price(trading::BUY, snapshot->prices());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<double> TradingWorkspace::pending_order_current_bid(const std::optional<MarketSnapshot>& snapshot) const {
    if (!snapshot) return std::nullopt;
    try {
        return engines_.spread->entry_price(trading::SELL, snapshot->prices());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string TradingWorkspace::present_pending_order_validation_message(const std::string& message, double entry,
                                                                       std::optional<double> bid,
                                                                       std::optional<double> ask) const {
    if (message.empty()) return message;
    std::istringstream lines(message);
    std::string line;
    std::string out;
    bool first = true;
    while (std::getline(lines, line)) {
        if (starts_with(line, "Entry:")) {
            line = "Entry: " + format_price(entry);
        } else if (starts_with(line, "Current Bid:") && bid) {
            line = "Current Bid: " + format_price(*bid);
        } else if (starts_with(line, "Current Ask:") && ask) {
            line = "Current Ask: " + format_price(*ask);
        }
        if (!first) out += '\n';
        out += line;
        first = false;
    }
    return out;
}

std::string TradingWorkspace::validate_pending_order_entry_price(trading::PendingOrderType order_type,
                                                                 double entry_price) {
    try {
        (void)validated_ui_price(entry_price, "Entry price");
    } catch (const core::ValueError& error) {
        return error.what();
    }
    const auto snapshot = current_replay_market_snapshot();
    if (!snapshot) return "No market price available";
    const auto bid = pending_order_current_bid(snapshot);
    const auto ask = pending_order_current_ask(snapshot);
    return present_pending_order_validation_message(
        trading::pending_order_validation_message(order_type, entry_price, bid, ask), entry_price, bid, ask);
}

bool TradingWorkspace::active_new_pending_draft_owns_creation(trading::PendingOrderType order_type,
                                                              double entry_price) const {
    if (!pending_order_pricing_entry_ || !draft_order_.is_pending()) return false;
    if (core::enum_text(draft_order_.type) != core::enum_text(order_type)) return false;
    return *pending_order_pricing_entry_ == entry_price;
}

bool TradingWorkspace::complete_successful_pending_order_draft(trading::PendingOrderType order_type,
                                                               double entry_price) {
    if (!active_new_pending_draft_owns_creation(order_type, entry_price)) return false;
    pending_order_pricing_entry_.reset();
    reset_trade_level_inputs();
    clear_pending_trade_lines();
    return true;
}

PendingOrderPtr TradingWorkspace::create_pending_order(trading::PendingOrderType order_type,
                                                       std::optional<double> entry_price) {
    if (!ports_.challenge->operation_allowed("PLACE_PENDING_ORDER")) return nullptr;
    if (!entry_price) {
        show_status_message("No pending order entry price selected");
        return nullptr;
    }
    const auto snapshot = current_replay_market_snapshot();
    if (!snapshot) {
        show_status_message("No market price available");
        return nullptr;
    }
    double entry = 0.0;
    try {
        entry = normalize_chart_price(*entry_price);
    } catch (const core::ValueError&) {
        entry = 0.0;
    }
    if (!(entry > 0.0)) {
        show_status_message("Invalid pending order entry price");
        return nullptr;
    }
    const auto bid = pending_order_current_bid(snapshot);
    const auto ask = pending_order_current_ask(snapshot);
    const std::string refusal = present_pending_order_validation_message(
        trading::pending_order_validation_message(order_type, entry, bid, ask), entry, bid, ask);
    if (!refusal.empty()) {
        notify_order_rejected(refusal);
        log_journal(lines_joined(refusal, " | "));
        return nullptr;
    }
    const bool owned = active_new_pending_draft_owns_creation(order_type, *entry_price);
    draft_order_.set_type(trading::parse_draft_order_type(core::enum_text(order_type)));
    recalculate_draft_order(entry);
    double size = 0.0;
    try {
        size = resolve_execution_quantity(draft_order_.execution_lots(),
                                          draft_order_.sizing_mode != trading::SIZING_MODE_RISK);
    } catch (const core::ValueError& error) {
        notify_order_rejected(error.what());
        log_journal(std::string("Pending Order Rejected: ") + error.what());
        return nullptr;
    }
    if (size < 0.01) {
        show_status_message(lines_joined(minimum_lot_warning_message(), " "));
        log_journal("Pending Order Rejected: Position size below minimum tradable lot");
        sync_pending_lines_from_draft();
        return nullptr;
    }
    const core::UtcTime created_at = snapshot->timestamp();
    auto order = trading::PendingOrder::create(order_type, entry, size, storage::TimeValue(created_at),
                                               draft_order_.pending_sl, draft_order_.pending_tp,
                                               draft_order_.risk_percent, {}, {}, trade_id_generator_->next());
    PendingOrderPtr added = pending_orders_.add(std::move(order));
    pending_orders_.clear_draft();
    if (owned) complete_successful_pending_order_draft(order_type, *entry_price);
    refresh_pending_order_visuals();
    refresh_trade_table();
    update_account_labels_only();
    const std::string text = std::string(added->label()) + " pending at " + format_price(entry);
    show_status_message(text);
    log_journal(text);
    return added;
}

// ---- cancellation -----------------------------------------------------------------------

bool TradingWorkspace::cancel_pending_order_command(const std::string& order_id) {
    const PendingOrderPtr order = pending_orders_.find(order_id);
    if (!order || !order->is_pending()) {
        show_status_message(std::string(NO_LONGER_ACTIVE));
        refresh_pending_order_visuals();
        refresh_trade_table();
        return false;
    }
    if (const auto& state = chart_trade_interaction_.state();
        state && state->identity.object_type() == trading::ChartTradeObjectType::PENDING_ORDER &&
        state->identity.object_id() == order_id) {
        clear_chart_trade_interaction("pending_order_cancelled", false);
    }
    if (!pending_orders_.cancel(order_id)) {
        show_status_message(std::string(NO_LONGER_ACTIVE));
        refresh_trade_table();
        return false;
    }
    sync_pending_lines_from_active_pending_order();
    refresh_pending_order_visuals();
    refresh_trade_table();
    const std::string label(order->label());
    show_status_message(label + " cancelled");
    log_journal(label + " cancelled at " + format_price(order->entry_price));
    return true;
}

bool TradingWorkspace::cancel_pending_order_by_id(const std::string& order_id) {
    const PendingOrderPtr order = pending_orders_.find(order_id);
    if (!order || !order->is_pending()) {
        show_status_message(std::string(NO_LONGER_ACTIVE));
        refresh_pending_order_visuals();
        refresh_trade_table();
        return false;
    }
    const std::string text =
        "Cancel " + std::string(order->label()) + " " + trading_workspace_pending_flows_order_number_text(order->order_number()) + "?";
    if (!ports_.prompts->question_yes_cancel("Cancel Pending Order", text)) return false;
    return cancel_pending_order_command(order_id);
}

namespace {

std::map<std::string, std::string, std::less<>> pending_order_numbers(const trading::PendingOrderManager& manager) {
    std::map<std::string, std::string, std::less<>> numbers;
    for (const auto& order : manager.all_orders()) numbers[order->order_id()] = order->order_number();
    return numbers;
}

}  // namespace

std::optional<trading::BatchActionResult> TradingWorkspace::cancel_selected_pending_orders(
    const std::vector<std::string>& order_ids) {
    if (order_ids.empty()) {
        show_status_message("No pending orders selected");
        return std::nullopt;
    }
    const std::string text = "Cancel " + std::to_string(order_ids.size()) +
                             " selected pending order(s)? Results are applied per order.";
    if (!ports_.prompts->question_yes_cancel("Cancel Selected Pending Orders", text)) return std::nullopt;
    const auto numbers = pending_order_numbers(pending_orders_);
    auto result = trading::cancel_pending_orders_by_identity(
        order_ids, [this](std::string_view id) { return pending_orders_.find(id); },
        [this](std::string_view id) { return cancel_pending_order_command(std::string(id)); });
    refresh_pending_order_visuals();
    refresh_trade_table();
    show_batch_summary("Cancel Selected Pending Orders", result, numbers);
    return result;
}

std::optional<trading::BatchActionResult> TradingWorkspace::cancel_all_eligible_pending_orders() {
    std::vector<std::string> ids;
    for (const auto& order : pending_orders_.pending()) ids.push_back(order->order_id());
    if (ids.empty()) {
        show_status_message("No eligible pending orders");
        return std::nullopt;
    }
    const std::string text =
        "Cancel " + std::to_string(ids.size()) + " eligible pending order(s) in this workspace?";
    if (!ports_.prompts->question_yes_cancel("Cancel All Pending Orders", text)) return std::nullopt;
    const auto numbers = pending_order_numbers(pending_orders_);
    auto result = trading::cancel_pending_orders_by_identity(
        ids, [this](std::string_view id) { return pending_orders_.find(id); },
        [this](std::string_view id) { return cancel_pending_order_command(std::string(id)); });
    refresh_pending_order_visuals();
    refresh_trade_table();
    show_batch_summary("Cancel All Pending Orders", result, numbers);
    return result;
}

void TradingWorkspace::show_batch_summary(const std::string& title, const trading::BatchActionResult& result,
                                          const std::map<std::string, std::string, std::less<>>& order_numbers) {
    // Internal identities are never shown: each line names the order number.
    const auto number_of = [&order_numbers](const std::string& id) {
        const auto it = order_numbers.find(id);
        return trading_workspace_pending_flows_order_number_text(it == order_numbers.end() ? std::string() : it->second);
    };
    std::string text = result.summary();
    for (const auto& [id, reason] : result.failed) text += "\nFailed " + number_of(id) + ": " + reason;
    for (const auto& [id, reason] : result.skipped) text += "\nSkipped " + number_of(id) + ": " + reason;
    ports_.prompts->information(title, text);
}

// ---- the draft and a selected order -------------------------------------------------------

void TradingWorkspace::sync_pending_lines_from_active_pending_order() {
    const PendingOrderPtr selected = pending_orders_.draft_order();
    if (!selected) {
        pending_order_pricing_entry_.reset();
        clear_pending_trade_lines();
        hide_draft_order_card();
        refresh_pending_order_visuals();
        return;
    }
    pending_order_pricing_entry_ = selected->entry_price;
    draft_order_.set_type(trading::parse_draft_order_type(core::enum_text(selected->order_type)));
    if (selected->risk_percent > 0.0) draft_order_.risk_percent = selected->risk_percent;
    draft_order_.pending_sl = selected->stop_loss;
    draft_order_.pending_tp = selected->take_profit;
    recalculate_draft_order(selected->entry_price);
    sync_pending_lines_from_draft();
    refresh_trading_panel_from_draft();
    show_draft_order_card();
}

bool TradingWorkspace::clear_pending_order_draft() {
    if (!pending_orders_.draft_order()) return false;
    pending_orders_.clear_draft();
    sync_pending_lines_from_active_pending_order();
    refresh_pending_order_visuals();
    refresh_trade_table();
    return true;
}

PendingOrderPtr TradingWorkspace::select_pending_order_draft(const std::string& order_id) {
    PendingOrderPtr selected = pending_orders_.select_draft(order_id);
    sync_pending_lines_from_active_pending_order();
    refresh_pending_order_visuals();
    refresh_trade_table();
    return selected;
}

void TradingWorkspace::update_pending_order_draft_preview(const PendingOrderPtr& order, bool sync_lot_size) {
    if (!order) return;
    pending_order_pricing_entry_ = order->entry_price;
    draft_order_.set_type(trading::parse_draft_order_type(core::enum_text(order->order_type)));
    draft_order_.pending_sl = order->stop_loss;
    draft_order_.pending_tp = order->take_profit;
    recalculate_draft_order(order->entry_price);
    if (sync_lot_size && draft_order_.sizing_mode == trading::SIZING_MODE_RISK) {
        order->lot_size = draft_order_.execution_lots();
    }
    sync_pending_lines_from_draft();
    refresh_trading_panel_from_draft();
}

PendingOrderPtr TradingWorkspace::commit_pending_order_draft_edit(const PendingOrderPtr& order) {
    if (!order) return nullptr;
    const double entry = pending_order_pricing_entry_ ? *pending_order_pricing_entry_ : order->entry_price;
    if (const std::string refusal = validate_pending_order_entry_price(order->order_type, entry); !refusal.empty()) {
        notify_order_rejected(refusal);
        return nullptr;
    }
    const PendingOrderPtr updated =
        pending_orders_.update(order->order_id(), entry, draft_order_.pending_sl, draft_order_.pending_tp,
                               draft_order_.execution_lots(), draft_order_.risk_percent);
    if (!updated || !updated->is_pending()) {
        show_status_message(std::string(NO_LONGER_ACTIVE));
        return nullptr;
    }
    pending_orders_.clear_draft();
    pending_order_pricing_entry_.reset();
    clear_pending_trade_lines();
    refresh_pending_order_visuals();
    refresh_trade_table();
    const std::string label(updated->label());
    show_status_message(label + " modified");
    log_journal(label + " modified | Order Number: " + trading_workspace_pending_flows_order_number_text(updated->order_number()) +
                " | Entry: " + format_price(entry));
    return updated;
}

bool TradingWorkspace::show_pending_order_details_by_id(const std::string& order_id) {
    const PendingOrderPtr order = pending_orders_.find(order_id);
    if (!order || !order->is_pending()) {
        show_status_message(std::string(NO_LONGER_ACTIVE));
        refresh_trade_table();
        return false;
    }
    const auto projection = trading::PendingOrderActionProjection::from_order(*order, current_trade_ui_projection());
    ports_.prompts->show_pending_order_details(
        projection, [this](std::optional<double> price) { return price ? format_price(*price) : std::string(); });
    return true;
}

}  // namespace tav::trading_ui
