// trading/ChargeComponent.cpp
#include "trading/ChargeComponent.hpp"

#include "trading/CostModelError.hpp"
#include "trading/cost_money.hpp"
#include "trading/cost_record_json.hpp"

namespace tav::trading {

ChargeComponent ChargeComponent::create(ChargeComponent c) {
    if (c.authoritative_amount.sign() < 0) throw CostModelError("Charge components cannot be negative.");
    if (!c.metadata.is_object()) c.metadata = core::Json::object();
    return c;
}

core::Json ChargeComponent::to_dict() const {
    core::Json out = core::Json::object();
    out["component_id"] = component_id;
    out["rule_id"] = rule_id;
    out["category"] = std::string(core::enum_text(category));
    out["description"] = description;
    out["basis"] = std::string(core::enum_text(basis));
    out["timing"] = std::string(core::enum_text(timing));
    out["authoritative_amount"] = money_text(authoritative_amount);
    out["currency"] = currency;
    out["precision"] = precision;
    out["rate_snapshot"] = rate_snapshot ? core::Json(money_text(*rate_snapshot)) : core::Json(nullptr);
    out["basis_amount_snapshot"] = money_text(basis_amount_snapshot);
    out["minimum_applied"] = minimum_applied;
    out["maximum_applied"] = maximum_applied;
    out["taxable"] = taxable;
    out["tax_group"] = tax_group;
    out["calculation_order"] = calculation_order;
    out["metadata"] = metadata;
    return out;
}

ChargeComponent ChargeComponent::from_dict(const core::Json& m) {
    ChargeComponent c;
    c.component_id = cost_json::text(m, "component_id");
    c.rule_id = cost_json::text(m, "rule_id");
    c.category = cost_json::enumeration<ChargeCategory>(m, "category", "other");
    c.description = cost_json::text(m, "description");
    c.basis = cost_json::enumeration<ChargeBasis>(m, "basis", "fixed");
    c.timing = cost_json::enumeration<ChargeTiming>(m, "timing", "manual");
    c.authoritative_amount = cost_json::money_value(m, "authoritative_amount");
    c.currency = cost_json::text(m, "currency");
    c.precision = cost_json::integer(m, "precision", 2);
    c.rate_snapshot = cost_json::optional_money(m, "rate_snapshot");
    c.basis_amount_snapshot = cost_json::money_value(m, "basis_amount_snapshot");
    c.minimum_applied = cost_json::flag(m, "minimum_applied", false);
    c.maximum_applied = cost_json::flag(m, "maximum_applied", false);
    c.taxable = cost_json::flag(m, "taxable", false);
    c.tax_group = cost_json::text(m, "tax_group");
    c.calculation_order = cost_json::integer(m, "calculation_order", 0);
    c.metadata = cost_json::object(m, "metadata");
    return create(std::move(c));
}

bool operator==(const ChargeComponent& a, const ChargeComponent& b) {
    return a.component_id == b.component_id && a.rule_id == b.rule_id && a.category == b.category &&
           a.description == b.description && a.basis == b.basis && a.timing == b.timing &&
           a.authoritative_amount == b.authoritative_amount && a.currency == b.currency &&
           a.precision == b.precision && a.rate_snapshot == b.rate_snapshot &&
           a.basis_amount_snapshot == b.basis_amount_snapshot && a.minimum_applied == b.minimum_applied &&
           a.maximum_applied == b.maximum_applied && a.taxable == b.taxable && a.tax_group == b.tax_group &&
           a.calculation_order == b.calculation_order;
}

}  // namespace tav::trading
