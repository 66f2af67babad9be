// trading/TradeCostAllocation.cpp
#include "trading/TradeCostAllocation.hpp"

#include "trading/cost_money.hpp"
#include "trading/cost_record_json.hpp"

namespace tav::trading {

core::Decimal TradeCostAllocation::total_charges() const {
    core::Decimal total;
    for (const auto& b : charge_breakdowns) total += b.grand_total();
    return total;
}

core::Decimal TradeCostAllocation::total_taxes() const {
    core::Decimal total;
    for (const auto& b : tax_breakdowns) total += b.total_tax();
    return total;
}

core::Decimal TradeCostAllocation::total_financing() const {
    core::Decimal total;
    for (const auto& a : financing_accruals) total += a.amount;
    return total;
}

core::Decimal TradeCostAllocation::total_cost() const { return total_charges() + total_taxes() + total_financing(); }

TradeCostAllocation TradeCostAllocation::add(std::string_view event_id, const ChargeBreakdown* charges,
                                             const TaxBreakdown* taxes, const FinancingAccrual* accrual) const {
    TradeCostAllocation next = *this;
    if (!next.applied_event_ids.emplace(event_id).second) return next;
    if (charges != nullptr) next.charge_breakdowns.push_back(*charges);
    if (taxes != nullptr) next.tax_breakdowns.push_back(*taxes);
    if (accrual != nullptr) next.financing_accruals.push_back(*accrual);
    return next;
}

core::Json TradeCostAllocation::to_dict() const {
    core::Json out = core::Json::object();
    out["trade_id"] = trade_id;
    out["charge_profile_id"] = charge_profile_id;
    out["charge_profile_version"] = charge_profile_version;
    out["tax_profile_id"] = tax_profile_id;
    out["tax_profile_version"] = tax_profile_version;
    out["financing_profile_id"] = financing_profile_id;
    out["financing_profile_version"] = financing_profile_version;
    core::Json charges = core::Json::array();
    for (const auto& b : charge_breakdowns) charges.push_back(b.to_dict());
    out["charge_breakdowns"] = std::move(charges);
    core::Json taxes = core::Json::array();
    for (const auto& b : tax_breakdowns) taxes.push_back(b.to_dict());
    out["tax_breakdowns"] = std::move(taxes);
    core::Json accruals = core::Json::array();
    for (const auto& a : financing_accruals) accruals.push_back(a.to_dict());
    out["financing_accruals"] = std::move(accruals);
    core::Json ids = core::Json::array();
    for (const auto& id : applied_event_ids) ids.push_back(id);
    out["applied_event_ids"] = std::move(ids);
    const core::Decimal c = total_charges();
    const core::Decimal t = total_taxes();
    const core::Decimal f = total_financing();
    out["total_charges"] = money_text(c);
    out["total_taxes"] = money_text(t);
    out["total_financing"] = money_text(f);
    out["total_cost"] = money_text(c + t + f);
    out["currency"] = currency;
    out["migration_metadata"] = migration_metadata;
    return out;
}

TradeCostAllocation TradeCostAllocation::from_dict(const core::Json& m) {
    TradeCostAllocation a;
    a.trade_id = cost_json::text(m, "trade_id");
    a.charge_profile_id = cost_json::text(m, "charge_profile_id");
    a.charge_profile_version = cost_json::text(m, "charge_profile_version");
    a.tax_profile_id = cost_json::text(m, "tax_profile_id");
    a.tax_profile_version = cost_json::text(m, "tax_profile_version");
    a.financing_profile_id = cost_json::text(m, "financing_profile_id");
    a.financing_profile_version = cost_json::text(m, "financing_profile_version");
    const auto list = [&m](std::string_view key) -> const core::Json* {
        const core::Json* value = cost_json::entry(m, key);
        return value != nullptr && value->is_array() ? value : nullptr;
    };
    if (const auto* items = list("charge_breakdowns")) {
        for (const auto& item : *items) a.charge_breakdowns.push_back(ChargeBreakdown::from_dict(item));
    }
    if (const auto* items = list("tax_breakdowns")) {
        for (const auto& item : *items) a.tax_breakdowns.push_back(TaxBreakdown::from_dict(item));
    }
    if (const auto* items = list("financing_accruals")) {
        for (const auto& item : *items) a.financing_accruals.push_back(FinancingAccrual::from_dict(item));
    }
    if (const auto* items = list("applied_event_ids")) {
        for (const auto& item : *items) {
            a.applied_event_ids.insert(item.is_string() ? item.get<std::string>() : core::dump_json(item));
        }
    }
    a.currency = cost_json::text(m, "currency");
    a.migration_metadata = cost_json::object(m, "migration_metadata");
    return a;
}

bool operator==(const TradeCostAllocation& a, const TradeCostAllocation& b) {
    return a.trade_id == b.trade_id && a.charge_profile_id == b.charge_profile_id &&
           a.charge_profile_version == b.charge_profile_version && a.tax_profile_id == b.tax_profile_id &&
           a.tax_profile_version == b.tax_profile_version && a.financing_profile_id == b.financing_profile_id &&
           a.financing_profile_version == b.financing_profile_version && a.charge_breakdowns == b.charge_breakdowns &&
           a.tax_breakdowns == b.tax_breakdowns && a.financing_accruals == b.financing_accruals &&
           a.applied_event_ids == b.applied_event_ids && a.currency == b.currency;
}

}  // namespace tav::trading
