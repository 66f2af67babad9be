// trading/ChargeProfile.cpp
#include "trading/ChargeProfile.hpp"

#include <unordered_set>
#include <utility>

#include "trading/CostModelError.hpp"
#include "trading/cost_money.hpp"

namespace tav::trading {

ChargeProfile ChargeProfile::create(ChargeProfile p) {
    p.charge_profile_id = upper_text(p.charge_profile_id);
    if (p.version.empty()) p.version = "1.0";
    if (p.display_name.empty()) p.display_name = p.charge_profile_id;
    p.currency = upper_text(p.currency);
    sort_charge_rules(p.rules);
    std::unordered_set<std::string> ids;
    for (const auto& rule : p.rules) {
        if (!ids.insert(rule.charge_rule_id).second) throw InvalidChargeRuleError("Duplicate charge rule in profile.");
    }
    validate_charge_dependencies(p.rules);
    if (!p.metadata.is_object()) p.metadata = core::Json::object();
    return p;
}

bool operator==(const ChargeProfile& a, const ChargeProfile& b) {
    return a.charge_profile_id == b.charge_profile_id && a.version == b.version && a.display_name == b.display_name &&
           a.rules == b.rules && a.currency == b.currency && a.precision == b.precision && a.source == b.source &&
           a.experimental == b.experimental;
}

}  // namespace tav::trading
