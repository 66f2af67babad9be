// trading/TaxCalculator.cpp
#include "trading/TaxCalculator.hpp"

#include <algorithm>

#include "trading/ChargeCalculator.hpp"
#include "trading/cost_money.hpp"

namespace tav::trading {

TaxBreakdown TaxCalculator::calculate_taxes(const ChargeCalculationContext& context,
                                            const ChargeBreakdown& charges) const {
    TaxBreakdown out;
    out.currency = context.currency;
    if (!context.tax_profile) {
        out.tax_profile_id = "NONE";
        out.tax_profile_version = "1";
        out.precision = 2;
        return out;
    }
    const TaxProfile& profile = *context.tax_profile;
    require_matching_currencies(profile.currency.empty() ? context.currency : profile.currency, context.currency);
    out.tax_profile_id = profile.tax_profile_id;
    out.tax_profile_version = profile.version;
    out.precision = profile.precision;
    out.components.reserve(profile.rules.size());
    for (const auto& rule : profile.rules) {
        if (!charge_rule_applies(rule, context)) continue;
        ChargeComponent c = compute_charge_component(rule, context, charges.components, out.components);
        auto known = std::find_if(out.taxable_bases.begin(), out.taxable_bases.end(),
                                  [&](const auto& entry) { return entry.first == rule.charge_rule_id; });
        if (known == out.taxable_bases.end()) out.taxable_bases.emplace_back(rule.charge_rule_id, c.basis_amount_snapshot);
        else known->second = c.basis_amount_snapshot;
        out.components.push_back(std::move(c));
    }
    return out;
}

}  // namespace tav::trading
