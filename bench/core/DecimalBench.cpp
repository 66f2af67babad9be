#include "core/Decimal.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "../support/AllocationCounter.hpp"

namespace {

using tav::core::Decimal;
using tav::core::Rounding;

// Price- and quantity-like operands of mixed scale, cycled so the work is not one constant.
std::array<Decimal, 8> operands() {
    return {Decimal(std::string_view("1.08345")), Decimal(std::string_view("2500.50")),
            Decimal(std::string_view("0.01")),    Decimal(std::string_view("-37.125")),
            Decimal(std::string_view("100000")),  Decimal(std::string_view("0.3333333333")),
            Decimal(std::string_view("7")),       Decimal(std::string_view("12345.6789"))};
}

// Operands whose sums and products leave 128 bits or 28 digits: wide
// alignment, rounding of long coefficients, the exponent range.
std::array<Decimal, 8> wide_operands() {
    return {Decimal(std::string_view("1E+40")),
            Decimal(std::string_view("0.000000000000000000001")),
            Decimal(std::string_view("9999999999999999999999999999")),
            Decimal(std::string_view("-1.234567890123456789012345678")),
            Decimal(std::string_view("123456789012345678901234567890123456")),
            Decimal(std::string_view("5E-999990")),
            Decimal(std::string_view("-7.5E+999980")),
            Decimal(std::string_view("0.5"))};
}

// "allocations_per_op" counts the heap allocations of the timed loop.
template <typename Op>
void run(benchmark::State& state, Op op, const std::array<Decimal, 8>& values = operands()) {
    std::size_t i = 0;
    const std::uint64_t allocations = tav::bench::allocation_count();
    for (auto _ : state) {
        const Decimal& a = values[i & 7];
        const Decimal& b = values[(i + 3) & 7];
        benchmark::DoNotOptimize(op(a, b));
        ++i;
    }
    state.counters["allocations_per_op"] =
        static_cast<double>(tav::bench::allocation_count() - allocations) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
}

void BM_DecimalAdd(benchmark::State& state) {
    run(state, [](const Decimal& a, const Decimal& b) { return a + b; });
}
void BM_DecimalMultiply(benchmark::State& state) {
    run(state, [](const Decimal& a, const Decimal& b) { return a * b; });
}
void BM_DecimalDivide(benchmark::State& state) {
    run(state, [](const Decimal& a, const Decimal& b) { return a / b; });
}
void BM_DecimalAddWide(benchmark::State& state) {
    run(state, [](const Decimal& a, const Decimal& b) { return a + b; }, wide_operands());
}
void BM_DecimalMultiplyWide(benchmark::State& state) {
    run(state, [](const Decimal& a, const Decimal& b) { return a * b; }, wide_operands());
}
void BM_DecimalQuantize(benchmark::State& state) {
    run(state, [](const Decimal& a, const Decimal&) { return a.quantize(-2, Rounding::HALF_UP); });
}
void BM_DecimalParse(benchmark::State& state) {
    const std::string_view texts[] = {"1.08345", "2500.50", "-37.125", "0.000012"};
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Decimal(texts[i++ & 3]));
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DecimalAdd);
BENCHMARK(BM_DecimalMultiply);
BENCHMARK(BM_DecimalAddWide);
BENCHMARK(BM_DecimalMultiplyWide);
BENCHMARK(BM_DecimalDivide);
BENCHMARK(BM_DecimalQuantize);
BENCHMARK(BM_DecimalParse);

}  // namespace
