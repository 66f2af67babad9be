// trading_ui/TradingWorkspaceUtilities.cpp — the small utilities every
// trading flow uses: chart price normalisation, typed price validation,
// default draft levels, the chart interaction context, trade time, status
// messages and journal lines.
#include <algorithm>
#include <cctype>
#include <chrono>

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "storage/replay_timezone.hpp"
#include "trading_ui/TradingWorkspace.hpp"

namespace tav::trading_ui {

double TradingWorkspace::normalize_chart_price(double value) const {
    const auto& presentation = current_price_presentation();
    const auto validation = presentation.validate(value);
    if (validation.reason == "not_finite" || validation.reason == "not_positive") {
        throw core::ValueError(std::string(INVALID_CHART_PRICE_MESSAGE));
    }
    return presentation.normalize(value).to_double();
}

double TradingWorkspace::validated_ui_price(double value, std::string_view label) const {
    const auto& presentation = current_price_presentation();
    const auto validation = presentation.validate(value);
    if (validation.is_valid) return value;
    const std::string name(label);
    if (validation.reason == "tick_mismatch") {
        std::string terminology = presentation.terminology();
        std::transform(terminology.begin(), terminology.end(), terminology.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        const std::string size = presentation.tick_size() ? presentation.tick_size()->to_string() : std::string();
        throw core::ValueError(name + " must align to " + terminology + " size " + size + ".");
    }
    if (validation.reason == "not_positive") throw core::ValueError(name + " must be greater than zero.");
    throw core::ValueError(name + " must be a finite numeric price.");
}

trading::DraftLevelInitialization TradingWorkspace::set_default_draft_levels(double entry_price) {
    auto levels = trading::initialize_draft_levels(adapter_->instrument(), draft_order_.direction, entry_price,
                                                   &adapter_->trading_product());
    draft_order_.set_level("sl", levels.stop_loss.to_double());
    draft_order_.set_level("tp", levels.take_profit.to_double());
    return levels;
}

trading::ChartInteractionContext TradingWorkspace::current_chart_interaction_context() const {
    const auto& instrument = adapter_->instrument();
    const auto& product = adapter_->trading_product();
    trading::ChartInteractionContext context;
    context.symbol = instrument.symbol();
    if (context.symbol.empty()) context.symbol = instrument.instrument_id();
    if (context.symbol.empty()) context.symbol = ports_.replay_view->dataset_symbol();
    if (context.symbol.empty()) context.symbol = "EURUSD";
    context.market = std::string(core::enum_text(instrument.market_id()));
    if (context.market.empty()) context.market = "UNKNOWN";
    const std::string id = instrument.instrument_id().empty() ? context.symbol : instrument.instrument_id();
    context.revision = id + "|" + context.market + "|" + std::string(core::enum_text(instrument.exchange_id())) + "|" +
                       product.product_id() + "|" + product.version();
    return context;
}

std::string TradingWorkspace::format_trade_time(const storage::TimeValue& value) const {
    std::string text = storage::replay_display_text(value, replay_timezone(), "%Y-%m-%d %H:%M");
    if (!text.empty()) return text;
    if (const auto* plain = value.get_if<std::string>()) return *plain;
    return value.repr();
}

void TradingWorkspace::show_status_message(const std::string& message, int timeout_ms) {
    if (!ports_.services->has_window()) return;
    ports_.services->show_status_message(message, timeout_ms);
}

void TradingWorkspace::log_journal(const std::string& message) {
    std::string stamp;
    if (const auto time = ports_.replay_view->session_reference_time()) {
        stamp = storage::replay_display_text(*time, replay_timezone(), "%H:%M:%S");
    } else {
        const auto now = std::chrono::time_point_cast<core::Microseconds>(std::chrono::system_clock::now());
        stamp = storage::replay_display_text(now, replay_timezone(), "%H:%M:%S");
    }
    std::string line = stamp + " " + message;
    journal_messages_.push_back(line);
    core::get_logger("trading_ui.journal")->debug("{}", message);
    if (TerminalPort* term = terminal()) term->add_journal_message(line);
}

}  // namespace tav::trading_ui
