// trading/policy_identifier.hpp
//
// Policy identifiers are compared in one normal form so that a declaration
// written by hand ("forex-standard execution") finds the registered policy
// ("FOREX_STANDARD_EXECUTION"): blanks around it removed, upper case, every
// "-" and blank turned into "_".
#pragma once

#include <string>
#include <string_view>

namespace tav::trading {

//! The normal form. Throws LifecyclePolicyError "Policy ID is required." when nothing is left.
[[nodiscard]] std::string normalize_policy_id(std::string_view policy_id);

//! The version unchanged, or "1.0" when empty.
[[nodiscard]] std::string normalize_policy_version(std::string_view version);

//! "FOREX_STANDARD_EXECUTION" -> "Forex Standard Execution".
[[nodiscard]] std::string policy_display_name(std::string_view policy_id);

}  // namespace tav::trading
