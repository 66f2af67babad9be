// bench/instruments/ConversionResolverBench.cpp
//
// Conversions resolved per second with a warm source, as trading steps ask
// for them: one replay time after another, each a little later.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Uuid.hpp"
#include "instruments/ForexConversionPreflight.hpp"
#include "instruments/HistoricalFxConversionResolver.hpp"
#include "instruments/LocalHistoricalRateSource.hpp"
#include "storage/OVTBinaryWriter.hpp"

namespace {

namespace fs = std::filesystem;
using tav::core::UtcTimeNs;
using namespace tav::instruments;

constexpr long long DAY_START_NS = 1'709'251'200'000'000'000LL;  // 2024-03-01T00:00:00Z
constexpr int TICKS = 200'000;
constexpr long long TICK_GAP_NS = 400'000'000;  // one tick every 0.4 s, one day

struct Library {
    fs::path root = fs::temp_directory_path() / ("tav_conversion_bench_" + tav::core::random_uuid4());
    fs::path candles = root / "Candle";
    fs::path ticks = root / "Tick";
    fs::path tick_file = ticks / "USDJPY_2024-03-01_2024-03-01_000000-235959_ticks.vaza";

    Library() {
        fs::create_directories(candles);
        fs::create_directories(ticks);
        std::vector<tav::storage::VAZATickRecord> records;
        records.reserve(TICKS);
        for (int i = 0; i < TICKS; ++i) {
            const double mid = 150.0 + 0.001 * (i % 1000);
            records.push_back({DAY_START_NS + i * TICK_GAP_NS, mid, mid, 1.0});
        }
        tav::core::Json metadata = tav::core::Json::object();
        metadata["symbol"] = "USDJPY";
        metadata["provider"] = "Dukascopy";
        metadata["timeframe"] = "Tick";
        metadata["data_type"] = "tick";
        metadata["semantic_resolution"] = "Tick";
        metadata["total_tick_count"] = records.size();
        metadata["start_timestamp"] = "2024-03-01T00:00:00";
        metadata["end_timestamp"] = "2024-03-01T23:59:59";
        tav::storage::OVTBinaryWriter writer(tick_file, metadata);
        writer.open();
        writer.write_records(records);
        writer.close();
        std::ofstream(candles / "EURUSD_M1.csv") << "time,close\n2024-03-01T00:00:00,1.08\n";
        // A library nobody has touched for an hour, as during a replay.
        const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
        fs::last_write_time(candles, old);
        fs::last_write_time(ticks, old);
    }
    ~Library() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    [[nodiscard]] std::vector<tav::storage::MarketDatasetInfo> datasets() const {
        tav::storage::MarketDatasetInfo tick;
        tick.symbol = "USDJPY";
        tick.dataset_type = "tick";
        tick.path = tick_file.string();
        tav::storage::MarketDatasetInfo candle;
        candle.symbol = "EURUSD";
        candle.dataset_type = "candle";
        candle.path = (candles / "EURUSD_M1.csv").string();
        return {tick, candle};
    }
};

UtcTimeNs replay_time(std::int64_t step) {
    // Steps a quarter of a second apart, wrapping within the day.
    return UtcTimeNs{std::chrono::nanoseconds{DAY_START_NS + (step % 300'000) * 250'000'000LL}};
}

// JPY profit to a USD account over the local library: the direct pair has no
// data, so each conversion asks for JPYUSD, then USDJPY and inverts it.
void BM_LocalSourceInverseConversion(benchmark::State& state) {
    const Library library;
    LocalHistoricalRateSource source([&] { return library.datasets(); },
                                     LocalHistoricalRateSource::LibraryFolders{library.candles, library.ticks});
    const HistoricalFxConversionResolver resolver(source);
    (void)resolver.resolve("JPY", "USD", replay_time(0));  // warm: catalogue built, file open
    std::int64_t step = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(resolver.resolve("JPY", "USD", replay_time(++step), "EURJPY"));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("conversions resolved");
}
BENCHMARK(BM_LocalSourceInverseConversion);

// The same conversion through a session context frozen on the stored file.
void BM_FrozenContextInverseConversion(benchmark::State& state) {
    const Library library;
    const InternalForexConversionStore store(library.root);
    const auto entry = store.register_vaza(library.tick_file, "USDJPY", "dukascopy");
    const ForexConversionPreflight preflight(
        ForexCurrencyGraph({"AUDUSD", "EURUSD", "GBPUSD", "NZDUSD", "USDCAD", "USDCHF", "USDJPY"}), store);
    auto context = preflight.prepare("EURJPY", "USD", replay_time(0), replay_time(299'999), "dukascopy", false);
    std::int64_t step = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(context->resolve("JPY", "USD", replay_time(++step), "EURJPY", "EURJPY", 163.5));
    }
    context->close();
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("conversions resolved");
}
BENCHMARK(BM_FrozenContextInverseConversion);

}  // namespace
