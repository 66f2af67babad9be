// trading_ui/TradingWorkspacePendingModify.cpp — changing an existing
// pending order: the validating command every change ends in, chart drags of
// its entry, stop-loss and take-profit lines that only preview the change, the
// modify dialog that confirms it, and the predicates the chart interaction
// uses to find draft and pending-order lines.
//
// While a drag or an interactive modification runs, the order is in the
// pending-order manager's edit guard, so it never triggers under the dialog.
#include <cmath>
#include <exception>

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "instruments/QuantityNormalizer.hpp"
#include "trading_ui/TradingWorkspace.hpp"
#include "trading_ui/pending_modification_trace.hpp"

namespace tav::trading_ui {

namespace {

constexpr std::string_view ORDER_GONE = "Pending order is no longer active.";
constexpr std::string_view SESSION_GONE = "Pending-order modification session is no longer active.";
constexpr std::string_view MODIFY_TITLE = "Modify Pending Order";

std::string trading_workspace_pending_modify_lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string spaced(std::string text) {
    for (char& c : text) c = c == '_' ? ' ' : c;
    return text;
}

std::string pending_modify_number_text(const std::string& number) {
    return number.empty() ? std::string(UNASSIGNED_ORDER_NUMBER) : number;
}

std::optional<double> level_of(const trading::PendingOrder& order, std::string_view level) {
    if (level == "entry") return order.entry_price;
    if (level == "sl") return order.stop_loss;
    if (level == "tp") return order.take_profit;
    return std::nullopt;
}

std::string level_name(std::string_view level) {
    if (level == "sl") return "Stop Loss";
    if (level == "tp") return "Take Profit";
    return "entry";
}

trading::ChartTradeLevelType level_type(std::string_view level) {
    if (level == "sl") return trading::ChartTradeLevelType::STOP_LOSS;
    if (level == "tp") return trading::ChartTradeLevelType::TAKE_PROFIT;
    return trading::ChartTradeLevelType::ENTRY;
}

//! A number, or a text that reads whole as one; NaN otherwise (refused by the price check).
double number_or_nan(const core::Json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        try {
            std::size_t used = 0;
            const double parsed = std::stod(text, &used);
            if (used == text.size()) return parsed;
        } catch (const std::exception&) {
        }
    }
    return std::nan("");
}

core::Json pending_modify_price_json(std::optional<double> price) { return price ? core::Json(*price) : core::Json(nullptr); }

}  // namespace

// ---- the validating command ------------------------------------------------------------------

