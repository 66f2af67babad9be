// trading/TaxProfile.hpp
//
// An immutable, versioned set of tax rules. Built like a charge profile, with
// three differences kept on purpose: duplicate rule ids are accepted, an
// empty display name stays empty and the precision is taken as given.
#pragma once

#include <string>
#include <vector>

#include "core/Json.hpp"
#include "trading/ChargeRule.hpp"

namespace tav::trading {

struct TaxProfile {
    std::string tax_profile_id;
    std::string version;
    std::string display_name;
    std::vector<ChargeRule> rules;
    std::string currency;
    int precision = 2;
    std::string source = "built_in";
    bool experimental = false;
    //! Outside equality.
    core::Json metadata = core::Json::object();

    //! Throws InvalidChargeRuleError for an invalid rule and "Circular charge dependency.".
    [[nodiscard]] static TaxProfile create(TaxProfile fields);

    [[nodiscard]] const std::string& profile_id() const noexcept { return tax_profile_id; }

    friend bool operator==(const TaxProfile& a, const TaxProfile& b);
};

}  // namespace tav::trading
