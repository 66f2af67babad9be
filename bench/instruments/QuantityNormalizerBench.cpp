#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "instruments/quantity_model.hpp"

namespace {

using tav::core::Decimal;
using tav::instruments::PositionQuantity;
using tav::instruments::QuantityNormalizer;

// Order sizes as tickets hand them over: mostly on the grid, some between
// steps, a few far above one lot.
std::vector<PositionQuantity> order_quantities(const char* const* texts, std::size_t count) {
    std::vector<PositionQuantity> quantities;
    quantities.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        quantities.emplace_back(std::string_view(texts[i]));
    }
    return quantities;
}

constexpr std::array<const char*, 8> LOT_TEXTS{"0.01", "0.1", "0.125", "1", "2.5", "0.015", "10.37", "0.005"};
constexpr std::array<const char*, 8> SHARE_TEXTS{"1", "10", "2.5", "150", "1.5", "99", "1000", "7"};

// The exact normalisation of every order quantity on the forex lot grid.
void BM_NormalizeForexLots(benchmark::State& state) {
    const QuantityNormalizer normalizer(tav::instruments::forex_quantity_specification());
    const auto quantities = order_quantities(LOT_TEXTS.data(), LOT_TEXTS.size());
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(normalizer.normalize(quantities[i]));
        i = (i + 1) % quantities.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("quantity normalisations");
}
BENCHMARK(BM_NormalizeForexLots);

// A legacy float lot size goes through its shortest text first.
void BM_NormalizeFloatLotSizes(benchmark::State& state) {
    const QuantityNormalizer normalizer(tav::instruments::forex_quantity_specification());
    constexpr std::array<double, 8> lots{0.01, 0.1, 0.125, 1.0, 2.5, 0.015, 10.37, 0.005};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(normalizer.normalize(lots[i]));
        i = (i + 1) % lots.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("quantity normalisations");
}
BENCHMARK(BM_NormalizeFloatLotSizes);

// Full validation (minimum, fractions, step) of whole-share orders.
void BM_ValidateWholeShares(benchmark::State& state) {
    const QuantityNormalizer normalizer(tav::instruments::share_quantity_specification());
    const auto quantities = order_quantities(SHARE_TEXTS.data(), SHARE_TEXTS.size());
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(normalizer.validate(quantities[i]));
        i = (i + 1) % quantities.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("quantity validations");
}
BENCHMARK(BM_ValidateWholeShares);

// Eight-decimal coin quantities, the longest coefficients of the defaults.
void BM_NormalizeCryptoCoins(benchmark::State& state) {
    const QuantityNormalizer normalizer(tav::instruments::crypto_quantity_specification());
    const std::array<PositionQuantity, 4> quantities{PositionQuantity("0.123456785"), PositionQuantity("1.5"),
                                                     PositionQuantity("0.00000001"), PositionQuantity("21000.1")};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(normalizer.normalize(quantities[i]));
        i = (i + 1) % quantities.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("quantity normalisations");
}
BENCHMARK(BM_NormalizeCryptoCoins);

}  // namespace
