// setup/TickCsvLoadJob.cpp
#include "setup/TickCsvLoadJob.hpp"

#include <array>
#include <chrono>

#include "core/Log.hpp"
#include "replay/CandleAggregator.hpp"

namespace tav::setup {

namespace {

double tick_csv_load_job_elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

TickCsvLoadResult run_tick_csv_load(const std::filesystem::path& path) {
    const auto logger = core::get_logger(TICK_CSV_LOG_NAME);
    const auto started = std::chrono::steady_clock::now();
    try {
        TickCsvLoadResult result;
        result.path = path.string();
        result.tick_store = std::make_shared<storage::TickStore>();
        const storage::TickCsvTimings store_timings = result.tick_store->load_csv_with_timings(path).timings;

        const auto aggregation_started = std::chrono::steady_clock::now();
        {
            replay::CandleAggregator aggregator(*result.tick_store);
            result.candles = aggregator.build_candles("M1");
        }
        const double candle_build_ms = tick_csv_load_job_elapsed_ms(aggregation_started);

        result.timings = store_timings.to_json();
        result.timings["candle_build_ms"] = candle_build_ms;
        // The worker's own total replaces the store's.
        result.timings["total_ms"] = tick_csv_load_job_elapsed_ms(started);

        static constexpr std::array<const char*, 5> KEYS{"csv_read_ms", "normalize_ms", "array_build_ms",
                                                         "candle_build_ms", "total_ms"};
        for (const char* key : KEYS) {
            const double value = result.timings.contains(key) ? result.timings[key].get<double>() : 0.0;
            logger->debug("Tick CSV load timing {}={:.2f}ms", key, value);
        }
        return result;
    } catch (const std::exception& error) {
        logger->error("Tick CSV load failed: {}", error.what());
        throw TickCsvLoadError();
    }
}

}  // namespace tav::setup
