// The market-session refresh as the workspace runs it: a full calculation of
// every session, the publication and the chart bridge.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "core/CandleSeries.hpp"
#include "indicator_engine_v2/SessionPresetManager.hpp"
#include "indicator_engine_v2/SessionV2Indicator.hpp"
#include "indicator_engine_v2/session_chart_bridge.hpp"

namespace {

using namespace tav;
using namespace tav::indicator_engine_v2;

std::shared_ptr<const core::CandleSeries> minute_candles(int rows) {
    auto table = std::make_shared<core::CandleSeries>();
    table->reserve(static_cast<std::size_t>(rows));
    const core::UtcTime start = std::chrono::sys_days{std::chrono::year{2024} / std::chrono::January / 2};
    for (int i = 0; i < rows; ++i) table->append(start + std::chrono::minutes(i), 1.0, 1.5, 0.5, 1.2);
    return table;
}

struct ThreeSessions {
    IndicatorEngineV2Manager manager{[] {
        IndicatorRegistry registry;
        register_session_v2(registry);
        return registry;
    }()};
    SessionPresetManager presets{manager};
    ThreeSessions() {
        for (const char* id : {"london", "new_york", "tokyo"}) presets.enable(id);
    }
    std::size_t refresh(const std::shared_ptr<const core::CandleSeries>& table, std::int64_t revision) {
        ContextData data{{"dataframe", table}, {"time", table},
                         {"current_bar", core::Json(static_cast<std::int64_t>(table->size()))}};
        (void)manager.calculate(revision, std::move(data), DirtyInputSet::full());
        return session_publications_to_chart(manager.publish_visible()).overlays.size();
    }
};

long resident_kib() {
    long pages = 0;
    long resident = 0;
    if (FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(file);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_SessionFullRecompute(benchmark::State& state) {
    const auto table = minute_candles(static_cast<int>(state.range(0)));
    ThreeSessions sessions;
    std::int64_t revision = 0;
    for (auto _ : state) benchmark::DoNotOptimize(sessions.refresh(table, ++revision));
    state.counters["ms_per_refresh"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 1000.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * state.range(0) * 3);
}
BENCHMARK(BM_SessionFullRecompute)->Arg(100'000)->Unit(benchmark::kMillisecond);

// 100,000 refreshes of a replay: memory must not grow with the number of
// refreshes (the lifecycle history is the one thing that could).
void BM_SessionRefreshMemory(benchmark::State& state) {
    const auto table = minute_candles(2'000);
    for (auto _ : state) {
        ThreeSessions sessions;
        for (std::int64_t i = 0; i < 1'000; ++i) sessions.refresh(table, i);
        const long before = resident_kib();
        for (std::int64_t i = 1'000; i < 100'000; ++i) sessions.refresh(table, i);
        const long after = resident_kib();
        state.counters["rss_growth_kib"] = static_cast<double>(after - before);
        state.counters["history_entries"] =
            static_cast<double>(sessions.manager.runtime().lifecycle().history().size());
        state.counters["transitions"] = static_cast<double>(sessions.manager.runtime().lifecycle().transition_count());
    }
}
BENCHMARK(BM_SessionRefreshMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
