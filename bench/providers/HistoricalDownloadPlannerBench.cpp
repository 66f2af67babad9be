// Planning a 20-year M1 request with 30-day windows (about 244 windows and
// checkpoints); aim: < 5 ms.
#include <benchmark/benchmark.h>

#include "providers/historical_download_planner/HistoricalDownloadPlanner.hpp"

namespace {

using namespace tav;

void BM_PlanTwentyYearsOfM1In30DayWindows(benchmark::State& state) {
    const auto start = storage::RecordTimestamp::aware(core::from_epoch_us(1'104'537'600'000'000LL));  // 2005-01-01
    const auto end = storage::RecordTimestamp::aware(core::from_epoch_us(1'735'689'600'000'000LL));    // 2025-01-01
    const storage::HistoricalDataRequest request("feed", "EURUSD", "EURUSD", core::MarketId::FOREX,
                                                 core::ExchangeId::FOREX_VIRTUAL, "ohlcv", start, end, "M1");
    const providers::ProviderDescriptor provider{
        .provider_id = "feed",
        .display_name = "Feed",
        .version = "1",
        .capabilities = {.supported = {providers::ProviderCapability::HISTORICAL_DOWNLOAD,
                                       providers::ProviderCapability::OHLC}},
        .authentication_type = providers::AuthenticationType::PUBLIC,
        .metadata = {{"max_window_days", 30}}};
    const providers::HistoricalDownloadPlanner planner;
    for (auto _ : state) {
        benchmark::DoNotOptimize(planner.plan(request, provider));
    }
    state.counters["windows"] = static_cast<double>(planner.plan(request, provider).windows.size());
}
BENCHMARK(BM_PlanTwentyYearsOfM1In30DayWindows)->Unit(benchmark::kMillisecond);

}  // namespace
