// setup/account_environment_rules.hpp
//
// The rules of the wizard's account and trading-environment step apart from
// its widgets: the note on the market's further rules and the step's
// validation, in which every failing rule adds its message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tav::setup {

inline constexpr std::string_view BALANCE_NOT_POSITIVE_MESSAGE = "Starting balance must be greater than zero.";
inline constexpr std::string_view UNSUPPORTED_LEVERAGE_MESSAGE = "Select a supported leverage value.";
inline constexpr std::string_view MARGIN_CALL_NOT_ABOVE_STOP_OUT_MESSAGE =
    "Margin Call % must be greater than Stop Out %.";

//! The "Advanced Market Rules" note of a market display name (empty: none chosen).
[[nodiscard]] std::string market_rules_note(std::string_view market);

struct AccountEnvironmentState {
    double initial_balance = 0.0;
    //! validate_replay_setup_product's message; empty when the profile is valid.
    std::string product_message;
    bool leverage_supported = false;
    double margin_call_level = 0.0;
    double stop_out_level = 0.0;
};

//! The messages of the failing rules, in rule order; empty when valid.
[[nodiscard]] std::vector<std::string> validate_account_environment(const AccountEnvironmentState& state);

//! The messages joined with one blank, as the validation label shows them.
[[nodiscard]] std::string join_messages(const std::vector<std::string>& messages, std::string_view separator = " ");

}  // namespace tav::setup
