// trading_ui/TradingWorkspaceDraftLevels.cpp — the draft's stop-loss and
// take-profit lines: keeping them in step with the draft, dragging and typing
// them, the right-click menus of draft and pending-order lines, moving a
// draft level onto an open position, the trade line manager's drag callbacks
// and the wrong-side warning.
#include <cmath>
#include <limits>

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "core/NumberText.hpp"
#include "trading_ui/TradingWorkspace.hpp"
#include "ui/performance/OrdMod001nEntryTrace.hpp"

namespace tav::trading_ui {

namespace {

const std::string TRADING_WORKSPACE_DRAFT_LEVELS_DRAFT_OBJECT_ID = "workspace-draft";

std::optional<trading::ChartTradeLevelType> draft_level_type(std::string_view level) {
    if (level == "sl") return trading::ChartTradeLevelType::STOP_LOSS;
    if (level == "tp") return trading::ChartTradeLevelType::TAKE_PROFIT;
    return std::nullopt;
}

std::string level_label(std::string_view level) { return level == "sl" ? "Stop Loss" : "Take Profit"; }

std::string upper_level(std::string_view level) { return level == "sl" ? "SL" : "TP"; }

}  // namespace

void TradingWorkspace::sync_draft_entry_to_chart() {
    TradingChartPort* c = chart();
    if (c == nullptr) return;
    const bool has_levels = draft_order_.pending_sl.has_value() || draft_order_.pending_tp.has_value();
    const std::optional<double> entry = has_levels ? position_size_entry_price() : std::nullopt;
    auto& trace = ui::ord_mod_001n_entry_trace();
    if (trace.trace_enabled()) {
        const char* source = pending_order_pricing_entry_ ? "pending_order_pricing_entry"
                             : (trading_panel_mode_ == TRADING_PANEL_DRAFT && draft_entry_snapshot_)
                                 ? "draft_entry_snapshot"
                                 : "current_replay_market_snapshot";
        const auto number = [](std::optional<double> v) { return v ? core::Json(*v) : core::Json(nullptr); };
        trace.trace_entry_event("DRAFT_ENTRY_SYNC_TO_CHART", "sync_pending_lines_from_draft", "PROPAGATE",
                                number(c->draft_entry()), number(entry), std::nullopt,
                                core::Json{{"value_source", source}, {"draft_has_levels", has_levels}});
    }
    c->set_draft_entry(entry);
}

std::optional<double> TradingWorkspace::draft_level_price(std::string_view level) const {
    if (level == "sl") return draft_order_.pending_sl;
    if (level == "tp") return draft_order_.pending_tp;
    return std::nullopt;
}

void TradingWorkspace::sync_draft_level_input(std::string_view level, std::optional<double> price) {
    if (control_panel() == nullptr) return;
    if (!draft_level_type(level)) return;
    draft_order_.set_level(level, price);
    refresh_trading_panel_from_draft();
}

void TradingWorkspace::set_draft_order_type(trading::DraftOrderType order_type) {
    trace_sl_tp_state("set_draft_order_type.before",
                      core::Json{{"draft_order_type", std::string(core::enum_text(draft_order_.type))}});
    draft_order_.set_type(order_type);
    trace_sl_tp_state("set_draft_order_type.after",
                      core::Json{{"draft_order_type", std::string(core::enum_text(draft_order_.type))},
                                 {"draft_direction", draft_order_.direction}});
    update_position_size_preview();
}

void TradingWorkspace::set_draft_direction(std::string_view direction) {
    trace_sl_tp_state("set_draft_direction.before",
                      core::Json{{"draft_order_type", std::string(core::enum_text(draft_order_.type))}});
    draft_order_.set_direction(direction);
    trace_sl_tp_state("set_draft_direction.after",
                      core::Json{{"draft_order_type", std::string(core::enum_text(draft_order_.type))},
                                 {"draft_direction", draft_order_.direction}});
    update_position_size_preview();
}

void TradingWorkspace::pending_trade_level_dragged(std::string_view level, double price) {
    const auto level_type = draft_level_type(level);
    if (!level_type) return;
    const auto adapter = chart_price_input_adapter();
    if (!chart_trade_interaction_.active()) {
        std::optional<instruments::PriceInput> original;
        if (const auto current = draft_level_price(level)) original = instruments::PriceInput(*current);
        chart_trade_interaction_.begin(chart_trade_identity(trading::ChartTradeObjectType::DRAFT, TRADING_WORKSPACE_DRAFT_LEVELS_DRAFT_OBJECT_ID,
                                                            *level_type),
                                       original, instruments::PriceInput(price), adapter,
                                       current_chart_interaction_context());
    }
    const auto state = chart_trade_interaction_.update(instruments::PriceInput(price), adapter);
    if (!state || !state->is_valid() || !state->normalized_candidate_price) {
        show_status_message(std::string(CHART_PRICE_INVALID_STATUS));
        return;
    }
    const double value = state->normalized_candidate_price->to_double();
    draft_order_.set_level(level, value);
    sync_draft_level_input(level, value);
    update_position_size_preview();
}

void TradingWorkspace::draft_level_text_changed(std::string_view level, std::string_view text) {
    if (trading_panel_mode_ != TRADING_PANEL_DRAFT) return;
    if (!draft_level_type(level)) return;
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        draft_order_.set_level(level, std::nullopt);
    } else {
        const auto last = text.find_last_not_of(" \t\r\n");
        const auto parsed = core::parse_double(text.substr(first, last - first + 1));
        try {
            const double value =
                validated_ui_price(parsed.value_or(std::numeric_limits<double>::quiet_NaN()), level_label(level));
            draft_order_.set_level(level, value);
        } catch (const core::ValueError& error) {
            show_status_message(error.what());
        }
    }
    update_position_size_preview();
}

