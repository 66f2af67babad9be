// setup/account_environment_rules.cpp
#include "setup/account_environment_rules.hpp"

namespace tav::setup {

std::string market_rules_note(std::string_view market) {
    if (market == "Forex") {
        return "No additional Forex market rules are required for this replay.";
    }
    if (market == "Indian Stocks") {
        return "Future rules may include MIS, CNC, auto square-off and broker profiles.";
    }
    if (market == "Indian Indices") {
        return "Future rules may include index session templates and derivative-specific constraints.";
    }
    if (market == "Futures") {
        return "Future rules may include contract expiry, rollovers and margin model selection.";
    }
    if (market == "US Stocks") {
        return "US stocks, funds and indices trade as CFDs in whole units, long or short, on the CFD margin and "
               "charges.";
    }
    const std::string name = market.empty() ? std::string("Selected market") : std::string(market);
    return name + " market rules can be attached here in future phases.";
}

std::vector<std::string> validate_account_environment(const AccountEnvironmentState& state) {
    std::vector<std::string> messages;
    if (!(state.initial_balance > 0.0)) {
        messages.emplace_back(BALANCE_NOT_POSITIVE_MESSAGE);
    }
    if (!state.product_message.empty()) {
        messages.push_back(state.product_message);
    }
    if (!state.leverage_supported) {
        messages.emplace_back(UNSUPPORTED_LEVERAGE_MESSAGE);
    }
    if (!(state.margin_call_level > state.stop_out_level)) {
        messages.emplace_back(MARGIN_CALL_NOT_ABOVE_STOP_OUT_MESSAGE);
    }
    return messages;
}

std::string join_messages(const std::vector<std::string>& messages, std::string_view separator) {
    std::string text;
    for (const std::string& message : messages) {
        if (!text.empty()) {
            text += separator;
        }
        text += message;
    }
    return text;
}

}  // namespace tav::setup
