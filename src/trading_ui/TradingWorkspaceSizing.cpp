// trading_ui/TradingWorkspaceSizing.cpp
//
// The ticket between the one draft, the trading control panel and the
// draft-order card: the size preview, the refresh from the draft, the live
// rendering of an open position, the size messages and the creation
// controls, the sizing handlers and the card operations.
//
// Input errors never reach the user as exceptions: a refused size becomes a
// status-bar text or the validation line, and BUY, SELL and Confirm stay
// disabled while the size is not tradable.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>

#include "core/Errors.hpp"
#include "core/NumberText.hpp"
#include "instruments/ContractSpecificationResolver.hpp"
#include "instruments/CurrencyConversionError.hpp"
#include "instruments/QuantityNormalizer.hpp"
#include "instruments/TradeRequest.hpp"
#include "trading/TradeLevelMetrics.hpp"
#include "trading/snapshot_prices.hpp"
#include "trading_ui/TradingWorkspace.hpp"
#include "ui/performance/OrdMod001nEntryTrace.hpp"

namespace tav::trading_ui {

namespace {

constexpr std::string_view MARKET_PRICE_UNAVAILABLE = "Market price unavailable";
constexpr std::string_view QUANTITY_UNREADABLE = "Quantity must be finite and greater than zero.";
constexpr double FALLBACK_CONTRACT_MULTIPLIER = 100000.0;

std::string trading_workspace_sizing_lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string spaced_reason(std::string reason) {
    std::replace(reason.begin(), reason.end(), '_', ' ');
    return reason;
}

core::Json sizing_optional_number(std::optional<double> value) {
    return value ? core::Json(*value) : core::Json(nullptr);
}

//! The quantity wording of the ticket: the panel's projection, else the
//! specification's own figures.
struct QuantityWording {
    std::string label = "Lots";
    int precision = 2;
    double step = 0.01;
};

}  // namespace

DraftOrderCardPort* TradingWorkspace::draft_order_card() const {
    return ports_.services->has_window() ? ports_.services->draft_order_card() : nullptr;
}

double TradingWorkspace::active_contract_multiplier() const {
    try {
        const double value = instruments::ContractSpecificationResolver()
                                 .resolve(adapter_->instrument(), adapter_->trading_product())
                                 .contract_multiplier()
                                 .to_double();
        if (std::isfinite(value) && value > 0.0) return value;
    } catch (const std::exception&) {
        // An unresolvable contract sizes with the standard lot.
    }
    return FALLBACK_CONTRACT_MULTIPLIER;
}

const instruments::QuantitySpecification& TradingWorkspace::active_quantity_specification() const {
    return adapter_->trading_product().quantity_specification_for(adapter_->instrument());
}

namespace {

QuantityWording quantity_wording(ControlPanelPort* panel, const instruments::QuantitySpecification& spec) {
    QuantityWording wording;
    wording.precision = spec.decimal_precision();
    wording.step = spec.step().to_float();
    if (panel != nullptr) {
        if (const auto projection = panel->trade_ui_projection()) {
            wording.label = projection->quantity_label;
            wording.precision = projection->quantity_precision;
            wording.step = projection->quantity_step;
        }
    }
    return wording;
}

}  // namespace

std::string TradingWorkspace::minimum_lot_warning_message() const {
    std::string label;
    if (ControlPanelPort* panel = control_panel()) {
        if (const auto projection = panel->trade_ui_projection()) label = trading_workspace_sizing_lower(trimmed(projection->quantity_label));
    }
    if (label.empty()) label = "quantity";
    return "Calculated size is below the minimum " +
           core::format_general(active_quantity_specification().minimum().to_float()) + " " + label +
           ".\nMove Stop Loss closer, increase risk, or select Fixed Size.";
}

std::string TradingWorkspace::draft_lot_validation_message() const {
    if (!draft_order_.calculation_error.empty()) return draft_order_.calculation_error;
    const bool risk_sizing = draft_order_.sizing_mode == trading::SIZING_MODE_RISK;
    if (risk_sizing && (!draft_order_.pending_sl || !draft_order_.calculated_lots)) return {};
    const double quantity = risk_sizing ? *draft_order_.calculated_lots : draft_order_.fixed_lots;
    const auto& spec = active_quantity_specification();
    instruments::QuantityValidationResult result;
    try {
        result = instruments::QuantityNormalizer(spec).validate(quantity);
    } catch (const core::ValueError&) {
        return std::string(QUANTITY_UNREADABLE);
    }
    if (result.is_valid) return {};
    if (result.reason == instruments::BELOW_MINIMUM) return minimum_lot_warning_message();
    const auto wording = quantity_wording(control_panel(), spec);
    return "Invalid " + trading_workspace_sizing_lower(wording.label) + ": " + spaced_reason(result.reason) + ".";
}

double TradingWorkspace::resolve_execution_quantity(double value, bool update_fixed_input) {
    const instruments::PositionQuantity quantity(value);  // throws the quantity's own text
    const auto& spec = active_quantity_specification();
    const auto result = instruments::QuantityNormalizer(spec).validate(quantity);
    if (result.is_valid) return quantity.to_float();
    const auto wording = quantity_wording(control_panel(), spec);
    if (result.reason == instruments::STEP_MISMATCH) {
        const double rounded = result.normalized.to_float();
        if (update_fixed_input) {
            if (ControlPanelPort* panel = control_panel()) panel->set_lot_size_value(rounded);
            draft_order_.fixed_lots = rounded;
        }
        show_status_message(wording.label + " normalized to " + core::format_fixed(rounded, wording.precision) +
                            " (step " + core::format_general(wording.step) + ").");
        return rounded;
    }
    throw core::ValueError("Invalid " + trading_workspace_sizing_lower(wording.label) + ": " + spaced_reason(result.reason) + ".");
}

std::optional<double> TradingWorkspace::position_size_entry_price() {
    std::optional<double> price;
    std::string_view source;
    if (pending_order_pricing_entry_) {
        price = pending_order_pricing_entry_;
        source = "pending_order_pricing_entry";
    } else if (trading_panel_mode_ == TRADING_PANEL_DRAFT && draft_entry_snapshot_ &&
               (draft_order_.pending_sl || draft_order_.pending_tp)) {
        price = execution_entry_price(draft_entry_snapshot_, draft_order_.direction);
        source = "draft_entry_snapshot";
    } else {
        const auto snapshot = current_replay_market_snapshot();
        if (!snapshot) {
            source = "no_market_snapshot";
        } else {
            price = execution_entry_price(snapshot, draft_order_.direction);
            source = "current_replay_market_snapshot";
        }
    }
    auto& trace = ui::ord_mod_001n_entry_trace();
    if (trace.trace_enabled()) {
        trace.trace_entry_event("ENTRY_PRICE_SOURCE_SELECTED", "position_size_entry_price", "PROPAGATE", nullptr,
                                sizing_optional_number(price), std::nullopt,
                                core::Json{{"value_source", std::string(source)}});
    }
    return price;
}

double TradingWorkspace::draft_reward_amount() {
    return draft_order_.reward_amount(position_size_entry_price(), active_contract_multiplier());
}

double TradingWorkspace::account_conversion_rate_now(std::string& error) const {
    const auto snapshot = current_replay_market_snapshot();
    const std::string source = upper(adapter_->instrument().currency());
    const auto& account_currency = account_->account_currency();
    const std::string target =
        account_currency && !account_currency->empty() ? upper(*account_currency) : source;
    if (snapshot && !source.empty() && !target.empty()) {
        try {
            return adapter_->account_conversion(source, *snapshot).rate().to_double();
        } catch (const instruments::CurrencyConversionUnavailable& failure) {
            error = failure.what();
        }
    }
    return 1.0;
}

std::optional<double> TradingWorkspace::pending_order_risk_percent_per_lot(const std::string& order_id, double entry,
                                                                          std::optional<double> stop_loss) const {
    const PendingOrderPtr order = pending_orders_.find(order_id);
    const double balance = account_->balance();
    if (!order || !stop_loss || !(balance > 0.0)) return std::nullopt;
    std::string conversion_error;
    const double rate = account_conversion_rate_now(conversion_error);
    if (!conversion_error.empty()) return std::nullopt;
    // As the draft sizes it: a stop loss on the profit side risks nothing.
    const double distance = order->direction() == "SELL" ? *stop_loss - entry : entry - *stop_loss;
    return std::max(0.0, distance) * active_contract_multiplier() * rate / balance * 100.0;
}

void TradingWorkspace::recalculate_draft_order(std::optional<double> entry_price, std::optional<double> balance,
                                               std::optional<double> risk_percent) {
    std::string conversion_error;
    const double conversion_rate = account_conversion_rate_now(conversion_error);
    const auto& spec = active_quantity_specification();
    std::optional<double> maximum;
    if (spec.maximum()) maximum = spec.maximum()->to_float();
    draft_order_.recalculate(entry_price, balance.value_or(account_->balance()),
                             risk_percent.value_or(draft_order_.risk_percent),
                             current_price_presentation().input_step().to_double(), active_contract_multiplier(),
                             spec.minimum().to_float(), maximum, spec.decimal_precision(), spec.supports_fraction(),
                             conversion_rate, spec.step().to_float());
    if (!conversion_error.empty()) {
        draft_order_.calculated_lots.reset();
        draft_order_.risk_amount = 0.0;
        draft_order_.calculation_error = conversion_error;
    }
}

void TradingWorkspace::sync_pending_lines_from_draft() {
    sync_draft_entry_to_chart();
    if (!pending_line_manager_) return;
    for (const char* level : {"sl", "tp"}) {
        const auto price = std::string_view(level) == "sl" ? draft_order_.pending_sl : draft_order_.pending_tp;
        if (price) {
            pending_line_manager_->set_level(level, *price);
        } else {
            pending_line_manager_->clear_level(level);
        }
    }
}

void TradingWorkspace::update_position_size_preview(bool preserve_quantity_editor) {
    trace_sl_tp_state("update_position_size_preview.enter");
    if (control_panel() == nullptr) {
        trace_sl_tp_state("update_position_size_preview.no_panel");
        return;
    }
    const auto entry = position_size_entry_price();
    trace_sl_tp_state("update_position_size_preview.draft",
                      core::Json{{"entry_price", sizing_optional_number(entry)},
                                 {"stop_loss", sizing_optional_number(draft_order_.pending_sl)},
                                 {"take_profit", sizing_optional_number(draft_order_.pending_tp)}});
    recalculate_draft_order(entry);
    sync_pending_lines_from_draft();
    refresh_trading_panel_from_draft(preserve_quantity_editor);
    trace_sl_tp_state("update_position_size_preview.exit");
}

void TradingWorkspace::apply_sizing_control_state() {
    ControlPanelPort* panel = control_panel();
    if (panel == nullptr) return;
    double minimum = 0.01;
    if (const auto projection = panel->trade_ui_projection(); projection && projection->quantity_minimum > 0.0) {
        minimum = projection->quantity_minimum;
    }
    panel->apply_sizing_controls(draft_order_.sizing_mode == trading::SIZING_MODE_RISK, minimum);
}

void TradingWorkspace::refresh_trading_panel_from_draft(bool preserve_quantity_editor) {
    trading_panel_mode_ = std::string(TRADING_PANEL_DRAFT);
    trading_panel_live_trade_id_.reset();
    ControlPanelPort* panel = control_panel();
    if (panel == nullptr) return;
    const bool risk_sizing = draft_order_.sizing_mode == trading::SIZING_MODE_RISK;
    const auto projection = panel->trade_ui_projection();
    const double minimum = active_quantity_specification().minimum().to_float();

    panel->block_sizing_signals(true);
    panel->set_risk_sizing_checked(risk_sizing);
    panel->set_balance_value(account_->balance());
    panel->set_risk_percent_value(draft_order_.risk_percent);
    apply_sizing_control_state();
    if (!(preserve_quantity_editor && !risk_sizing && panel->lot_size_has_focus())) {
        panel->set_lot_size_value(draft_panel_quantity());
    }
    panel->block_sizing_signals(false);

    const double reward = draft_reward_amount();
    update_draft_order_card(draft_order_.risk_amount, reward);
    panel->show_risk_metrics(format_money(draft_order_.risk_amount), format_money(reward),
                             draft_order_.rr ? core::format_fixed(*draft_order_.rr, 2) : std::string());

    std::string calculated;
    if (const auto lots = draft_order_.calculated_lots) {
        const double projection_minimum = projection ? projection->quantity_minimum : minimum;
        const int precision = projection ? projection->quantity_precision : 2;
        calculated = *lots > 0.0 && *lots < projection_minimum ? "< " + core::format_general(projection_minimum)
                                                               : core::format_fixed(*lots, precision);
    }
    panel->set_calculated_lots_text(calculated);
    sync_trade_creation_controls();
    update_trade_execution_panel_presentation();
}

double TradingWorkspace::draft_panel_quantity() const {
    if (draft_order_.sizing_mode != trading::SIZING_MODE_RISK) return draft_order_.fixed_lots;
    const double minimum = active_quantity_specification().minimum().to_float();
    const double quantity = draft_order_.calculated_lots.value_or(0.0);
    return quantity > 0.0 && quantity < minimum ? minimum : quantity;
}

void TradingWorkspace::render_trading_panel_live(const trading::Trade* trade,
                                                 const trading::LiveTradeEditSession* preview_session) {
    if (trade == nullptr) {
        refresh_trading_panel_from_draft();
        return;
    }
    std::optional<double> stop_loss = trade->stop_loss;
    std::optional<double> take_profit = trade->take_profit;
    const bool preview = preview_session != nullptr && preview_session->active() &&
                         preview_session->trade_id() == trade->trade_id && preview_session->preview_price();
    if (preview) {
        (preview_session->editing_level() == "sl" ? stop_loss : take_profit) = preview_session->preview_price();
    }
    trading_panel_mode_ = std::string(preview ? TRADING_PANEL_LIVE_PREVIEW : TRADING_PANEL_LIVE);
    trading_panel_live_trade_id_ = trade->trade_id;
    ControlPanelPort* panel = control_panel();
    if (panel == nullptr) return;

    // The lot size input is the next order's size, not this position's: a
    // trader who reads it before BUY or SELL gets what it says.
    panel->block_sizing_signals(true);
    panel->set_balance_value(account_->balance());
    if (!panel->lot_size_has_focus()) panel->set_lot_size_value(draft_panel_quantity());
    apply_sizing_control_state();
    panel->block_sizing_signals(false);

    const auto metrics = trading::calculate_trade_level_metrics(*trade, stop_loss, take_profit);
    std::string ratio;
    if (metrics.rr) {
        ratio = core::format_fixed(*metrics.rr, 2);
    } else if (metrics.locked_profit > 0.0) {
        ratio = "Locked";
    }
    panel->show_risk_metrics(format_money(metrics.signed_risk_amount), format_money(metrics.reward_amount), ratio);
    panel->set_calculated_lots_text(core::format_fixed(trade->lot_size, 2));
    update_trade_execution_panel_presentation();
}

void TradingWorkspace::update_trade_execution_panel_presentation() {
    if (ControlPanelPort* panel = control_panel()) panel->update_trade_validation_message(draft_lot_validation_message());
}

void TradingWorkspace::sync_trade_creation_controls() {
    ControlPanelPort* panel = control_panel();
    if (panel == nullptr) return;
    const std::string size_message = draft_lot_validation_message();
    const auto snapshot = current_replay_market_snapshot();
    const std::string quote_message = trading::snapshot_has_actionable_price(snapshot ? &*snapshot : nullptr)
                                          ? std::string()
                                          : std::string(MARKET_PRICE_UNAVAILABLE);
    const bool possible = size_message.empty() && quote_message.empty();
    const std::string tooltip = possible ? std::string() : (size_message.empty() ? quote_message : size_message);
    panel->set_trade_creation_enabled(possible, tooltip);
    if (DraftOrderCardPort* card = draft_order_card()) card->set_confirm_enabled(possible, tooltip);
    if (!tooltip.empty() && tooltip != last_draft_lot_validation_message_) {
        std::string line = tooltip;
        std::replace(line.begin(), line.end(), '\n', ' ');
        show_status_message(line);
    }
    last_draft_lot_validation_message_ = tooltip;
}

void TradingWorkspace::sizing_mode_changed(bool /*checked*/) {
    ControlPanelPort* panel = control_panel();
    if (panel == nullptr) return;
    draft_order_.sizing_mode =
        std::string(panel->risk_sizing_checked() ? trading::SIZING_MODE_RISK : trading::SIZING_MODE_FIXED);
    apply_sizing_control_state();
    if (draft_order_.sizing_mode == trading::SIZING_MODE_FIXED) draft_order_.fixed_lots = panel->lot_size_value();
    update_position_size_preview();
}

// The sizing inputs show the draft in every panel mode, so what the trader
// types there sizes the next order whichever position the panel shows.
void TradingWorkspace::draft_fixed_lots_changed(double value) {
    if (control_panel() == nullptr) return;
    draft_order_.fixed_lots = value;
    refresh_ticket_after_sizing_input(true);
}

void TradingWorkspace::refresh_ticket_after_sizing_input(bool preserve_quantity_editor) {
    // A position the panel shows stays shown: its Risk, Reward and R:R are
    // what the trader reads there, and a size typed for the next order does
    // not replace them with the figures of a draft that has no levels.
    const TradePtr shown = trading_panel_mode_ != TRADING_PANEL_DRAFT && trading_panel_live_trade_id_
                               ? positions_->find_open_trade(*trading_panel_live_trade_id_)
                               : nullptr;
    if (!shown) {
        update_position_size_preview(preserve_quantity_editor);
        return;
    }
    recalculate_draft_order(position_size_entry_price());
    sync_pending_lines_from_draft();
    update_draft_order_card(draft_order_.risk_amount, draft_reward_amount());
    sync_trade_creation_controls();
    render_trading_panel_live(shown.get(), live_trade_edit_session_ ? &*live_trade_edit_session_ : nullptr);
}

void TradingWorkspace::draft_fixed_quantity_editing_finished() {
    if (control_panel() == nullptr || draft_order_.sizing_mode != trading::SIZING_MODE_FIXED) return;
    try {
        draft_order_.fixed_lots = resolve_execution_quantity(draft_order_.fixed_lots, true);
    } catch (const core::ValueError& error) {
        show_status_message(error.what());
    }
}

void TradingWorkspace::draft_risk_percent_changed(double value) {
    if (control_panel() == nullptr) return;
    draft_order_.risk_percent = value;
    refresh_ticket_after_sizing_input(false);
}

void TradingWorkspace::synchronize_authoritative_draft_from_panel() {
    ControlPanelPort* panel = control_panel();
    if (panel == nullptr || trading_panel_mode_ != TRADING_PANEL_DRAFT) return;
    draft_order_.sizing_mode =
        std::string(panel->risk_sizing_checked() ? trading::SIZING_MODE_RISK : trading::SIZING_MODE_FIXED);
    draft_order_.risk_percent = panel->risk_percent_value();
    if (draft_order_.sizing_mode == trading::SIZING_MODE_FIXED) {
        const double raw = panel->lot_size_value();
        try {
            draft_order_.fixed_lots = resolve_execution_quantity(raw, true);
        } catch (const core::ValueError& error) {
            show_status_message(error.what());
            draft_order_.fixed_lots = raw;
        }
    }
}

void TradingWorkspace::reset_trade_level_inputs() {
    trace_sl_tp_state("reset_trade_level_inputs.enter");
    // A fresh draft, but the trader's sizing choice stays until the trader
    // changes it: a fixed size must not silently become a risk size after
    // an order.
    const std::string sizing_mode = draft_order_.sizing_mode;
    const double fixed_lots = draft_order_.fixed_lots;
    const double risk_percent = draft_order_.risk_percent;
    draft_order_.reset();
    draft_order_.sizing_mode = sizing_mode;
    draft_order_.fixed_lots = fixed_lots;
    draft_order_.risk_percent = risk_percent;
    draft_entry_snapshot_.reset();
    last_draft_lot_validation_message_.clear();
    sync_pending_lines_from_draft();
    update_position_size_preview();
    auto& trace = ui::ord_mod_001n_entry_trace();
    if (trace.trace_enabled()) {
        trace.trace_entry_event("NEW_DRAFT_CLEARED", "reset_trade_level_inputs", "CLEAR", nullptr, nullptr);
    }
    trace_sl_tp_state("reset_trade_level_inputs.exit");
}

// ---- the draft-order card -------------------------------------------------------------

void TradingWorkspace::position_draft_order_card() {
    if (DraftOrderCardPort* card = draft_order_card()) {
        card->clamp_inside_parent();
        card->raise_card();
    }
}

void TradingWorkspace::show_draft_order_card() {
    auto& trace = ui::ord_mod_001n_entry_trace();
    if (trace.trace_enabled()) {
        trace.trace_entry_event("NEW_DRAFT_CONFIRM_OPEN", "show_draft_order_card", "PROPAGATE", nullptr,
                                sizing_optional_number(position_size_entry_price()), std::nullopt,
                                core::Json{{"card_source", "normal_new_order_draft"}});
    }
    DraftOrderCardPort* card = draft_order_card();
    if (card == nullptr) return;
    update_draft_order_card(draft_order_.risk_amount, draft_reward_amount());
    card->move_to_preferred_position(false);
    card->show_card();
    card->raise_card();
}

void TradingWorkspace::hide_draft_order_card() {
    if (DraftOrderCardPort* card = draft_order_card()) card->hide_card();
}

void TradingWorkspace::update_draft_order_card(std::optional<double> risk_amount, std::optional<double> reward_amount) {
    DraftOrderCardPort* card = draft_order_card();
    if (card == nullptr) return;
    DraftCardFigures figures;
    figures.symbol = ports_.replay_view->dataset_symbol();
    // The order type with its side ("BUY", "SELL LIMIT", "BUY STOP"): a
    // pending order is confirmed knowing which kind it is.
    figures.side = upper(std::string(trading::draft_order_label(draft_order_.type)));
    figures.entry_price = position_size_entry_price();
    figures.stop_loss = draft_order_.pending_sl;
    figures.take_profit = draft_order_.pending_tp;
    figures.lot_size = draft_order_.execution_lots();
    figures.risk_amount = risk_amount ? *risk_amount : draft_order_.risk_amount;
    figures.reward_amount = reward_amount ? *reward_amount : draft_reward_amount();
    figures.rr = draft_order_.rr;
    figures.price_precision = current_price_presentation().precision();
    figures.commission_charged = engines_.commission && engines_.commission->config().enabled;
    card->update_from_draft(figures);
}

// ---- ticket estimates ---------------------------------------------------------------------

std::pair<std::optional<double>, double> TradingWorkspace::calculate_risk_lot_size(std::optional<double> entry_price,
                                                                                 std::optional<double> stop_loss,
                                                                                 double risk_amount) const {
    if (!entry_price || !stop_loss) return {std::nullopt, 0.0};
    const double risk_per_lot = std::fabs(*entry_price - *stop_loss) * active_contract_multiplier();
    if (!(risk_per_lot > 0.0)) return {std::nullopt, risk_per_lot};
    return {std::max(0.01, std::min(100.0, risk_amount / risk_per_lot)), risk_per_lot};
}

double TradingWorkspace::trade_execution_estimated_margin(std::string_view symbol, double volume,
                                                          std::optional<double> current_price) {
    if (!current_price || !(volume > 0.0)) return 0.0;
    const auto snapshot = current_replay_market_snapshot();
    if (snapshot && engines_.margin) {
        try {
            const instruments::TradeRequest request(draft_order_.direction, volume, "market", draft_order_.pending_sl,
                                                    draft_order_.pending_tp);
            const auto context = adapter_->prepare_trade_operation(request, *snapshot);
            const core::Decimal rate =
                context.account_conversion ? context.account_conversion->rate() : core::Decimal(1);
            const auto evaluation = engines_.margin->evaluate_trade_operation(
                context.margin_operation(), *account_, positions_->open_positions_view(), nullptr, rate);
            if (evaluation.requirement) return evaluation.requirement->initial_margin().to_double();
        } catch (const std::exception&) {
            // falls back to the plain requirement below
        }
    }
    if (!engines_.margin) return 0.0;
    try {
        return engines_.margin->required_margin(symbol, volume, *current_price);
    } catch (const std::exception&) {
        return 0.0;
    }
}

std::string TradingWorkspace::trade_execution_estimated_commission(double volume) const {
    if (!engines_.commission || !engines_.commission->config().enabled) return "Disabled";
    const auto& config = engines_.commission->config();
    const double amount = trimmed(config.commission_type) == trading::COMMISSION_PER_LOT
                              ? config.amount * std::max(0.0, volume)
                              : config.amount;
    return format_money(amount);
}

std::string TradingWorkspace::trade_execution_validation_summary(
    const std::optional<trading::MarketSnapshot>& snapshot) const {
    std::vector<std::string> issues;
    if (!snapshot) {
        issues.emplace_back("Market unavailable");
    } else if (!trading::snapshot_has_actionable_price(&*snapshot)) {
        issues.emplace_back("Waiting for market data");
    }
    if (!ports_.replay_view->replay_engine_available()) issues.emplace_back("Replay unavailable");
    if (!draft_lot_validation_message().empty()) issues.emplace_back("Invalid lot size");
    if (!draft_order_.pending_sl) issues.emplace_back("Invalid SL");
    if (!draft_order_.pending_tp) issues.emplace_back("Invalid TP");
    const auto spread = trading::snapshot_spread(snapshot);
    if (!spread || !(*spread > 0.0)) issues.emplace_back("Spread warning");
    if (!(current_margin_snapshot().free_margin > 0.0)) issues.emplace_back("Margin availability");
    if (issues.empty()) {
        return "Validation Summary: Ready | Margin availability confirmed | Execution readiness confirmed";
    }
    std::string text = "Validation Summary: ";
    for (std::size_t i = 0; i < issues.size(); ++i) text += (i == 0 ? "" : " | ") + issues[i];
    return text + " | Clear explanations are shown before execution.";
}

std::string TradingWorkspace::trade_execution_position_overview(const std::vector<TradePtr>& open_trades,
                                                                const std::vector<PendingOrderPtr>& pending_orders) const {
    double profit = 0.0;
    double loss = 0.0;
    double exposure = 0.0;
    double largest = 0.0;
    for (const auto& trade : open_trades) {
        if (!trade) continue;
        if (trade->profit > 0.0) profit += trade->profit;
        if (trade->profit < 0.0) loss += trade->profit;
        exposure += std::fabs(trading::calculate_trade_level_metrics(*trade, trade->stop_loss, trade->take_profit)
                                  .signed_risk_amount);
        largest = std::max(largest, trade->lot_size);
    }
    const std::size_t open_count = open_trades.size();
    const std::size_t pending_count = pending_orders.size();
    return "Position Overview: Open Positions " + std::to_string(open_count) + " | Pending Orders " +
           std::to_string(pending_count) + " | Trade Count " + std::to_string(open_count + pending_count) +
           " | Floating Profit " + format_money(profit) + " | Floating Loss " + format_money(loss) +
           " | Risk Exposure " + format_money(exposure) + " | Largest Position " + core::format_fixed(largest, 2);
}

}  // namespace tav::trading_ui
