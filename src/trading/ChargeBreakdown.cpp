// trading/ChargeBreakdown.cpp
#include "trading/ChargeBreakdown.hpp"

#include "trading/cost_money.hpp"
#include "trading/cost_record_json.hpp"

namespace tav::trading {

namespace {

template <class Keep>
core::Decimal sum_of(const std::vector<ChargeComponent>& components, Keep keep) {
    core::Decimal total;
    for (const auto& c : components) {
        if (keep(c.category)) total += c.authoritative_amount;
    }
    return total;
}

}  // namespace

core::Decimal ChargeBreakdown::grand_total() const {
    return sum_of(components, [](ChargeCategory) { return true; });
}

core::Decimal ChargeBreakdown::commission_total() const {
    return sum_of(components, [](ChargeCategory c) { return c == ChargeCategory::COMMISSION; });
}

core::Decimal ChargeBreakdown::brokerage_total() const {
    return sum_of(components, [](ChargeCategory c) { return c == ChargeCategory::BROKERAGE; });
}

core::Decimal ChargeBreakdown::pre_tax_total() const {
    return sum_of(components, [](ChargeCategory c) {
        return c != ChargeCategory::GST && c != ChargeCategory::STT && c != ChargeCategory::CTT &&
               c != ChargeCategory::STAMP_DUTY;
    });
}

core::Json ChargeBreakdown::to_dict() const {
    core::Json out = core::Json::object();
    out["charge_profile_id"] = charge_profile_id;
    out["charge_profile_version"] = charge_profile_version;
    core::Json list = core::Json::array();
    for (const auto& c : components) list.push_back(c.to_dict());
    out["components"] = std::move(list);
    out["grand_total"] = money_text(grand_total());
    out["commission_total"] = money_text(commission_total());
    out["brokerage_total"] = money_text(brokerage_total());
    out["pre_tax_total"] = money_text(pre_tax_total());
    out["currency"] = currency;
    out["precision"] = precision;
    out["calculation_metadata"] = calculation_metadata;
    return out;
}

ChargeBreakdown ChargeBreakdown::from_dict(const core::Json& m) {
    ChargeBreakdown b;
    b.charge_profile_id = cost_json::text(m, "charge_profile_id");
    b.charge_profile_version = cost_json::text(m, "charge_profile_version", "1");
    if (const core::Json* list = cost_json::entry(m, "components"); list != nullptr && list->is_array()) {
        b.components.reserve(list->size());
        for (const auto& item : *list) b.components.push_back(ChargeComponent::from_dict(item));
    }
    b.currency = cost_json::text(m, "currency");
    b.precision = cost_json::integer(m, "precision", 2);
    b.calculation_metadata = cost_json::object(m, "calculation_metadata");
    return b;
}

bool operator==(const ChargeBreakdown& a, const ChargeBreakdown& b) {
    return a.charge_profile_id == b.charge_profile_id && a.charge_profile_version == b.charge_profile_version &&
           a.components == b.components && a.currency == b.currency && a.precision == b.precision;
}

}  // namespace tav::trading
