// Cost side figures: one charge calculation of the set-up commission, one
// rollover booking on a position, and reconciling the ledgers of 10,000
// positions restored from their stored form.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "trading/ChargeCalculator.hpp"
#include "trading/CommissionEngine.hpp"
#include "trading/SwapEngine.hpp"
#include "trading/TradeCostAllocation.hpp"
#include "trading/default_cost_profiles.hpp"
#include "trading/trade_cost_reconciliation.hpp"

namespace {

using namespace tav;
using namespace std::chrono;

const core::UtcTime MONDAY = sys_days{2026y / 1 / 5} + 15h;

trading::ChargeCalculationContext commission_context() {
    trading::ChargeCalculationContext c;
    c.quantity = instruments::PositionQuantity("1.5");
    c.side = "BUY";
    c.lifecycle_event = trading::ChargeTiming::ON_POSITION_OPEN;
    c.price = core::Decimal("1.10000");
    c.notional = core::Decimal("165000.00000");
    c.turnover = c.notional;
    c.currency = "USD";
    c.charge_profile = std::make_shared<const trading::ChargeProfile>(
        trading::legacy_commission_profile(true, "Per Lot", 7.0, "USD"));
    c.trade_id = "0123456789abcdef0123456789abcdef";
    return trading::ChargeCalculationContext::make(std::move(c));
}

void BM_CalculateCharges(benchmark::State& state) {
    const trading::ChargeCalculator calculator;
    const auto context = commission_context();
    for (auto _ : state) benchmark::DoNotOptimize(calculator.calculate_charges(context));
}
BENCHMARK(BM_CalculateCharges)->Unit(benchmark::kMicrosecond);

// The engine's whole road: the set-up profile rebuilt, the notional, the breakdown.
void BM_CommissionBreakdown(benchmark::State& state) {
    const trading::CommissionEngine engine({true, "Per Lot", 7.0});
    trading::Trade fields;
    fields.direction = "BUY";
    fields.entry_price = 1.1;
    fields.lot_size = 1.5;
    fields.cost_currency = "USD";
    const trading::Trade trade = trading::Trade::from_fields(fields);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            engine.breakdown_for_volume(trade, 1.1, 1.5, trading::ChargeTiming::ON_POSITION_OPEN));
    }
}
BENCHMARK(BM_CommissionBreakdown)->Unit(benchmark::kMicrosecond);

// A week of rollovers (seven bookings) on a fresh position per iteration.
void BM_RolloverBooking(benchmark::State& state) {
    const trading::SwapEngine engine({true, -2.5, 1.25});
    trading::AccountManager account;
    account.set_account_currency("USD");
    trading::Trade fields;
    fields.direction = "BUY";
    fields.entry_time = MONDAY;
    fields.entry_price = 1.1;
    fields.lot_size = 1.5;
    fields.cost_currency = "USD";
    const trading::Trade prototype = trading::Trade::from_fields(fields);
    const core::UtcTime week_later = MONDAY + days{7};
    for (auto _ : state) {
        auto trade = std::make_shared<trading::Trade>(prototype);
        benchmark::DoNotOptimize(engine.apply_due_swaps(trade, week_later, &account));
    }
    state.SetItemsProcessed(state.iterations() * 7);
}
BENCHMARK(BM_RolloverBooking)->Unit(benchmark::kMicrosecond);

// Ledgers as a restored simulation has them: an opening and a closing
// commission and five nights of swap each, read back from their stored form.
std::vector<core::SharedValue<trading::TradeCostAllocation>> restored_ledgers(std::size_t count) {
    const trading::CommissionEngine commission({true, "Per Lot", 7.0});
    const trading::SwapEngine swaps({true, -2.5, 1.25});
    trading::AccountManager account;
    account.set_account_currency("USD");
    std::vector<core::SharedValue<trading::TradeCostAllocation>> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        trading::Trade fields;
        fields.direction = i % 2 ? "SELL" : "BUY";
        fields.entry_time = MONDAY;
        fields.entry_price = 1.1;
        fields.lot_size = 0.01 * static_cast<double>(1 + i % 100);
        fields.cost_currency = "USD";
        auto trade = std::make_shared<trading::Trade>(trading::Trade::from_fields(fields));
        commission.apply_entry(*trade, account);
        swaps.apply_due_swaps(trade, MONDAY + days{3}, &account);
        trade->close_price = 1.1;
        commission.apply_exit(*trade, &account);
        const core::Json stored = trade->cost_allocation->to_dict();
        out.push_back(core::SharedValue<trading::TradeCostAllocation>::make(
            trading::TradeCostAllocation::from_dict(stored)));
    }
    return out;
}

void BM_ReconcileTradeCosts(benchmark::State& state) {
    const auto ledgers = restored_ledgers(static_cast<std::size_t>(state.range(0)));
    const auto totals = trading::reconcile_trade_costs(ledgers);
    core::Json stored = core::Json::object();
    stored["account_total_charges"] = trading::money_text(totals.total_charges);
    stored["account_total_taxes"] = trading::money_text(totals.total_taxes);
    stored["account_total_financing"] = trading::money_text(totals.total_financing);
    stored["account_total_trading_cost"] = trading::money_text(totals.total_cost);
    for (auto _ : state) {
        const auto result = trading::reconcile_trade_costs(ledgers, &stored);
        if (!result.matches_persisted) state.SkipWithError("reconciliation disagrees");
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReconcileTradeCosts)->Arg(10000)->Unit(benchmark::kMillisecond);

// Saving and restoring the same 10,000 ledgers (their stored form and back).
void BM_LedgerSaveRestore(benchmark::State& state) {
    const auto ledgers = restored_ledgers(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::size_t events = 0;
        for (const auto& ledger : ledgers) {
            events += trading::TradeCostAllocation::from_dict(ledger->to_dict()).applied_event_ids.size();
        }
        benchmark::DoNotOptimize(events);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LedgerSaveRestore)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
