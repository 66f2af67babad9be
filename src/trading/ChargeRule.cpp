// trading/ChargeRule.cpp
#include "trading/ChargeRule.hpp"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "trading/CostModelError.hpp"
#include "trading/cost_money.hpp"

namespace tav::trading {

namespace {

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

core::Json optional_money_json(const std::optional<core::Decimal>& value) {
    return value ? core::Json(money_text(*value)) : core::Json(nullptr);
}

}  // namespace

bool is_fixed_basis(ChargeBasis basis) noexcept {
    return basis == ChargeBasis::FIXED || basis == ChargeBasis::PER_ORDER || basis == ChargeBasis::PER_FILL;
}

bool is_per_unit_basis(ChargeBasis basis) noexcept {
    return basis == ChargeBasis::PER_UNIT || basis == ChargeBasis::PER_SHARE || basis == ChargeBasis::PER_CONTRACT ||
           basis == ChargeBasis::PER_LOT;
}

bool is_percentage_basis(ChargeBasis basis) noexcept {
    switch (basis) {
        case ChargeBasis::PERCENTAGE_OF_TURNOVER:
        case ChargeBasis::PERCENTAGE_OF_NOTIONAL:
        case ChargeBasis::PERCENTAGE_OF_PREMIUM:
        case ChargeBasis::PERCENTAGE_OF_BROKERAGE:
        case ChargeBasis::PERCENTAGE_OF_COMPONENTS:
            return true;
        default:
            return false;
    }
}

ChargeRule ChargeRule::create(ChargeRule r) {
    r.charge_rule_id = upper_text(trimmed(r.charge_rule_id));
    if (r.charge_rule_id.empty()) throw InvalidChargeRuleError("Charge rule ID is required.");
    if (r.version.empty()) r.version = "1.0";
    if (r.display_name.empty()) r.display_name = r.charge_rule_id;
    r.currency = upper_text(r.currency);
    if (r.precision < 0) throw InvalidChargeRuleError("Precision cannot be negative.");
    if (r.rounding_mode != "ROUND_HALF_UP") throw InvalidChargeRuleError("Only ROUND_HALF_UP is supported.");

    const std::pair<const char*, const std::optional<core::Decimal>*> amounts[] = {
        {"rate", &r.rate},
        {"fixed_amount", &r.fixed_amount},
        {"per_unit_amount", &r.per_unit_amount},
        {"minimum_amount", &r.minimum_amount},
        {"maximum_amount", &r.maximum_amount},
    };
    for (const auto& [name, value] : amounts) {
        if (*value && value->value().sign() < 0) {
            throw InvalidChargeRuleError(std::string(name) + " cannot be negative.");
        }
    }
    if (r.rate && *r.rate > core::Decimal(1)) {
        throw InvalidChargeRuleError("Percentage rates use decimal fractions and cannot exceed 1.");
    }
    if (r.minimum_amount && r.maximum_amount && *r.minimum_amount > *r.maximum_amount) {
        throw InvalidChargeRuleError("Minimum cannot exceed maximum.");
    }
    if (is_fixed_basis(r.basis) && !r.fixed_amount) throw InvalidChargeRuleError("Fixed bases require fixed_amount.");
    if (is_per_unit_basis(r.basis) && !r.per_unit_amount) {
        throw InvalidChargeRuleError("Per-unit bases require per_unit_amount.");
    }
    if (is_percentage_basis(r.basis) && !r.rate) throw InvalidChargeRuleError("Percentage bases require rate.");

    for (auto& dependency : r.dependencies) dependency = upper_text(dependency);
    if (!r.metadata.is_object()) r.metadata = core::Json::object();
    return r;
}

core::Decimal ChargeRule::quantize(const core::Decimal& value) const { return round_half_up(value, precision); }

core::Json ChargeRule::to_dict() const {
    core::Json out = core::Json::object();
    out["charge_rule_id"] = charge_rule_id;
    out["version"] = version;
    out["display_name"] = display_name;
    out["category"] = std::string(core::enum_text(category));
    out["basis"] = std::string(core::enum_text(basis));
    out["timing"] = std::string(core::enum_text(timing));
    out["rate"] = optional_money_json(rate);
    out["fixed_amount"] = optional_money_json(fixed_amount);
    out["per_unit_amount"] = optional_money_json(per_unit_amount);
    out["minimum_amount"] = optional_money_json(minimum_amount);
    out["maximum_amount"] = optional_money_json(maximum_amount);
    out["currency"] = currency;
    out["precision"] = precision;
    out["taxable"] = taxable;
    out["tax_group"] = tax_group;
    out["calculation_order"] = calculation_order;
    out["dependencies"] = dependencies;
    out["source"] = source;
    out["experimental"] = experimental;
    out["metadata"] = metadata;
    return out;
}

bool operator==(const ChargeRule& a, const ChargeRule& b) {
    return a.charge_rule_id == b.charge_rule_id && a.version == b.version && a.display_name == b.display_name &&
           a.category == b.category && a.basis == b.basis && a.timing == b.timing && a.rate == b.rate &&
           a.fixed_amount == b.fixed_amount && a.per_unit_amount == b.per_unit_amount &&
           a.minimum_amount == b.minimum_amount && a.maximum_amount == b.maximum_amount &&
           a.currency == b.currency && a.precision == b.precision && a.rounding_mode == b.rounding_mode &&
           a.applies_to_buy == b.applies_to_buy && a.applies_to_sell == b.applies_to_sell &&
           a.applies_to_open == b.applies_to_open && a.applies_to_close == b.applies_to_close &&
           a.applies_to_intraday == b.applies_to_intraday && a.applies_to_delivery == b.applies_to_delivery &&
           a.applies_to_partial_close == b.applies_to_partial_close && a.taxable == b.taxable &&
           a.tax_group == b.tax_group && a.calculation_order == b.calculation_order &&
           a.dependencies == b.dependencies && a.source == b.source && a.experimental == b.experimental;
}

void sort_charge_rules(std::vector<ChargeRule>& rules) {
    for (auto& rule : rules) rule = ChargeRule::create(std::move(rule));
    std::stable_sort(rules.begin(), rules.end(), [](const ChargeRule& a, const ChargeRule& b) {
        if (a.calculation_order != b.calculation_order) return a.calculation_order < b.calculation_order;
        return a.charge_rule_id < b.charge_rule_id;
    });
}

void validate_charge_dependencies(const std::vector<ChargeRule>& rules) {
    std::unordered_map<std::string, std::vector<std::string>> edges;
    for (const auto& rule : rules) edges[rule.charge_rule_id];
    for (const auto& rule : rules) {
        auto& out = edges[rule.charge_rule_id];
        for (const auto& dependency : rule.dependencies) {
            if (edges.contains(dependency)) out.push_back(dependency);
        }
    }
    std::unordered_set<std::string> on_path;
    std::unordered_set<std::string> finished;
    const std::function<void(const std::string&)> visit = [&](const std::string& id) {
        if (finished.contains(id)) return;
        if (!on_path.insert(id).second) throw InvalidChargeRuleError("Circular charge dependency.");
        for (const auto& next : edges[id]) visit(next);
        on_path.erase(id);
        finished.insert(id);
    };
    for (const auto& rule : rules) visit(rule.charge_rule_id);
}

}  // namespace tav::trading
