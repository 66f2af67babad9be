// trading/trade_cost_reconciliation.cpp
#include "trading/trade_cost_reconciliation.hpp"

#include <array>
#include <optional>
#include <tuple>
#include <utility>

#include "trading/cost_money.hpp"

namespace tav::trading {

namespace {

// A commission of a record saved without a ledger, as its migrated ledger
// books it: as money, and none where it is zero (most records).
std::optional<core::Decimal> legacy_commission_amount(double value) {
    if (value == 0.0) return std::nullopt;
    const core::Decimal amount = money(value);
    if (amount.is_zero()) return std::nullopt;
    return amount;
}

core::Decimal legacy_swap_amount(const Trade& trade) {
    return trade.total_swap == 0.0 ? core::Decimal() : money(trade.total_swap);
}

void add_ledger_totals(TradeCostReconciliationResult& out, const TradeCostAllocation& ledger) {
    out.total_charges += ledger.total_charges();
    for (const ChargeBreakdown& breakdown : ledger.charge_breakdowns) {
        out.total_commission += breakdown.commission_total() + breakdown.brokerage_total();
    }
    out.total_taxes += ledger.total_taxes();
    out.total_financing += ledger.total_financing();
}

// What `add_ledger_totals` adds for the ledger `migrate_legacy_trade_costs` would
// make of `trade`: its commissions are its one breakdown, all commission.
void add_legacy_totals(TradeCostReconciliationResult& out, const Trade& trade) {
    core::Decimal charges;
    for (const double value : {trade.entry_commission, trade.exit_commission}) {
        if (const std::optional<core::Decimal> amount = legacy_commission_amount(value)) charges += *amount;
    }
    out.total_charges += charges;
    out.total_commission += charges;
    out.total_financing += legacy_swap_amount(trade);
}

void finish_reconciliation(TradeCostReconciliationResult& out, const core::Json* persisted) {
    out.total_cost = out.total_charges + out.total_taxes + out.total_financing;
    if (persisted != nullptr && persisted->is_object()) {
        const std::array<std::pair<const char*, const core::Decimal*>, 4> keys{{
            {"account_total_charges", &out.total_charges},
            {"account_total_taxes", &out.total_taxes},
            {"account_total_financing", &out.total_financing},
            {"account_total_trading_cost", &out.total_cost},
        }};
        for (const auto& [key, computed] : keys) {
            const auto it = persisted->find(key);
            if (it == persisted->end()) continue;
            if (money_from_json(*it) != *computed) out.discrepancies.emplace_back(key);
        }
    }
    out.matches_persisted = out.discrepancies.empty();
}

}  // namespace

TradeCostReconciliationResult reconcile_trade_costs(
    std::span<const core::SharedValue<TradeCostAllocation>> allocations, const core::Json* persisted) {
    TradeCostReconciliationResult out;
    for (const auto& ledger : allocations) {
        if (ledger) add_ledger_totals(out, *ledger);
    }
    finish_reconciliation(out, persisted);
    return out;
}

TradeCostReconciliationResult reconcile_position_costs(std::span<const std::shared_ptr<Trade>> trades,
                                                       const core::Json* persisted) {
    TradeCostReconciliationResult out;
    for (const auto& trade : trades) {
        if (!trade) continue;
        if (trade->cost_allocation) {
            add_ledger_totals(out, *trade->cost_allocation);
        } else if (!trade->legacy_cost_currency.empty()) {
            add_legacy_totals(out, *trade);
        }
    }
    finish_reconciliation(out, persisted);
    return out;
}

core::SharedValue<TradeCostAllocation> trade_cost_ledger(const Trade& trade) {
    if (trade.cost_allocation) return trade.cost_allocation;
    if (trade.legacy_cost_currency.empty()) return {};
    return core::SharedValue<TradeCostAllocation>::make(migrate_legacy_trade_costs(trade, trade.legacy_cost_currency));
}

namespace {

std::string title_words(std::string_view rule_id) {
    std::string out;
    bool start = true;
    for (char c : rule_id) {
        if (c == '_') {
            out += ' ';
            start = true;
            continue;
        }
        if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!start && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        out += c;
        start = false;
    }
    return out;
}

}  // namespace

TradeCostAllocation migrate_legacy_trade_costs(const Trade& trade, std::string_view currency) {
    // The same provenance for every migrated ledger: copied, not built anew
    // (nor made empty first).
    static const core::Json provenance = [] {
        core::Json out = core::Json::object();
        out["source"] = "legacy_trade_scalars";
        out["already_applied"] = true;
        return out;
    }();
    TradeCostAllocation ledger{.trade_id = trade.trade_id,
                               .charge_profile_id = "FOREX_STANDARD_CHARGES",
                               .charge_profile_version = "1.0",
                               .tax_profile_id = "FOREX_STANDARD_TAXES",
                               .tax_profile_version = "1.0",
                               .financing_profile_id = "FOREX_STANDARD_FINANCING",
                               .financing_profile_version = "1.0",
                               .charge_breakdowns = {},
                               .tax_breakdowns = {},
                               .financing_accruals = {},
                               .applied_event_ids = {},
                               .currency = std::string(currency),
                               .migration_metadata = provenance};

    ChargeBreakdown breakdown;
    const std::array<std::tuple<const char*, ChargeTiming, double>, 2> commissions{{
        {"LEGACY_ENTRY_COMMISSION", ChargeTiming::ON_POSITION_OPEN, trade.entry_commission},
        {"LEGACY_EXIT_COMMISSION", ChargeTiming::ON_POSITION_CLOSE, trade.exit_commission},
    }};
    for (const auto& [rule_id, timing, value] : commissions) {
        const std::optional<core::Decimal> commission = legacy_commission_amount(value);
        if (!commission) continue;
        const core::Decimal& amount = *commission;
        ChargeComponent c;
        c.component_id = trade.trade_id + ":" + rule_id;
        c.rule_id = rule_id;
        c.category = ChargeCategory::COMMISSION;
        c.description = title_words(rule_id);
        c.basis = ChargeBasis::FIXED;
        c.timing = timing;
        c.authoritative_amount = amount;
        c.currency = std::string(currency);
        c.precision = 2;
        c.basis_amount_snapshot = core::Decimal(1);
        breakdown.components.push_back(ChargeComponent::create(std::move(c)));
    }
    if (!breakdown.components.empty()) {
        breakdown.charge_profile_id = "FOREX_STANDARD_CHARGES";
        breakdown.charge_profile_version = "1.0";
        breakdown.currency = std::string(currency);
        breakdown.precision = 2;
        breakdown.calculation_metadata = core::Json::object();
        breakdown.calculation_metadata["migration"] = "legacy_commission_scalars";
        ledger.charge_breakdowns.push_back(std::move(breakdown));
        ledger.applied_event_ids.insert(trade.trade_id + ":legacy:commission");
    }

    const core::Decimal swap = legacy_swap_amount(trade);
    if (!swap.is_zero()) {
        FinancingAccrual a;
        a.financing_profile_id = "FOREX_STANDARD_FINANCING";
        a.financing_profile_version = "1.0";
        a.trade_id = trade.trade_id;
        a.accrual_period_start = "legacy";
        a.accrual_period_end = "legacy";
        a.side = trade.direction;
        a.basis_amount = instruments::PositionQuantity(trade.initial_volume).amount();
        a.rate_snapshot = money(trade.swap_rate);
        a.day_multiplier = trade.swap_days != 0 ? trade.swap_days : 1;
        a.amount = swap;
        a.currency = std::string(currency);
        a.precision = 2;
        a.model_type = FinancingModelType::FIXED_PER_LOT_PER_DAY;
        ledger.financing_accruals.push_back(std::move(a));
        ledger.applied_event_ids.insert(trade.trade_id + ":legacy:financing");
    }
    return ledger;
}

}  // namespace tav::trading
