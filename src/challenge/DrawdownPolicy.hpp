// challenge/DrawdownPolicy.hpp
//
// How drawdown is measured. STATIC measures the fall below the starting
// balance; TRAILING the fall below the highest equity reached so far, and is
// judged by the deepest such fall. The engine keeps a session's peak and
// drawdowns with `calculate_drawdown_state`; the maximum-drawdown rule judges
// `drawdown_rule_value`.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"
#include "core/Json.hpp"

namespace tav::challenge {

enum class DrawdownPolicy { STATIC, TRAILING };

}  // namespace tav::challenge

template <>
struct tav::core::EnumText<tav::challenge::DrawdownPolicy> {
    static constexpr std::string_view TYPE_NAME = "DrawdownPolicy";
    static constexpr std::array VALUES = {
        std::pair{tav::challenge::DrawdownPolicy::STATIC, std::string_view("STATIC")},
        std::pair{tav::challenge::DrawdownPolicy::TRAILING, std::string_view("TRAILING")},
    };
};

namespace tav::challenge {

//! The policy of a stored or supplied value: absent, null or empty text is
//! TRAILING; other text is trimmed and upper-cased. Throws core::ValueError
//! "Unsupported drawdown policy '<value>'; expected one of: STATIC, TRAILING."
//! (the value as given, quoted when it is text).
[[nodiscard]] DrawdownPolicy parse_drawdown_policy(const core::Json& value);
[[nodiscard]] DrawdownPolicy parse_drawdown_policy(std::string_view text);

//! The policy text of a stored or supplied value ("STATIC" or "TRAILING"); throws as above.
[[nodiscard]] std::string normalize_drawdown_policy(const core::Json& value);
[[nodiscard]] std::string normalize_drawdown_policy(std::string_view text);
[[nodiscard]] std::string normalize_drawdown_policy(DrawdownPolicy policy);

struct DrawdownState {
    double peak_equity = 0.0;
    double current_drawdown = 0.0;
    double maximum_drawdown_reached = 0.0;

    bool operator==(const DrawdownState&) const = default;
};

//! The peak rises with equity under both policies; the current drawdown is
//! measured from the starting balance (STATIC) or from the new peak
//! (TRAILING), never below 0; the maximum keeps the deepest drawdown.
//! Throws the policy error for an unknown policy text.
[[nodiscard]] DrawdownState calculate_drawdown_state(std::string_view policy, double starting_balance,
                                                     double previous_peak_equity, double current_equity,
                                                     double previous_maximum_drawdown);
//! The same under a policy already parsed; never throws.
[[nodiscard]] DrawdownState calculate_drawdown_state(DrawdownPolicy policy, double starting_balance,
                                                     double previous_peak_equity, double current_equity,
                                                     double previous_maximum_drawdown) noexcept;

//! The drawdown the maximum-drawdown rule judges: the current one under
//! STATIC, the deepest one under TRAILING. Throws the policy error.
[[nodiscard]] double drawdown_rule_value(std::string_view policy, double current_drawdown,
                                         double maximum_drawdown_reached);

}  // namespace tav::challenge
