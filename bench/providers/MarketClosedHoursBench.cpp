// Classifying a year of hours for a metal, beside the calendar test alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "instruments/MarketCalendar.hpp"
#include "providers/dukascopy_downloader/MarketClosedHours.hpp"

namespace {

using namespace tav::providers::dukascopy;

std::vector<tav::core::UtcTime> year_of_hours() {
    std::vector<tav::core::UtcTime> hours;
    const auto start = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};
    for (int h = 0; h < 8800; ++h) {
        hours.push_back(tav::core::UtcTime{start.time_since_epoch() + std::chrono::hours(h)});
    }
    return hours;
}

void BM_DispositionOf8800Hours(benchmark::State& state) {
    const auto hours = year_of_hours();
    DatafeedInstruments instruments;
    for (auto _ : state) {
        benchmark::DoNotOptimize(instruments.filter_download_hours("XAUUSD", hours));
    }
}
BENCHMARK(BM_DispositionOf8800Hours)->Unit(benchmark::kMillisecond);

void BM_CalendarOpenOf8800Hours(benchmark::State& state) {
    const auto hours = year_of_hours();
    const auto calendar = tav::instruments::forex_calendar();
    for (auto _ : state) {
        int open = 0;
        for (const auto hour : hours) {
            open += calendar.is_market_open(hour) ? 1 : 0;
        }
        benchmark::DoNotOptimize(open);
    }
}
BENCHMARK(BM_CalendarOpenOf8800Hours)->Unit(benchmark::kMillisecond);

}  // namespace