PendingModifyAnswer TradingWorkspace::modify_pending_order_by_id(const std::string& order_id,
                                                                 const core::Json& payload) {
    const auto gone = [&]() -> PendingModifyAnswer {
        refresh_pending_order_visuals();
        refresh_trade_table();
        return std::string(ORDER_GONE);
    };
    PendingOrderPtr order = pending_orders_.find(order_id);
    if (!order || !order->is_pending()) return gone();
    if (!payload.is_object() || !payload.contains("entry_price")) return std::string("Entry price is required.");
    double entry = 0.0;
    try {
        entry = validated_ui_price(number_or_nan(payload["entry_price"]), "Entry price");
    } catch (const core::ValueError& error) {
        return std::string(error.what());
    }
    double size = 0.0;
    double risk_percent = 0.0;
    try {
        const instruments::PositionQuantity quantity =
            payload.contains("lot_size") ? instruments::quantity_from_json(payload["lot_size"])
                                         : instruments::PositionQuantity(order->lot_size);
        size = quantity.to_float();
        if (payload.contains("risk_percent")) {
            const core::Json& risk = payload["risk_percent"];
            if (!risk.is_number()) throw core::ValueError("risk_percent");
            risk_percent = risk.get<double>();
        } else {
            risk_percent = order->risk_percent;
        }
    } catch (const std::exception&) {
        return std::string("Pending order values must be numeric.");
    }
    try {
        const auto result = instruments::QuantityNormalizer(active_quantity_specification())
                                .validate(instruments::PositionQuantity(size));
        if (!result.is_valid) {
            std::string label = current_trade_ui_projection().quantity_label;
            if (label.empty()) label = "quantity";
            return "Invalid " + trading_workspace_pending_modify_lower(label) + ": " + spaced(result.reason) + ".";
        }
    } catch (const core::ValueError&) {
        return std::string("Pending order values must be numeric.");
    }
    if (!std::isfinite(risk_percent) || risk_percent < 0.0) return std::string("Risk % must be zero or greater.");
    if (std::string refusal = validate_pending_order_entry_price(order->order_type, entry); !refusal.empty()) {
        return refusal;
    }
    std::optional<double> levels[2] = {order->stop_loss, order->take_profit};
    const char* keys[2] = {"stop_loss", "take_profit"};
    const char* labels[2] = {"Stop Loss", "Take Profit"};
    for (int i = 0; i < 2; ++i) {
        if (!payload.contains(keys[i])) continue;
        const core::Json& value = payload[keys[i]];
        if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) {
            levels[i].reset();
            continue;
        }
        try {
            levels[i] = validated_ui_price(number_or_nan(value), labels[i]);
        } catch (const core::ValueError& error) {
            return std::string(error.what());
        }
    }
    // The checks may have shown nothing modal, but the order is looked up again all the same.
    order = pending_orders_.find(order_id);
    if (!order || !order->is_pending()) return gone();
    const PendingOrderPtr updated =
        pending_orders_.update(order_id, entry, levels[0], levels[1], size, risk_percent);
    if (!updated) return std::string(ORDER_GONE);
    refresh_pending_order_visuals();
    refresh_trade_table();
    const std::string label(updated->label());
    show_status_message(label + " modified");
    log_journal(label + " modified | Order Number: " + pending_modify_number_text(updated->order_number()) +
                " | Entry: " + format_price(entry));
    return true;
}

// ---- the dialog -------------------------------------------------------------------------------

PendingModifyAnswer TradingWorkspace::confirm_pending_order_drag_modification(
    trading::PendingOrderModificationSession& session) {
    if (!session.active()) return std::string(SESSION_GONE);
    const PendingOrderPtr order = pending_orders_.find(session.order_id());
    if (!order || !order->is_pending()) return std::string(ORDER_GONE);
    // The dialog runs a nested event loop: the workspace may drop its session meanwhile.
    const auto alive = [this, &session] {
        return pending_order_modification_session_ && &*pending_order_modification_session_ == &session;
    };
    const bool owned = alive();

    PendingOrderModifyRequest request;
    request.order_number = pending_modify_number_text(order->order_number());
    request.label = std::string(order->label());
    request.state = std::string(core::enum_text(order->state));
    request.values = session.proposed();
    request.trade_ui = current_trade_ui_projection();
    request.risk_percent_per_lot = [this, id = session.order_id()](double entry, std::optional<double> stop_loss) {
        return pending_order_risk_percent_per_lot(id, entry, stop_loss);
    };
    session.open_dialog();
    trace_pending_modification(*this, "MOD_DIALOG_OPEN", nullptr, nullptr, core::Json{{"generic_draft_exists", false}});

    bool applied = false;
    const std::string order_id = session.order_id();
    const auto on_confirm = [&](PendingOrderModifyDialogHandle& dialog) {
        if (pending_confirm_running_ || applied) return;
        if (owned && !alive()) return;
        pending_confirm_running_ = true;
        dialog.set_confirm_enabled(false);
        const auto refuse = [&](const std::string& text) {
            if (session.state() == trading::PendingOrderModificationState::CONFIRMING) session.confirmation_failed();
            ports_.prompts->warning(std::string(MODIFY_TITLE), text);
            dialog.set_confirm_enabled(true);
        };
        try {
            session.replace_proposal(dialog.payload());
            session.begin_confirm();
            trace_pending_modification(*this, "MOD_CONFIRM", session.original().entry_price, session.proposed().entry_price);
            trace_pending_modification(*this, "MOD_COMMIT_START", session.original().entry_price,
                               session.proposed().entry_price);
            const PendingModifyAnswer result = modify_pending_order_by_id(order_id, session.proposed().to_payload());
            if (const auto* text = std::get_if<std::string>(&result); text != nullptr && !text->empty()) {
                refuse(*text);
            } else if (!pending_modify_applied(result)) {
                refuse("Pending order update was rejected.");
            } else {
                applied = true;
                session.commit();
                trace_pending_modification(*this, "MOD_COMMIT_END", session.original().entry_price,
                                   session.proposed().entry_price);
                dialog.accept();
            }
        } catch (const std::exception& error) {
            core::get_logger("trading_ui.workspace")
                ->error("Pending-order modification failed unexpectedly. {}", error.what());
            refuse(std::string("Pending order update failed: ") + error.what());
        }
        pending_confirm_running_ = false;
    };
    (void)ports_.pending_modify->run(request, on_confirm);
    pending_confirm_running_ = false;
    if (!applied && (!owned || alive()) && session.state() == trading::PendingOrderModificationState::DIALOG_OPEN) {
        session.cancel();
        trace_pending_modification(*this, "MOD_CANCEL", nullptr, nullptr);
    }
    return applied;
}

