// trading/TaxBreakdown.cpp
#include "trading/TaxBreakdown.hpp"

#include "trading/cost_money.hpp"
#include "trading/cost_record_json.hpp"

namespace tav::trading {

core::Decimal TaxBreakdown::total_tax() const {
    core::Decimal total;
    for (const auto& c : components) total += c.authoritative_amount;
    return total;
}

core::Json TaxBreakdown::to_dict() const {
    core::Json out = core::Json::object();
    out["tax_profile_id"] = tax_profile_id;
    out["tax_profile_version"] = tax_profile_version;
    core::Json list = core::Json::array();
    for (const auto& c : components) list.push_back(c.to_dict());
    out["components"] = std::move(list);
    core::Json bases = core::Json::object();
    for (const auto& [rule, basis] : taxable_bases) bases[rule] = money_text(basis);
    out["taxable_bases"] = std::move(bases);
    out["total_tax"] = money_text(total_tax());
    out["currency"] = currency;
    out["precision"] = precision;
    return out;
}

TaxBreakdown TaxBreakdown::from_dict(const core::Json& m) {
    TaxBreakdown b;
    b.tax_profile_id = cost_json::text(m, "tax_profile_id");
    b.tax_profile_version = cost_json::text(m, "tax_profile_version", "1");
    if (const core::Json* list = cost_json::entry(m, "components"); list != nullptr && list->is_array()) {
        for (const auto& item : *list) b.components.push_back(ChargeComponent::from_dict(item));
    }
    const core::Json bases = cost_json::object(m, "taxable_bases");
    for (const auto& [rule, basis] : bases.items()) b.taxable_bases.emplace_back(rule, money_from_json(basis));
    b.currency = cost_json::text(m, "currency");
    b.precision = cost_json::integer(m, "precision", 2);
    return b;
}

}  // namespace tav::trading
