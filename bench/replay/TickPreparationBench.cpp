// Tick timeframe preparation on a synthetic one-year VAZA container of
// EURUSD-like density (TAV_BENCH_TICKS_PER_DAY ticks per weekday, 50,000 by
// default, none at weekends): the bounded build for H1 x 300, D1 x 300 and
// W1 x 120 from the year's end (time and MB/s of records read), the GUI
// side of a background request (identity formed, work queued), and how long
// a running build takes to stop once superseded.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <thread>
#include <vector>

#include "replay/BoundedTickHistoricalContextProvider.hpp"
#include "replay/TickTimeframePreparationCoordinator.hpp"
#include "replay/bounded_tick_context.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/OVTBinaryWriter.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tav;

constexpr std::int64_t JAN_1_2024_NS = 1'704'067'200'000'000'000LL;  // a Monday
constexpr std::int64_t DAY_NS = 86'400'000'000'000LL;
constexpr int DAYS = 366;

std::int64_t ticks_per_day() {
    const char* text = std::getenv("TAV_BENCH_TICKS_PER_DAY");
    return text != nullptr ? std::max<std::int64_t>(1, std::atoll(text)) : 50'000;
}

const fs::path& year_container() {
    static const fs::path path = [] {
        const fs::path folder = fs::temp_directory_path() / fmt::format("tav-tickprep-bench-{}", ticks_per_day());
        fs::create_directories(folder);
        fs::path file = folder / "EURUSD_2024_ticks.vaza";
        if (!fs::exists(file)) {
            core::Json metadata = core::Json::object();
            metadata["symbol"] = "EURUSD";
            metadata["provider"] = "Dukascopy";
            metadata["semantic_resolution"] = "Tick";
            storage::OVTBinaryWriter writer(folder / "EURUSD_2024_ticks.vaza.part", metadata);
            writer.open();
            std::vector<storage::VAZATickRecord> day;
            const std::int64_t per_day = ticks_per_day();
            const std::int64_t step = DAY_NS / per_day;
            double price = 1.1;
            std::uint64_t state = 1;
            for (int d = 0; d < DAYS; ++d) {
                if (d % 7 >= 5) {
                    continue;  // 1 January 2024 was a Monday
                }
                day.clear();
                for (std::int64_t i = 0; i < per_day; ++i) {
                    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                    price += 1e-5 * static_cast<double>(static_cast<std::int64_t>(state >> 60) - 8);
                    day.push_back({JAN_1_2024_NS + d * DAY_NS + i * step, price, price + 1.5e-4, 1.0});
                }
                writer.write_records(day);
            }
            writer.close();
            fs::rename(folder / "EURUSD_2024_ticks.vaza.part", file);
        }
        return file;
    }();
    return path;
}

core::UtcTime year_end() { return core::UtcTime{std::chrono::microseconds{(JAN_1_2024_NS + 365 * DAY_NS) / 1000}}; }

void BM_BoundedBuild(benchmark::State& state, const char* timeframe, int bars) {
    const fs::path& path = year_container();
    replay::TickBootstrapContext context;
    for (auto _ : state) {
        context = replay::bounded_tick_context(path, year_end(), timeframe, bars);
        benchmark::DoNotOptimize(context.candles.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * context.bytes_loaded);
    state.counters["candles"] = static_cast<double>(context.candles.size());
    state.counters["chunks"] = static_cast<double>(context.chunks_loaded);
    state.counters["MB_read"] = static_cast<double>(context.bytes_loaded) / 1e6;
}
BENCHMARK_CAPTURE(BM_BoundedBuild, H1x300, "H1", 300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoundedBuild, D1x300, "D1", 300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoundedBuild, W1x120, "W1", 120)->Unit(benchmark::kMillisecond);

// What the GUI thread pays for one background request: the identity (header,
// metadata and index of the container) and the hand-over to the worker.
void BM_GuiSideRequest(benchmark::State& state) {
    const fs::path& path = year_container();
    auto sources = std::make_shared<storage::DatasetSourceCoordinator>();
    const replay::BoundedTickHistoricalContextProvider provider(path, year_end(), {}, 0, std::nullopt, sources);
    replay::TickTimeframePreparationCoordinator coordinator(sources);
    for (auto _ : state) {
        benchmark::DoNotOptimize(coordinator.request(provider, "W1", 120).token);
        state.PauseTiming();
        coordinator.supersede();
        while (coordinator.has_outstanding_work()) {
            (void)coordinator.drain_completed();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GuiSideRequest)->Unit(benchmark::kMillisecond)->Iterations(30);

// From supersede() to the cancelled completion, with a W1 build running;
// compared with the time one chunk takes to read and fold.
void BM_CancelLatency(benchmark::State& state) {
    const fs::path& path = year_container();
    auto sources = std::make_shared<storage::DatasetSourceCoordinator>();
    const replay::BoundedTickHistoricalContextProvider provider(path, year_end(), {}, 0, std::nullopt, sources);
    std::atomic<bool> building{false};
    replay::TickTimeframePreparationCoordinator coordinator(
        sources, [&](std::string_view event, const replay::PreparationWork&, const core::Json&) {
            if (event == "VAZA_LEASE_ACQUIRED") {
                building = true;
            }
        });
    double worst_ms = 0.0;
    for (auto _ : state) {
        building = false;
        (void)coordinator.request(provider, "W1", 120);
        while (!building) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // well inside the build
        const auto started = std::chrono::steady_clock::now();
        coordinator.supersede();
        while (coordinator.has_outstanding_work() && coordinator.drain_completed().empty()) {
            std::this_thread::yield();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        worst_ms = std::max(worst_ms, seconds * 1e3);
        state.SetIterationTime(seconds);
        while (coordinator.has_outstanding_work()) {
            (void)coordinator.drain_completed();
        }
    }
    const replay::TickBootstrapContext one = replay::bounded_tick_context(path, year_end(), "H1", 1);
    const auto chunk_started = std::chrono::steady_clock::now();
    const replay::TickBootstrapContext two = replay::bounded_tick_context(path, year_end(), "W1", 120, [] {
        replay::BoundedTickContextOptions options;
        options.tick_budget = 8192 * 10;
        return options;
    }());
    const double per_chunk_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - chunk_started).count() /
        static_cast<double>(std::max<std::int64_t>(1, two.chunks_loaded));
    benchmark::DoNotOptimize(one.candles.size());
    state.counters["worst_ms"] = worst_ms;
    state.counters["chunk_ms"] = per_chunk_ms;
}
BENCHMARK(BM_CancelLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