bool TradingWorkspace::modify_pending_order_interactively(const std::string& order_id) {
    if (pending_order_modification_session_) return false;
    const PendingOrderPtr order = pending_orders_.begin_modification(order_id);
    if (!order) return false;
    pending_order_modification_session_.emplace(trading::PendingOrderModificationSession::from_order(*order));
    trace_pending_modification(*this, "MOD_SESSION_CREATED", nullptr, nullptr, core::Json{{"generic_draft_exists", false}});
    bool applied = false;
    try {
        applied = pending_modify_applied(confirm_pending_order_drag_modification(*pending_order_modification_session_));
    } catch (const std::exception& error) {
        core::get_logger("trading_ui.workspace")->error("Pending-order modification failed: {}", error.what());
    }
    trace_pending_modification(*this, "MOD_SESSION_CLEANUP_START", nullptr, nullptr);
    pending_orders_.end_modification(order_id);
    if (pending_order_modification_session_) {
        pending_order_modification_session_->close();
        pending_order_modification_session_.reset();
    }
    trace_pending_modification(*this, "MOD_SESSION_CLEANUP_END", nullptr, nullptr);
    refresh_pending_order_visuals();
    refresh_trade_table();
    return applied;
}

// ---- chart drags ------------------------------------------------------------------------------

trading::ChartPriceInputAdapter TradingWorkspace::chart_price_input_adapter() const {
    return trading::ChartPriceInputAdapter(current_price_presentation());
}

trading::ChartTradeObjectIdentity TradingWorkspace::chart_trade_identity(trading::ChartTradeObjectType object_type,
                                                                        const std::string& object_id,
                                                                        trading::ChartTradeLevelType level_type) const {
    const auto context = current_chart_interaction_context();
    return trading::ChartTradeObjectIdentity(object_type, object_id, level_type, context.symbol, context.market);
}

bool TradingWorkspace::begin_pending_order_drag(const std::string& order_id, std::string_view level,
                                                std::optional<double> price,
                                                std::optional<trading::ChartPoint> mouse_origin) {
    if ((level != "entry" && level != "sl" && level != "tp") || pending_order_modification_session_) return false;
    const PendingOrderPtr order = pending_orders_.begin_modification(order_id);
    if (!order) {
        pending_order_drag_key_.reset();
        pending_order_drag_level_.reset();
        pending_order_drag_original_price_.reset();
        return false;
    }
    const auto original = level_of(*order, level);
    if (!original) {
        pending_orders_.end_modification(order_id);
        return false;
    }
    pending_order_modification_session_.emplace(trading::PendingOrderModificationSession::from_order(*order));
    trace_pending_modification(*this, "MOD_SESSION_CREATED", nullptr, nullptr, core::Json{{"generic_draft_exists", false}});
    const auto& state = chart_trade_interaction_.begin(
        chart_trade_identity(trading::ChartTradeObjectType::PENDING_ORDER, order_id, level_type(level)),
        instruments::PriceInput(*original), instruments::PriceInput(price.value_or(*original)),
        chart_price_input_adapter(), current_chart_interaction_context(), mouse_origin);
    pending_order_drag_key_ = order_id;
    pending_order_drag_level_ = std::string(level);
    pending_order_drag_original_price_ = original;
    if (state.is_valid() && state.normalized_candidate_price) {
        const double candidate = state.normalized_candidate_price->to_double();
        pending_order_modification_session_->propose_level(level, candidate);
        trace_pending_modification(*this, "MOD_SESSION_DRAG_UPDATE", *original, candidate,
                           core::Json{{"modified_level", std::string(level)}});
    }
    refresh_pending_order_visuals();
    return true;
}