bool TradingWorkspace::pending_order_chart_context_requested(const std::string& order_id, std::string_view level) {
    if (!pending_orders_.find(order_id)) {
        show_status_message("Pending order is no longer active");
        return false;
    }
    const std::string modify = "Modify Pending Order";
    const std::string cancel = "Cancel Pending Order";
    const std::string remove = level == "sl" ? "Remove Stop Loss" : "Remove Take Profit";
    std::vector<MenuEntry> menu{MenuEntry{modify}};
    if (level == "sl" || level == "tp") menu.emplace_back(remove);
    menu.push_back(MenuEntry::line());
    menu.emplace_back(cancel);
    const auto chosen = ports_.prompts->choose_menu_entry(menu);
    // Replay may have filled, cancelled or rejected the order while the menu was open.
    const PendingOrderPtr order = pending_orders_.find(order_id);
    if (!order || !order->is_pending()) {
        show_status_message("Pending order is no longer active");
        return false;
    }
    if (!chosen) return false;
    if (*chosen == modify) return modify_pending_order_interactively(order_id);
    if (*chosen == cancel) {
        (void)cancel_pending_order_by_id(order_id);
        return true;
    }
    if ((level == "sl" || level == "tp") && *chosen == remove) {
        core::Json payload{{"entry_price", order->entry_price},
                           {"lot_size", order->lot_size},
                           {"risk_percent", order->risk_percent},
                           {"stop_loss", order->stop_loss ? core::Json(*order->stop_loss) : core::Json(nullptr)},
                           {"take_profit", order->take_profit ? core::Json(*order->take_profit) : core::Json(nullptr)}};
        payload[level == "sl" ? "stop_loss" : "take_profit"] = nullptr;
        return pending_modify_applied(modify_pending_order_by_id(order_id, payload));
    }
    return false;
}

bool TradingWorkspace::pending_level_context_requested(std::string_view level) {
    const std::string entry = "Convert To Trade " + std::string(level == "sl" ? "SL" : "TP");
    const auto chosen = ports_.prompts->choose_menu_entry({MenuEntry{entry}});
    if (!chosen || *chosen != entry) return false;
    return convert_pending_level_to_selected_trade(level);
}

bool TradingWorkspace::convert_pending_level_to_selected_trade(std::string_view level) {
    const auto open = positions_->get_open_positions();
    if (open.empty()) {
        show_status_message("No open trade available");
        return false;
    }
    TradePtr target = open.front();
    if (open.size() > 1) {
        std::vector<std::string> labels;
        labels.reserve(open.size());
        for (std::size_t i = 0; i < open.size(); ++i) labels.push_back(trade_selection_label(i + 1, *open[i]));
        const auto chosen = ports_.prompts->choose_item("Convert Pending Level", "Apply to trade:", labels, 0);
        if (!chosen) return false;
        target.reset();
        for (std::size_t i = 0; i < open.size(); ++i) {
            if (labels[i] == *chosen) {
                target = open[i];
                break;
            }
        }
        if (!target) return false;
    }
    return convert_pending_level_to_trade_id(level, target->trade_id);
}

