// trading/default_cost_profiles.cpp
#include "trading/default_cost_profiles.hpp"

#include <set>
#include <vector>

namespace tav::trading {

namespace {

std::vector<std::string> distinct_ids(const ProductProfileTable& table) {
    std::set<std::string> ids;
    for (const auto& [product, profile] : table) ids.emplace(profile);
    return {ids.begin(), ids.end()};
}

std::string spaced(std::string text) {
    for (char& c : text) {
        if (c == '_') c = ' ';
    }
    return text;
}

}  // namespace

std::optional<std::string_view> product_default(const ProductProfileTable& table,
                                                std::string_view product_id) noexcept {
    for (const auto& [product, profile] : table) {
        if (product == product_id) return profile;
    }
    return std::nullopt;
}

ChargeProfileRegistry default_charge_profile_registry() {
    ChargeProfileRegistry registry;
    for (const auto& id : distinct_ids(PRODUCT_CHARGE_DEFAULTS)) {
        ChargeProfile p;
        p.charge_profile_id = id;
        p.version = "1.0";
        p.display_name = spaced(id);
        p.source = "metadata_only";
        p.experimental = id != "FOREX_STANDARD_CHARGES" && id != "FOREX_ECN_CHARGES";
        registry.register_profile(ChargeProfile::create(std::move(p)));
    }
    return registry;
}

TaxProfileRegistry default_tax_profile_registry() {
    TaxProfileRegistry registry;
    for (const auto& id : distinct_ids(PRODUCT_TAX_DEFAULTS)) {
        TaxProfile p;
        p.tax_profile_id = id;
        p.version = "1.0";
        p.display_name = spaced(id);
        p.source = "metadata_only";
        p.experimental = true;
        registry.register_profile(TaxProfile::create(std::move(p)));
    }
    return registry;
}

FinancingProfileRegistry default_financing_profile_registry() {
    FinancingProfileRegistry registry;
    for (const auto& id : distinct_ids(PRODUCT_FINANCING_DEFAULTS)) {
        const bool none = id.find("NO_FINANCING") != std::string::npos || id.find("SPOT_NO") != std::string::npos;
        FinancingProfile p;
        p.financing_profile_id = id;
        p.version = "1.0";
        p.display_name = spaced(id);
        p.model_type = none ? FinancingModelType::NONE : FinancingModelType::EXTERNAL_RULESET;
        p.source = "metadata_only";
        p.experimental = !none;
        registry.register_profile(FinancingProfile::create(std::move(p)));
    }
    return registry;
}

ChargeProfile legacy_commission_profile(bool enabled, std::string_view commission_type, const MoneyInput& amount,
                                        std::string_view currency) {
    ChargeProfile p;
    p.charge_profile_id = std::string(LEGACY_COMMISSION_PROFILE_ID);
    p.version = "1.0";
    p.display_name = "Legacy Forex Commission";
    p.currency = std::string(currency);
    p.precision = 2;
    p.source = "built_in";

    std::optional<core::Decimal> value;
    if (enabled) value = money(amount);
    if (!value || value->sign() <= 0) return ChargeProfile::create(std::move(p));

    const std::string_view type = commission_type == "Per Trade" ? std::string_view("Fixed Per Trade") : commission_type;
    ChargeRule rule;
    rule.charge_rule_id = "LEGACY_COMMISSION";
    rule.version = "1.0";
    rule.display_name = "Commission";
    rule.category = ChargeCategory::COMMISSION;
    rule.timing = ChargeTiming::ON_BOTH_SIDES;
    rule.currency = std::string(currency);
    if (type == "Per Lot") {
        rule.basis = ChargeBasis::PER_LOT;
        rule.per_unit_amount = *value;
    } else if (type == "Fixed Per Trade") {
        rule.basis = ChargeBasis::FIXED;
        rule.fixed_amount = *value;
    } else if (type == "Percentage") {
        rule.basis = ChargeBasis::PERCENTAGE_OF_NOTIONAL;
        rule.rate = *value / core::Decimal(100);
    } else {
        return ChargeProfile::create(std::move(p));
    }
    p.rules.push_back(ChargeRule::create(std::move(rule)));
    p.source = "legacy_configuration";
    return ChargeProfile::create(std::move(p));
}

FinancingProfile legacy_financing_profile(bool enabled, const MoneyInput& long_rate, const MoneyInput& short_rate,
                                          std::string_view currency, std::optional<int> triple_day,
                                          int triple_multiplier) {
    FinancingProfile p;
    p.financing_profile_id = std::string(LEGACY_FINANCING_PROFILE_ID);
    p.version = "1.0";
    p.display_name = "Legacy Forex Financing";
    p.model_type = FinancingModelType::FIXED_PER_LOT_PER_DAY;
    p.long_rate = enabled ? money(long_rate) : core::Decimal(0);
    p.short_rate = enabled ? money(short_rate) : core::Decimal(0);
    p.rate_basis = "legacy_per_lot";
    p.triple_accrual_weekday = triple_day;
    p.triple_accrual_multiplier = triple_multiplier;
    p.currency = std::string(currency);
    p.source = "legacy_configuration";
    return FinancingProfile::create(std::move(p));
}

}  // namespace tav::trading