bool TradingWorkspace::update_pending_order_drag(double price, std::optional<trading::ChartPoint> cursor_position) {
    if (!pending_order_drag_key_ || !pending_order_drag_level_) return false;
    const std::string order_id = *pending_order_drag_key_;
    const std::string level = *pending_order_drag_level_;
    const PendingOrderPtr order = pending_orders_.find(order_id);
    if (!order || !order->is_pending()) {
        clear_chart_trade_interaction("pending_order_no_longer_active");
        return false;
    }
    if (!chart_trade_interaction_.context_matches(current_chart_interaction_context())) {
        clear_chart_trade_interaction("chart_context_changed");
        return false;
    }
    const auto state =
        chart_trade_interaction_.update(instruments::PriceInput(price), chart_price_input_adapter(), cursor_position);
    if (!state || !state->is_valid() || !state->normalized_candidate_price) {
        show_status_message("Invalid chart price: " + (state ? spaced(state->validation_reason) : "invalid price"));
        return false;
    }
    if (!pending_order_modification_session_ || pending_order_modification_session_->order_id() != order_id) {
        clear_chart_trade_interaction("pending_order_modification_session_missing");
        return false;
    }
    const double candidate = state->normalized_candidate_price->to_double();
    pending_order_modification_session_->propose_level(level, candidate);
    const auto& original = pending_order_modification_session_->original();
    const std::optional<double> old_value = level == "entry" ? std::optional<double>(original.entry_price)
                                            : level == "sl"  ? original.stop_loss
                                                             : original.take_profit;
    trace_pending_modification(*this, "MOD_SESSION_DRAG_UPDATE", pending_modify_price_json(old_value), candidate,
                       core::Json{{"modified_level", level}});
    refresh_pending_order_visuals();
    return true;
}

bool TradingWorkspace::finish_pending_order_drag(std::optional<double> price) {
    if (!pending_order_drag_key_ || !pending_order_drag_level_) return false;
    const std::string order_id = *pending_order_drag_key_;
    const std::string level = *pending_order_drag_level_;
    if (price) (void)update_pending_order_drag(*price);

    const PendingOrderPtr order = pending_orders_.find(order_id);
    const auto state = chart_trade_interaction_.state();
    std::string message;
    bool applied = false;
    bool cancelled = false;
    double dragged = 0.0;
    std::string label = order ? std::string(order->label()) : std::string();
    if (!pending_order_modification_session_ || pending_order_modification_session_->order_id() != order_id) {
        message = SESSION_GONE;
    } else if (!order || !order->is_pending()) {
        message = ORDER_GONE;
    } else if (!chart_trade_interaction_.context_matches(current_chart_interaction_context())) {
        message = "Chart symbol or market changed during the drag.";
    } else if (!state || !state->is_valid() || !state->normalized_candidate_price) {
        message = "Invalid chart price.";
    } else {
        dragged = state->normalized_candidate_price->to_double();
        pending_order_modification_session_->propose_level(level, dragged);
        PendingModifyAnswer answer = false;
        try {
            answer = confirm_pending_order_drag_modification(*pending_order_modification_session_);
        } catch (const std::exception& error) {
            core::get_logger("trading_ui.workspace")->error("Pending-order modification failed: {}", error.what());
        }
        applied = pending_modify_applied(answer);
        cancelled = !applied && pending_order_modification_session_ &&
                    pending_order_modification_session_->state() == trading::PendingOrderModificationState::CANCELLED;
        if (!applied && !cancelled) {
            const auto* text = std::get_if<std::string>(&answer);
            message = text != nullptr && !text->empty() ? *text : std::string("Pending-order modification failed.");
        }
    }
    const std::string result = applied ? "confirmed" : cancelled ? "cancelled" : "rejected";
    trace_pending_modification(*this, "MOD_SESSION_CLEANUP_START", nullptr, nullptr, core::Json{{"result", result}});
    pending_orders_.end_modification(order_id);
    clear_chart_trade_interaction("mouse_release");
    pending_order_drag_key_.reset();
    pending_order_drag_level_.reset();
    pending_order_drag_original_price_.reset();
    if (pending_order_modification_session_) {
        pending_order_modification_session_->close();
        pending_order_modification_session_.reset();
    }
    trace_pending_modification(*this, "MOD_SESSION_CLEANUP_END", nullptr, nullptr, core::Json{{"result", result}});
    refresh_pending_order_visuals();
    refresh_trade_table();
    if (!message.empty()) {
        const std::string joined = lines_joined(message, " | ");
        show_status_message(joined);
        log_journal("Pending Order Edit Rejected: " + joined);
    } else if (applied) {
        // The dialog may have confirmed another price than the one dragged to:
        // the message names the level the order now has.
        std::optional<double> committed = dragged;
        if (const PendingOrderPtr updated = pending_orders_.find(order_id)) {
            committed = level == "entry" ? std::optional<double>(updated->entry_price)
                        : level == "sl"  ? updated->stop_loss
                                         : updated->take_profit;
        }
        show_status_message(label + " " + level_name(level) +
                            (committed ? " set to " + format_price(*committed) : std::string(" removed")));
    }
    return true;
}

