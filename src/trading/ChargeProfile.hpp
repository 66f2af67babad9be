// trading/ChargeProfile.hpp
//
// An immutable, versioned set of charge rules. `create` stores the rules in
// evaluation order (calculation_order, then rule id), refuses two rules with
// one id and refuses dependency cycles.
#pragma once

#include <string>
#include <vector>

#include "core/Json.hpp"
#include "trading/ChargeRule.hpp"

namespace tav::trading {

struct ChargeProfile {
    std::string charge_profile_id;
    std::string version;
    std::string display_name;
    std::vector<ChargeRule> rules;
    std::string currency;
    int precision = 2;
    std::string source = "built_in";
    bool experimental = false;
    //! Outside equality.
    core::Json metadata = core::Json::object();

    //! Id and currency upper-cased (an empty id is allowed), version "1.0" and
    //! display name the id when empty. Throws InvalidChargeRuleError for a
    //! rule that fails validation, "Duplicate charge rule in profile." and
    //! "Circular charge dependency.".
    [[nodiscard]] static ChargeProfile create(ChargeProfile fields);

    [[nodiscard]] const std::string& profile_id() const noexcept { return charge_profile_id; }

    friend bool operator==(const ChargeProfile& a, const ChargeProfile& b);
};

}  // namespace tav::trading
