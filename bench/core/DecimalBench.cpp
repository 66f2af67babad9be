#include "core/Decimal.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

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

template <typename Op>
void run(benchmark::State& state, Op op) {
    const auto values = operands();
    std::size_t i = 0;
    for (auto _ : state) {
        const Decimal& a = values[i & 7];
        const Decimal& b = values[(i + 3) & 7];
        benchmark::DoNotOptimize(op(a, b));
        ++i;
    }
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
BENCHMARK(BM_DecimalDivide);
BENCHMARK(BM_DecimalQuantize);
BENCHMARK(BM_DecimalParse);

}  // namespace