bool TradingWorkspace::begin_pending_order_live_level_edit(const std::string& order_id, std::string_view level,
                                                            double y) {
    if (level != "sl" && level != "tp") return false;
    // The double click's own press may have grabbed the line already.
    const bool grabbed = pending_order_drag_key_ == order_id && pending_order_drag_level_ == std::string(level);
    if (!grabbed) {
        if (pending_order_drag_key_ || pending_order_modification_session_) {
            clear_chart_trade_interaction("pending_order_live_edit");
        }
        if (!begin_pending_order_drag(order_id, level, y)) return false;
    }
    level_press_.reset();  // its release is no click on the line
    pending_order_live_edit_ = true;
    if (TradingChartPort* c = chart()) {
        c->set_placement_cursor(true);
        c->take_keyboard_focus();
    }
    const PendingOrderPtr order = pending_orders_.find(order_id);
    const std::string label = order ? std::string(order->label()) + " " : std::string();
    show_status_message("Click chart to place the " + label + level_name(level) + ". Esc or right-click cancels.");
    return true;
}

bool TradingWorkspace::begin_pending_order_entry_drag(const std::string& order_id, std::optional<double> price) {
    return begin_pending_order_drag(order_id, "entry", price);
}

bool TradingWorkspace::update_pending_order_entry_drag(double price,
                                                       std::optional<trading::ChartPoint> cursor_position) {
    return update_pending_order_drag(price, cursor_position);
}

bool TradingWorkspace::finish_pending_order_entry_drag(std::optional<double> price) {
    return finish_pending_order_drag(price);
}

void TradingWorkspace::pending_order_entry_dragged(const std::string& order_id, double price, bool final) {
    const bool dragging = pending_order_drag_key_ == order_id && pending_order_drag_level_ == std::string("entry");
    if (!dragging && !begin_pending_order_entry_drag(order_id)) return;
    if (final) {
        finish_pending_order_entry_drag(price);
    } else {
        update_pending_order_entry_drag(price);
    }
}

// ---- predicates -------------------------------------------------------------------------------

std::optional<std::string> TradingWorkspace::pending_draft_level_hit_test(double y) const {
    if (!pending_line_manager_ || !draft_level_line_edit_active()) return std::nullopt;
    return pending_line_manager_->_hit_test(y);
}

bool TradingWorkspace::draft_level_line_edit_active() const {
    DraftOrderCardPort* card = draft_order_card();
    return card != nullptr && card->card_visible() && (draft_order_.pending_sl || draft_order_.pending_tp);
}

bool TradingWorkspace::pending_order_line_edit_active() const {
    return draft_order_.is_pending() && (pending_orders_.draft_order() != nullptr || pending_order_pricing_entry_);
}

}  // namespace tav::trading_ui