bool TradingWorkspace::convert_pending_level_to_trade_id(std::string_view level, const std::string& trade_id) {
    TradePtr trade;
    if (draft_level_type(level)) {
        trade = trading::convert_pending_level_to_trade(draft_order_, *positions_, level, trade_id);
    }
    if (!trade) {
        show_status_message("No pending level to convert");
        return false;
    }
    if (pending_line_manager_) pending_line_manager_->clear_level(level);
    draft_order_.set_level(level, std::nullopt);
    sync_draft_level_input(level, std::nullopt);
    (void)warn_if_trade_level_wrong_side(trade.get(), level, level == "sl" ? trade->stop_loss : trade->take_profit);
    refresh_trade_engine(true);
    show_status_message("Pending " + upper_level(level) + " converted to trade " + upper_level(level));
    return true;
}

void TradingWorkspace::trade_stop_loss_dragged(double price, const std::optional<std::string>& trade_id, bool final) {
    trade_level_dragged("sl", price, trade_id, final);
}

void TradingWorkspace::trade_take_profit_dragged(double price, const std::optional<std::string>& trade_id,
                                                 bool final) {
    trade_level_dragged("tp", price, trade_id, final);
}

void TradingWorkspace::trade_level_dragged(std::string_view level, double price,
                                           const std::optional<std::string>& trade_id, bool final) {
    if (final && !ports_.challenge->operation_allowed("MODIFY_SL_TP")) return;
    const TradePtr target = trade_id ? positions_->find_open_trade(*trade_id) : active_trade_or_latest();
    if (!final) {
        if (target) begin_live_trade_level_edit(target->trade_id, level);
        update_live_trade_preview(level, price);
        return;
    }
    if (live_trade_edit_session_) {
        update_live_trade_preview(level, price);
        const auto [confirmed, trade] = confirm_live_trade_edit();
        exit_placement_mode();
        if (!confirmed) {
            show_status_message("Live " + level_label(level) + " modification cancelled");
            return;
        }
        (void)warn_if_trade_level_wrong_side(trade.get(), level, price);
        return;
    }
    double normalized = price;
    try {
        normalized = normalize_chart_price(price);
    } catch (const core::ValueError& error) {
        show_status_message(error.what());
        return;
    }
    const std::string id = target ? target->trade_id : std::string();
    const TradePtr updated =
        level == "sl" ? positions_->update_stop_loss(normalized, id) : positions_->update_take_profit(normalized, id);
    if (updated) {
        render_trading_panel_live(updated.get());
        refresh_trade_lines();
        refresh_open_trade_rows_light();
    }
    (void)warn_if_trade_level_wrong_side(updated.get(), level, price);
}

std::string TradingWorkspace::trade_selection_label(std::size_t index, const trading::Trade& trade) const {
    const std::string number = trade.visible_trade_id.empty() ? std::to_string(index) : trade.visible_trade_id;
    return "Order " + number + " " + trade.direction + " " + format_price(trade.entry_price);
}

bool TradingWorkspace::warn_if_trade_level_wrong_side(const trading::Trade* trade, std::string_view level,
                                                      std::optional<double> price) const {
    if (trade == nullptr || !price) return false;
    const bool stop = level == "sl";
    if (!stop && level != "tp") return false;
    const bool buy = trade->direction == "BUY";
    const double entry = trade->entry_price;
    bool wrong = false;
    if (buy) {
        wrong = stop ? *price >= entry : *price <= entry;
    } else {
        wrong = stop ? *price <= entry : *price >= entry;
    }
    if (!wrong) return false;
    core::get_logger("trading_ui.workspace")
        ->warn("Warning: {} {} is on the wrong side of {} entry {}", level_label(level), format_price(*price),
               trade->direction, format_price(entry));
    return true;
}

}  // namespace tav::trading_ui
