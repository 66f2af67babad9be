// trading/TradeCostApplicationService.cpp
#include "trading/TradeCostApplicationService.hpp"

#include <memory>
#include <utility>

#include "trading/TradeCostAllocation.hpp"
#include "trading/cost_money.hpp"
#include "trading/trade_cost_reconciliation.hpp"

namespace tav::trading {

namespace {

struct Plan {
    TradeCostAllocation ledger;
    CostApplicationResult result;
};

// Everything a booking decides, computed without writing anything.
Plan plan_booking(const AccountManager& account, const Trade& trade, std::string_view event_id,
                  const CostResults& r) {
    Plan plan;
    TradeCostAllocation& ledger = plan.ledger;
    const core::SharedValue<TradeCostAllocation> current = trade_cost_ledger(trade);
    if (current) {
        ledger = *current;
    } else {
        ledger.trade_id = trade.trade_id;
    }
    // The profile ids of the first booking of each kind stay for good.
    if (r.charges != nullptr && ledger.charge_profile_id.empty()) {
        ledger.charge_profile_id = r.charges->charge_profile_id;
        ledger.charge_profile_version = r.charges->charge_profile_version;
        if (ledger.currency.empty()) ledger.currency = r.charges->currency;
    }
    if (r.taxes != nullptr && ledger.tax_profile_id.empty()) {
        ledger.tax_profile_id = r.taxes->tax_profile_id;
        ledger.tax_profile_version = r.taxes->tax_profile_version;
        if (ledger.currency.empty()) ledger.currency = r.taxes->currency;
    }
    if (r.accrual != nullptr && ledger.financing_profile_id.empty()) {
        ledger.financing_profile_id = r.accrual->financing_profile_id;
        ledger.financing_profile_version = r.accrual->financing_profile_version;
        if (ledger.currency.empty()) ledger.currency = r.accrual->currency;
    }

    CostApplicationResult& result = plan.result;
    result.event_id = std::string(event_id);
    if (current && current->has_applied(event_id)) {
        result.currency = current->currency;
        result.reason = "duplicate_event";
        return plan;
    }

    std::string booked = ledger.currency;
    if (r.charges != nullptr) booked = r.charges->currency;
    else if (r.taxes != nullptr) booked = r.taxes->currency;
    else if (r.accrual != nullptr) booked = r.accrual->currency;
    const std::string account_currency =
        account.account_currency() ? upper_text(*account.account_currency()) : booked;
    require_matching_currencies(booked, account_currency);

    core::Decimal amount;
    if (r.charges != nullptr) amount += r.charges->grand_total();
    if (r.taxes != nullptr) amount += r.taxes->total_tax();
    if (r.accrual != nullptr) amount += r.accrual->amount;
    result.applied = true;
    result.amount = amount;
    result.currency = booked;
    return plan;
}

}  // namespace

CostApplicationResult TradeCostApplicationService::preview(const AccountManager& account, const Trade& trade,
                                                           std::string_view event_id,
                                                           const CostResults& results) const {
    return plan_booking(account, trade, event_id, results).result;
}

CostApplicationResult TradeCostApplicationService::apply(AccountManager& account, Trade& trade,
                                                         std::string_view event_id, const CostResults& results) const {
    Plan plan = plan_booking(account, trade, event_id, results);
    if (!plan.result.applied) return plan.result;

    auto ledger = core::SharedValue<TradeCostAllocation>::make(
        plan.ledger.add(event_id, results.charges, results.taxes, results.accrual));
    const core::Decimal charges = ledger->total_charges();
    const core::Decimal taxes = ledger->total_taxes();
    const core::Decimal financing = ledger->total_financing();
    std::string charges_text = money_text(charges);
    std::string taxes_text = money_text(taxes);
    std::string financing_text = money_text(financing);
    std::string cost_text = money_text(charges + taxes + financing);

    // Nothing below can fail: the account and the position change together.
    account.apply_trade_cost(plan.result.amount.to_double());
    trade.charge_profile_id = ledger->charge_profile_id;
    trade.charge_profile_version = ledger->charge_profile_version;
    trade.tax_profile_id = ledger->tax_profile_id;
    trade.tax_profile_version = ledger->tax_profile_version;
    trade.financing_profile_id = ledger->financing_profile_id;
    trade.financing_profile_version = ledger->financing_profile_version;
    trade.total_charges_exact = std::move(charges_text);
    trade.total_taxes_exact = std::move(taxes_text);
    trade.total_financing_exact = std::move(financing_text);
    trade.total_cost_exact = std::move(cost_text);
    trade.cost_allocation = std::move(ledger);
    trade.legacy_cost_currency.clear();  // the ledger now stands on its own
    return plan.result;
}

}  // namespace tav::trading
