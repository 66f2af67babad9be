// trading/ChargeCalculator.cpp
#include "trading/ChargeCalculator.hpp"

#include <algorithm>

#include "trading/CostModelError.hpp"
#include "trading/cost_money.hpp"

namespace tav::trading {

namespace {

bool is_close_event(ChargeTiming event) noexcept {
    return event == ChargeTiming::ON_POSITION_CLOSE || event == ChargeTiming::ON_PARTIAL_CLOSE ||
           event == ChargeTiming::ON_FULL_CLOSE;
}

[[noreturn]] void throw_unsupported_basis(ChargeBasis basis) {
    throw UnsupportedCostModelError("Charge basis " + std::string(core::enum_text(basis)) + " is unsupported.");
}

template <class Keep>
core::Decimal sum_prior(std::span<const ChargeComponent> earlier, std::span<const ChargeComponent> prior, Keep keep) {
    core::Decimal total;
    for (const auto& c : earlier) {
        if (keep(c)) total += c.authoritative_amount;
    }
    for (const auto& c : prior) {
        if (keep(c)) total += c.authoritative_amount;
    }
    return total;
}

}  // namespace

bool charge_rule_applies(const ChargeRule& rule, const ChargeCalculationContext& context) noexcept {
    const bool buy = context.side == "BUY";
    const bool sell = context.side == "SELL";
    const ChargeTiming event = context.lifecycle_event;
    if (buy && !rule.applies_to_buy) return false;
    if (sell && !rule.applies_to_sell) return false;
    if (event == ChargeTiming::ON_POSITION_OPEN && !rule.applies_to_open) return false;
    if (is_close_event(event) && !rule.applies_to_close) return false;
    if (event == ChargeTiming::ON_PARTIAL_CLOSE && !rule.applies_to_partial_close) return false;
    return rule.timing == event || rule.timing == ChargeTiming::ON_BOTH_SIDES ||
           (rule.timing == ChargeTiming::ON_BUY && buy) || (rule.timing == ChargeTiming::ON_SELL && sell);
}

ChargeComponent compute_charge_component(const ChargeRule& rule, const ChargeCalculationContext& context,
                                         std::span<const ChargeComponent> earlier,
                                         std::span<const ChargeComponent> prior) {
    if (rule.basis == ChargeBasis::EXTERNAL_RULESET || rule.basis == ChargeBasis::CUSTOM) {
        throw_unsupported_basis(rule.basis);
    }
    core::Decimal basis;
    core::Decimal raw;
    if (is_fixed_basis(rule.basis)) {
        basis = core::Decimal(1);
        raw = *rule.fixed_amount;
    } else if (is_per_unit_basis(rule.basis)) {
        basis = context.quantity.amount();
        raw = basis * *rule.per_unit_amount;
    } else {
        switch (rule.basis) {
            case ChargeBasis::PERCENTAGE_OF_TURNOVER:
                basis = context.turnover;
                break;
            case ChargeBasis::PERCENTAGE_OF_NOTIONAL:
                basis = context.notional;
                break;
            case ChargeBasis::PERCENTAGE_OF_PREMIUM:
                basis = context.premium;
                break;
            case ChargeBasis::PERCENTAGE_OF_BROKERAGE:
                basis = sum_prior(earlier, prior, [](const ChargeComponent& c) {
                    return c.category == ChargeCategory::BROKERAGE || c.category == ChargeCategory::COMMISSION;
                });
                break;
            case ChargeBasis::PERCENTAGE_OF_COMPONENTS:
                basis = sum_prior(earlier, prior, [&rule](const ChargeComponent& c) {
                    const auto named = [&rule](std::string_view key) {
                        return std::find(rule.dependencies.begin(), rule.dependencies.end(), key) !=
                               rule.dependencies.end();
                    };
                    return named(c.rule_id) || named(upper_text(core::enum_text(c.category))) ||
                           (!c.tax_group.empty() && named(upper_text(c.tax_group)));
                });
                break;
            default:
                throw_unsupported_basis(rule.basis);
        }
        raw = basis * *rule.rate;
    }

    ChargeComponent c;
    if (rule.minimum_amount && raw < *rule.minimum_amount) {
        raw = *rule.minimum_amount;
        c.minimum_applied = true;
    }
    if (rule.maximum_amount && raw > *rule.maximum_amount) {
        raw = *rule.maximum_amount;
        c.maximum_applied = true;
    }
    c.component_id = context.trade_id + ":" + std::string(core::enum_text(context.lifecycle_event)) + ":" +
                     rule.charge_rule_id;
    c.rule_id = rule.charge_rule_id;
    c.category = rule.category;
    c.description = rule.display_name;
    c.basis = rule.basis;
    c.timing = context.lifecycle_event;
    c.authoritative_amount = rule.quantize(raw);
    c.currency = rule.currency.empty() ? context.currency : rule.currency;
    c.precision = rule.precision;
    c.rate_snapshot = rule.rate;
    c.basis_amount_snapshot = basis;
    c.taxable = rule.taxable;
    c.tax_group = rule.tax_group;
    c.calculation_order = rule.calculation_order;
    return ChargeComponent::create(std::move(c));
}

ChargeBreakdown ChargeCalculator::calculate_charges(const ChargeCalculationContext& context) const {
    const ChargeProfile& profile = *context.charge_profile;
    require_matching_currencies(profile.currency.empty() ? context.currency : profile.currency, context.currency);
    ChargeBreakdown out;
    out.charge_profile_id = profile.charge_profile_id;
    out.charge_profile_version = profile.version;
    out.components.reserve(profile.rules.size());
    for (const auto& rule : profile.rules) {
        if (!charge_rule_applies(rule, context)) continue;
        out.components.push_back(compute_charge_component(rule, context, {}, out.components));
    }
    out.currency = context.currency;
    out.precision = profile.precision;
    out.calculation_metadata = core::Json::object();
    out.calculation_metadata["rounding"] = "component_first_round_half_up";
    return out;
}

}  // namespace tav::trading
