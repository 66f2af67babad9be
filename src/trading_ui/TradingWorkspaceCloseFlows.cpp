// trading_ui/TradingWorkspaceCloseFlows.cpp
//
// Closing open positions at the current replay price: the panel's CLOSE, a
// close by id (with or without a question), the partial close through its
// dialog, the details dialog and the batch closes. Questions and dialogs are
// modal and the replay may run meanwhile, so every flow looks the position up
// again after one and validates against the fresh view.
#include <string>

#include "core/Decimal.hpp"
#include "core/Errors.hpp"
#include "trading/orders/position_actions.hpp"
#include "trading_ui/TradingWorkspace.hpp"

namespace tav::trading_ui {

namespace {

constexpr std::string_view NO_OPEN_TRADE = "No open trade available";
constexpr std::string_view NO_MARKET_PRICE = "No market price available";

std::string order_number_text(const std::string& number) {
    return number.empty() ? std::string(UNASSIGNED_ORDER_NUMBER) : number;
}

}  // namespace

std::optional<trading::PositionActionProjection> TradingWorkspace::position_action_projection(
    const std::string& trade_id) const {
    const TradePtr trade = positions_->find_open_trade(trade_id);
    if (!trade) return std::nullopt;
    std::optional<double> last_price;
    if (const auto snapshot = current_replay_market_snapshot()) last_price = snapshot->last();
    try {
        auto projection =
            trading::PositionActionProjection::from_trade(*trade, current_trade_ui_projection(), last_price);
        if (!projection.is_open()) return std::nullopt;
        return projection;
    } catch (const core::ValueError&) {
        return std::nullopt;
    }
}

void TradingWorkspace::close_open_trade() {
    if (!ports_.challenge->operation_allowed("CLOSE_TRADE")) return;
    const TradePtr trade = active_trade_or_latest();
    if (!trade) {
        show_status_message("No open position");
        log_journal("No open position");
        return;
    }
    const auto snapshot = current_replay_market_snapshot();
    if (!snapshot) {
        show_status_message(std::string(NO_MARKET_PRICE));
        return;
    }
    const auto event = adapter_->close_trade(trade, snapshot, trading::CLOSE_REASON_MANUAL);
    if (event) notify_swap_applications(event->swap_applications);
    if (event && event->is(trading::LifecycleEventType::REJECTED)) {
        show_status_message(event->rejection_reason);
    } else if (!event || !event->trade) {
        show_status_message("No open position");
        log_journal("No open position");
    } else {
        const std::string text = "Position closed at " + format_price(event->trade->close_price.value_or(0.0));
        show_status_message(text);
        log_journal(text);
        record_closed_trade(*event->trade, "MANUAL");
        handle_trade_closed_ui_cleanup(*event->trade);
    }
    sync_active_trade_after_position_change();
    refresh_trade_engine(true);
}

bool TradingWorkspace::close_trade_by_id(const std::string& trade_id) {
    if (!ports_.challenge->operation_allowed("CLOSE_TRADE")) return false;
    set_active_trade(trade_id);
    const TradePtr trade = positions_->find_open_trade(trade_id);
    if (!trade) {
        show_status_message(std::string(NO_OPEN_TRADE));
        return false;
    }
    const auto snapshot = current_replay_market_snapshot();
    if (!snapshot) {
        show_status_message(std::string(NO_MARKET_PRICE));
        return false;
    }
    const auto event = adapter_->close_trade(trade, snapshot, trading::CLOSE_REASON_MANUAL);
    if (event) notify_swap_applications(event->swap_applications);
    if (event && event->is(trading::LifecycleEventType::REJECTED)) {
        show_status_message(event->rejection_reason);
        return false;
    }
    if (!event || !event->trade) {
        show_status_message(std::string(NO_OPEN_TRADE));
        return false;
    }
    const std::string text = "Position closed at " + format_price(event->trade->close_price.value_or(0.0));
    show_status_message(text);
    log_journal(text);
    record_closed_trade(*event->trade, "MANUAL");
    handle_trade_closed_ui_cleanup(*event->trade);
    sync_active_trade_after_position_change();
    if (!batch_closing_) refresh_trade_engine(true);
    return true;
}

bool TradingWorkspace::confirm_close_trade_by_id(const std::string& trade_id) {
    const TradePtr trade = positions_->find_open_trade(trade_id);
    if (!trade) {
        show_status_message(std::string(POSITION_UNAVAILABLE_MESSAGE));
        refresh_trade_engine(true);
        return false;
    }
    const std::string text = "Close the remaining position " + order_number_text(trade->order_number()) + "?";
    if (!ports_.prompts->question_yes_cancel("Close Position", text)) return false;
    return close_trade_by_id(trade_id);
}

bool TradingWorkspace::partial_close_trade_by_id(const std::string& trade_id) {
    if (!ports_.challenge->operation_allowed("PARTIAL_CLOSE")) return false;
    set_active_trade(trade_id);
    const auto first = position_action_projection(trade_id);
    if (!first) {
        show_status_message(std::string(NO_OPEN_TRADE));
        return false;
    }
    const auto answer = ports_.prompts->partial_close_quantity(*first, last_partial_close_volume_);
    if (!answer) return false;

    // The replay may have moved on while the dialog was open.
    const TradePtr trade = positions_->find_open_trade(trade_id);
    const auto fresh = trade ? position_action_projection(trade_id) : std::nullopt;
    if (!trade || !fresh) {
        show_status_message(std::string(POSITION_UNAVAILABLE_MESSAGE));
        refresh_trade_engine(true);
        return false;
    }
    const auto validation = trading::validate_position_close_quantity(*answer, *fresh);
    if (!validation.accepted || !validation.requested) {
        ports_.prompts->warning("Partial Close Failed", validation.reason);
        refresh_trade_engine(true);
        return false;
    }
    const auto snapshot = current_replay_market_snapshot();
    if (!snapshot) {
        show_status_message(std::string(NO_MARKET_PRICE));
        return false;
    }
    const core::Decimal quantity = *validation.requested;
    const double volume = quantity.to_double();
    const auto event = adapter_->partial_close_trade(trade, volume, snapshot, fresh->quantity_minimum.to_double());
    if (!event) {
        ports_.prompts->warning("Partial Close Failed", "Unable to partially close this trade.");
        return false;
    }
    notify_swap_applications(event->swap_applications);
    if (event->is(trading::LifecycleEventType::REJECTED)) {
        ports_.prompts->warning("Partial Close Failed", event->rejection_reason.empty()
                                                            ? std::string("Invalid partial close volume.")
                                                            : event->rejection_reason);
        return false;
    }
    last_partial_close_volume_ = volume;
    if (event->is(trading::LifecycleEventType::CLOSED)) {
        const TradePtr closed = event->trade ? event->trade : trade;
        const std::string text = "Position closed at " + format_price(closed->close_price.value_or(0.0));
        show_status_message(text);
        log_journal(text);
        record_closed_trade(*closed, "MANUAL");
        handle_trade_closed_ui_cleanup(*closed);
        sync_active_trade_after_position_change();
    } else if (event->is(trading::LifecycleEventType::PARTIAL_CLOSED)) {
        std::string remaining;
        if (const auto after = position_action_projection(trade_id)) {
            remaining = after->format_quantity(after->remaining_quantity);
        } else {
            remaining = trade->remaining_quantity_exact;
        }
        const std::string& label = first->quantity_label;
        const std::string text = "Partial close " + first->format_quantity(quantity) + " " + label + "; remaining " +
                                 remaining + " " + label;
        show_status_message(text);
        log_journal(text);
        render_trading_panel_live(trade.get());
        sync_active_trade_after_position_change(trade_id);
    }
    refresh_trade_engine(true);
    return true;
}

bool TradingWorkspace::show_position_details_by_id(const std::string& trade_id) {
    const auto projection = position_action_projection(trade_id);
    if (!projection) {
        show_status_message(std::string(POSITION_UNAVAILABLE_MESSAGE));
        return false;
    }
    ports_.prompts->show_position_details(
        *projection, [this](std::optional<double> price) { return price ? format_price(*price) : std::string(); },
        [this](double value) { return format_money(value); });
    return true;
}

namespace {

std::map<std::string, std::string, std::less<>> open_position_numbers(const trading::PositionManager& positions) {
    std::map<std::string, std::string, std::less<>> numbers;
    for (const auto& trade : positions.open_positions_view()) numbers[trade->trade_id] = trade->order_number();
    return numbers;
}

}  // namespace

trading::BatchActionResult TradingWorkspace::close_batch(const std::vector<std::string>& trade_ids) {
    // One history write and one full refresh for the whole batch, after it:
    // per close they cost far more than the closes themselves.
    std::optional<trading::TradeHistoryManager::DeferredSaves> deferred;
    if (history_) deferred.emplace(*history_);
    batch_closing_ = true;
    struct EndBatch {
        bool& flag;
        ~EndBatch() { flag = false; }
    } end{batch_closing_};
    return trading::close_positions_by_identity(
        trade_ids, [this](std::string_view id) { return positions_->find_open_trade(id); },
        [this](std::string_view id) { return close_trade_by_id(std::string(id)); });
}

std::optional<trading::BatchActionResult> TradingWorkspace::close_selected_positions(
    const std::vector<std::string>& trade_ids) {
    if (trade_ids.empty()) {
        show_status_message("No positions selected");
        return std::nullopt;
    }
    const std::string text =
        "Close " + std::to_string(trade_ids.size()) + " selected position(s)? Results are applied per position.";
    // Read before the question: a position may close while it is open.
    const auto numbers = open_position_numbers(*positions_);
    if (!ports_.prompts->question_yes_cancel("Close Selected Positions", text)) return std::nullopt;
    auto result = close_batch(trade_ids);
    refresh_trade_engine(true);
    show_batch_summary("Close Selected Positions", result, numbers);
    report_history_save_failure();
    return result;
}

std::optional<trading::BatchActionResult> TradingWorkspace::close_all_eligible_positions() {
    std::vector<std::string> ids;
    for (const auto& trade : positions_->open_positions_view()) ids.push_back(trade->trade_id);
    if (ids.empty()) {
        show_status_message("No eligible open positions");
        return std::nullopt;
    }
    const std::string text = "Close " + std::to_string(ids.size()) + " eligible " +
                             current_trade_ui_projection().market + " position(s) in this workspace?";
    // Read before the question: a position may close while it is open.
    const auto numbers = open_position_numbers(*positions_);
    if (!ports_.prompts->question_yes_cancel("Close All Positions", text)) return std::nullopt;
    auto result = close_batch(ids);
    refresh_trade_engine(true);
    show_batch_summary("Close All Positions", result, numbers);
    report_history_save_failure();
    return result;
}

}  // namespace tav::trading_ui
