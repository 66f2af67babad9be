// challenge/DrawdownPolicy.cpp
#include "challenge/DrawdownPolicy.hpp"

#include <algorithm>
#include <optional>

#include "challenge/StoredValues.hpp"
#include "core/Errors.hpp"
#include "core/IsoTime.hpp"

namespace tav::challenge {
namespace {

[[noreturn]] void throw_unsupported(const std::string& shown) {
    throw core::ValueError("Unsupported drawdown policy " + shown + "; expected one of: STATIC, TRAILING.");
}

// Compares without allocating: the drawdown functions normalise the policy
// on every equity event.
std::optional<DrawdownPolicy> match_policy(std::string_view text) noexcept {
    const std::string_view trimmed = core::trim_ascii(text);
    if (equals_ignoring_case(trimmed, "TRAILING")) {
        return DrawdownPolicy::TRAILING;
    }
    if (equals_ignoring_case(trimmed, "STATIC")) {
        return DrawdownPolicy::STATIC;
    }
    return std::nullopt;
}

}  // namespace

DrawdownPolicy parse_drawdown_policy(std::string_view text) {
    if (text.empty()) {
        return DrawdownPolicy::TRAILING;
    }
    if (const auto policy = match_policy(text)) {
        return *policy;
    }
    throw_unsupported("'" + std::string(text) + "'");
}

DrawdownPolicy parse_drawdown_policy(const core::Json& value) {
    if (value.is_string()) {
        return parse_drawdown_policy(std::string_view(value.get_ref<const std::string&>()));
    }
    const std::string text = stored_string(value);
    if (text.empty()) {
        return DrawdownPolicy::TRAILING;
    }
    if (const auto policy = match_policy(text)) {
        return *policy;
    }
    throw_unsupported(text);
}

std::string normalize_drawdown_policy(const core::Json& value) {
    return std::string(core::enum_text(parse_drawdown_policy(value)));
}

std::string normalize_drawdown_policy(std::string_view text) {
    return std::string(core::enum_text(parse_drawdown_policy(text)));
}

std::string normalize_drawdown_policy(DrawdownPolicy policy) { return std::string(core::enum_text(policy)); }

DrawdownState calculate_drawdown_state(std::string_view policy, double starting_balance, double previous_peak_equity,
                                       double current_equity, double previous_maximum_drawdown) {
    return calculate_drawdown_state(parse_drawdown_policy(policy), starting_balance, previous_peak_equity,
                                    current_equity, previous_maximum_drawdown);
}

DrawdownState calculate_drawdown_state(DrawdownPolicy policy, double starting_balance, double previous_peak_equity,
                                       double current_equity, double previous_maximum_drawdown) noexcept {
    DrawdownState state;
    state.peak_equity = std::max(previous_peak_equity, current_equity);
    const double base = policy == DrawdownPolicy::STATIC ? starting_balance : state.peak_equity;
    state.current_drawdown = std::max(0.0, base - current_equity);
    state.maximum_drawdown_reached = std::max(previous_maximum_drawdown, state.current_drawdown);
    return state;
}

double drawdown_rule_value(std::string_view policy, double current_drawdown, double maximum_drawdown_reached) {
    return parse_drawdown_policy(policy) == DrawdownPolicy::STATIC ? current_drawdown : maximum_drawdown_reached;
}

}  // namespace tav::challenge
