#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

#include "instruments/PricePresentation.hpp"

namespace {

using tav::core::Decimal;
using tav::instruments::PricePresentation;

// Prices as the chart hands them to trade lines on every repaint: floats
// near a EURUSD quote, mostly off the pip grid.
constexpr std::array<double, 8> EURUSD_PRICES{1.08423, 1.084237, 1.0842, 1.09001, 1.083995, 1.1, 1.084255, 1.07};

PricePresentation eurusd_presentation() {
    return PricePresentation(5, Decimal("0.00001"), std::nullopt, std::nullopt, "USD", "Pip");
}

// One trade-line label: the price shown at the instrument's precision.
void BM_FormatPrice(benchmark::State& state) {
    const PricePresentation presentation = eurusd_presentation();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(presentation.format(EURUSD_PRICES[i]));
        i = (i + 1) % EURUSD_PRICES.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("format calls");
}
BENCHMARK(BM_FormatPrice);

// One dragged level: snapped to the tick grid.
void BM_NormalizePrice(benchmark::State& state) {
    const PricePresentation presentation = eurusd_presentation();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(presentation.normalize(EURUSD_PRICES[i]));
        i = (i + 1) % EURUSD_PRICES.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("normalize calls");
}
BENCHMARK(BM_NormalizePrice);

// What a trade line does per repaint: snap its level, then label it.
void BM_NormalizeThenFormat(benchmark::State& state) {
    const PricePresentation presentation = eurusd_presentation();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(presentation.format(presentation.normalize(EURUSD_PRICES[i])));
        i = (i + 1) % EURUSD_PRICES.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("format+normalize calls");
}
BENCHMARK(BM_NormalizeThenFormat);

}  // namespace
