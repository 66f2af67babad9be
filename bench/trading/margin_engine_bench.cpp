// The account snapshot runs after every replay unit while positions are open:
// one allocation lookup and one exact addition per position, no cache. It must
// grow linearly with the number of open positions. The Decimal cases show the
// cost of the exact operations the margin model is built from.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "trading/PositionManager.hpp"
#include "trading/margin_model.hpp"

namespace {

using namespace tav;

const core::UtcTime T0 = core::UtcTime{std::chrono::sys_days{std::chrono::January / 2 / 2024}};

trading::MarginRequirement forex_requirement(const core::Decimal& initial) {
    trading::MarginRequirementFields fields;
    fields.initial_margin = initial;
    fields.maintenance_margin = initial;
    fields.reserved_margin = core::Decimal("0.00");
    fields.margin_currency = "USD";
    fields.margin_model_type = trading::MarginModelType::LEVERAGE_BASED;
    fields.leverage_snapshot = trading::LeverageRatio(100);
    fields.margin_profile_id = "FOREX_STANDARD_MARGIN";
    fields.margin_profile_version = "1.0";
    fields.notional_reference = initial * core::Decimal(100);
    return trading::MarginRequirement(fields);
}

void BM_MarginAccountSnapshot(benchmark::State& state) {
    trading::AccountManager account;
    trading::PositionManager book(account);
    trading::LeverageEngine leverage;
    trading::MarginEngine engine(leverage);
    trading::OpenPositionOptions options;
    options.lot_size = 0.1;
    for (int i = 0; i < state.range(0); ++i) {
        auto trade = book.open_position(i % 2 ? "SELL" : "BUY", T0, 1.1 + i * 1e-6, options);
        // Margins of a realistic spread of cents, as rounded at opening.
        engine.allocate(*trade, forex_requirement(core::Decimal(11000 + i * 7).quantize(-2) / core::Decimal(100)));
    }
    const auto positions = book.get_open_positions();
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.account_snapshot(account, positions, "EURUSD"));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MarginAccountSnapshot)->Arg(10)->Arg(100)->Arg(1000);

void BM_DecimalMultiply(benchmark::State& state) {
    const core::Decimal quantity("0.37");
    const core::Decimal multiplier(100000);
    core::Decimal price("1.08423");
    const core::Decimal step("0.00001");
    for (auto _ : state) {
        price += step;
        benchmark::DoNotOptimize(quantity * multiplier * price);
    }
}
BENCHMARK(BM_DecimalMultiply);

void BM_DecimalDivide(benchmark::State& state) {
    const core::Decimal one(1);
    core::Decimal multiplier(30);
    for (auto _ : state) {
        benchmark::DoNotOptimize(one / multiplier);
        multiplier += one;
        if (multiplier > core::Decimal(1000)) multiplier = core::Decimal(30);
    }
}
BENCHMARK(BM_DecimalDivide);

void BM_DecimalQuantizeHalfUp(benchmark::State& state) {
    core::Decimal value = core::Decimal(1200) * (core::Decimal(1) / core::Decimal(30));
    const core::Decimal step("0.001");
    for (auto _ : state) {
        value += step;
        benchmark::DoNotOptimize(value.quantize(-2, core::Rounding::HALF_UP));
    }
}
BENCHMARK(BM_DecimalQuantizeHalfUp);

}  // namespace
