#include "core/IsoTime.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

namespace {

// The shapes tick and candle files carry, cycled so the branch predictor
// cannot learn one of them.
constexpr std::array<std::string_view, 4> TEXTS = {
    "2024-01-02T03:04:05.123456Z",
    "2024-01-02 03:04:05",
    "2024-01-02T03:04:05.123456789+02:00",
    "2024-01-02",
};

void BM_ParseIsoDateTime(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        auto parsed = tav::core::parse_iso_datetime(TEXTS[i++ & 3]);
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseIsoDateTime);

void BM_ParseToUtcMicroseconds(benchmark::State& state) {
    for (auto _ : state) {
        auto parsed = tav::core::parse_iso_datetime(TEXTS[0]);
        auto instant = parsed->utc_us();
        benchmark::DoNotOptimize(instant);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseToUtcMicroseconds);

void BM_WriteIsoUtc(benchmark::State& state) {
    char buffer[tav::core::ISO_TEXT_CAPACITY];
    auto instant = tav::core::parse_iso_datetime(TEXTS[0])->utc_us();
    for (auto _ : state) {
        auto n = tav::core::write_iso_utc(buffer, instant, tav::core::IsoPrecision::MICROSECONDS);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(buffer);
        instant += std::chrono::microseconds{1};
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteIsoUtc);

}  // namespace
