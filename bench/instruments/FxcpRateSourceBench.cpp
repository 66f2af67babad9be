// bench/instruments/FxcpRateSourceBench.cpp
//
// Pack lookups per second during a replay: a session's rate source over one
// pack of a million observations, asked at a new time on every call so the
// one-entry memo never answers (each lookup is a full binary search), and for
// contrast the repeated lookups of one replay step that the memo answers.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/Uuid.hpp"
#include "instruments/FxcpRateSource.hpp"
#include "instruments/FxcpStore.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tav::instruments;

constexpr std::int64_t FXCP_RATE_SOURCE_BENCH_START_NS = 1'709'251'200'000'000'000LL;  // 2024-03-01T00:00:00Z
constexpr std::int64_t OBSERVATIONS = 1'000'000;
constexpr std::int64_t GAP_NS = 86'400'000'000;  // a little under 0.1 s apart: about one day

struct PackFolder {
    fs::path root = fs::temp_directory_path() / ("tav_fxcp_bench_" + tav::core::random_uuid4());
    FxcpStore store{root};
    FxcpSegment segment;

    PackFolder() {
        std::vector<std::int64_t> times(OBSERVATIONS);
        std::vector<double> rates(OBSERVATIONS);
        for (std::int64_t i = 0; i < OBSERVATIONS; ++i) {
            times[static_cast<std::size_t>(i)] = FXCP_RATE_SOURCE_BENCH_START_NS + i * GAP_NS / 1000;
            rates[static_cast<std::size_t>(i)] = 150.0 + 0.001 * static_cast<double>(i % 997);
        }
        segment = store.write_segment("USDJPY", "dukascopy", tav::core::from_epoch_ns(FXCP_RATE_SOURCE_BENCH_START_NS),
                                      tav::core::from_epoch_ns(times.back()), times, rates, "vaza_tick_mid", "bench");
    }
    ~PackFolder() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

const PackFolder& pack_folder() {
    static const PackFolder folder;
    return folder;
}

//! Replay times spread over the whole coverage in a scrambled order, never the
//! same twice in a row.
std::vector<tav::core::UtcTimeNs> lookup_times() {
    constexpr std::size_t COUNT = 1 << 16;
    const std::int64_t span = OBSERVATIONS * GAP_NS / 1000;
    std::vector<tav::core::UtcTimeNs> times(COUNT);
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (auto& at : times) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto offset = static_cast<std::int64_t>((state >> 11) % static_cast<std::uint64_t>(span));
        at = tav::core::from_epoch_ns(FXCP_RATE_SOURCE_BENCH_START_NS + offset);
    }
    return times;
}

void BM_FxcpLookupMemoMiss(benchmark::State& state) {
    const PackFolder& folder = pack_folder();
    FxcpRateSource source(folder.store, {folder.segment});
    const auto times = lookup_times();
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.latest_at_or_before("USDJPY", times[next]));
        next = (next + 1) & (times.size() - 1);
    }
    if (source.cache_hits() != 0) {
        state.SkipWithError("the memo answered a lookup");
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("latest_at_or_before lookups, memo missing, 1M observations");
}
BENCHMARK(BM_FxcpLookupMemoMiss);

void BM_FxcpLookupMemoHit(benchmark::State& state) {
    const PackFolder& folder = pack_folder();
    FxcpRateSource source(folder.store, {folder.segment});
    const auto at = lookup_times().front();
    for (auto _ : state) {
        benchmark::DoNotOptimize(source.latest_at_or_before("USDJPY", at));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("repeated lookups of one replay step");
}
BENCHMARK(BM_FxcpLookupMemoHit);

}  // namespace
