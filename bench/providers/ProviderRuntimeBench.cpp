// Costs of the provider runtime's pure steps:
//   - merging the windows of one plan: 3 windows of 2 M ticks each, and
//     500 k candles in 3 overlapping windows (aim: < 1.5 s, peak extra memory
//     <= 1.5x the input), beside the floor of a plain std::sort of the same
//     timestamps;
//   - the runtime's own overhead over 1,000 windows of a provider that does
//     nothing (aim: < 50 ms; no rate-limit waits are declared);
//   - redacting a 4 KB provider message (aim: < 200 us); the reference figure
//     of Python's re.sub over the same text is bench/reference/provider_message_redaction.py.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "providers/provider_runtime/ProviderCredential.hpp"
#include "providers/provider_runtime/ProviderMessageRedaction.hpp"
#include "providers/provider_runtime/ProviderRuntime.hpp"
#include "providers/provider_runtime/WindowMerge.hpp"

namespace {

using namespace tav;
using storage::RecordTimestamp;

constexpr std::int64_t FIRST_US = 1'704'067'200'000'000LL;  // 2024-01-01T00:00:00Z

storage::UniversalDataset window_of(storage::UniversalRecordType type) {
    storage::DatasetMetadata metadata(core::MarketId::FOREX, core::ExchangeId::FOREX_VIRTUAL, "EURUSD", "dukascopy",
                                      "UTC", type == storage::UniversalRecordType::TICK ? "Tick" : "M1", type);
    return storage::UniversalDataset(std::move(metadata), storage::RecordSchema("bench", type, {}));
}

//! Three consecutive tick windows of `per_window` ticks, 100 ms apart; each window
//! repeats the previous window's last tick, as adjacent windows share their boundary.
std::vector<storage::UniversalDataset> tick_windows(std::int64_t per_window) {
    const auto base = window_of(storage::UniversalRecordType::TICK);
    std::vector<storage::UniversalDataset> windows;
    for (int w = 0; w < 3; ++w) {
        std::vector<storage::TickRecord> ticks;
        ticks.reserve(static_cast<std::size_t>(per_window));
        const std::int64_t first = w * (per_window - 1);
        for (std::int64_t i = 0; i < per_window; ++i) {
            const double bid = 1.1 + static_cast<double>((first + i) % 1000) * 1e-5;
            ticks.emplace_back(RecordTimestamp::aware(core::from_epoch_us(FIRST_US + (first + i) * 100'000)), bid,
                               bid + 2e-5);
        }
        windows.push_back(base.with_records(std::move(ticks)));
    }
    return windows;
}

//! 500 k one-minute candles in three windows that overlap by 1,000 identical candles.
std::vector<storage::UniversalDataset> candle_windows() {
    const auto base = window_of(storage::UniversalRecordType::OHLCV);
    constexpr std::int64_t TOTAL = 500'000;
    constexpr std::int64_t OVERLAP = 1'000;
    std::vector<storage::UniversalDataset> windows;
    for (int w = 0; w < 3; ++w) {
        const std::int64_t first = std::max<std::int64_t>(0, w * TOTAL / 3 - OVERLAP);
        const std::int64_t last = (w + 1) * TOTAL / 3;
        std::vector<storage::OHLCRecord> candles;
        for (std::int64_t i = first; i < last; ++i) {
            const double p = 1.1 + static_cast<double>(i % 1000) * 1e-5;
            candles.emplace_back(RecordTimestamp::aware(core::from_epoch_us(FIRST_US + i * 60'000'000)), p, p + 2e-4,
                                 p - 2e-4, p + 1e-4, static_cast<double>(i % 97));
        }
        windows.push_back(base.with_records(std::move(candles)));
    }
    return windows;
}

long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

template <class Record>
double input_kb(const std::vector<storage::UniversalDataset>& windows) {
    std::size_t records = 0;
    for (const auto& w : windows) {
        records += w.record_count();
    }
    return static_cast<double>(records * sizeof(Record)) / 1024.0;
}

template <class Record>
void run_merge(benchmark::State& state, const std::vector<storage::UniversalDataset>& windows) {
    const long before = peak_rss_kb();
    for (auto _ : state) {
        auto merged = providers::merge_universal_datasets(windows);
        benchmark::DoNotOptimize(merged);
    }
    state.counters["records"] = static_cast<double>(input_kb<Record>(windows) * 1024.0 / sizeof(Record));
    state.counters["peak_growth_vs_input"] = static_cast<double>(peak_rss_kb() - before) / input_kb<Record>(windows);
}

void BM_MergeThreeTickWindowsOf2M(benchmark::State& state) {
    run_merge<storage::TickRecord>(state, tick_windows(2'000'000));
}
BENCHMARK(BM_MergeThreeTickWindowsOf2M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MergeThreeTickWindowsOutOfOrder(benchmark::State& state) {
    auto windows = tick_windows(2'000'000);
    std::reverse(windows.begin(), windows.end());
    run_merge<storage::TickRecord>(state, windows);
}
BENCHMARK(BM_MergeThreeTickWindowsOutOfOrder)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MergeCandleWindowsOf500k(benchmark::State& state) {
    run_merge<storage::OHLCRecord>(state, candle_windows());
}
BENCHMARK(BM_MergeCandleWindowsOf500k)->Unit(benchmark::kMillisecond)->Iterations(5);

//! The floor: sorting the same 6 M tick timestamps, windows reversed, as plain int64 values.
void BM_SortTickTimestampsFloor(benchmark::State& state) {
    auto windows = tick_windows(2'000'000);
    std::reverse(windows.begin(), windows.end());
    std::vector<std::int64_t> stamps;
    for (const auto& w : windows) {
        for (const auto& t : w.tick_records()) {
            stamps.push_back(t.timestamp.epoch_us());
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::int64_t> copy = stamps;
        state.ResumeTiming();
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_SortTickTimestampsFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

//! A second floor: copying the same 6 M tick records once, as the merge must.
void BM_CopyTickRecordsFloor(benchmark::State& state) {
    const auto windows = tick_windows(2'000'000);
    for (auto _ : state) {
        std::vector<storage::TickRecord> copy;
        copy.reserve(6'000'000);
        for (const auto& w : windows) {
            copy.insert(copy.end(), w.tick_records().begin(), w.tick_records().end());
        }
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyTickRecordsFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

//! A provider whose every window succeeds at once with no data.
class NoOpProvider final : public providers::HistoricalDataProvider, public providers::WindowDownloadOperation {
public:
    [[nodiscard]] const providers::ProviderDescriptor& descriptor() const override { return descriptor_; }
    [[nodiscard]] const providers::ProviderCredentialSpec& credential_spec() const override { return needs_; }
    [[nodiscard]] providers::ProviderLifecycleStateValue lifecycle_state() const override {
        return providers::ProviderLifecycleState::CONNECTED;
    }
    [[nodiscard]] providers::ProviderDiagnostics diagnostics() const override { return {.provider_id = "noop"}; }
    [[nodiscard]] std::vector<providers::ProviderSymbolSearchResult> search_symbols(
        const providers::ProviderSymbolSearchRequest&) override {
        return {};
    }
    [[nodiscard]] providers::ProviderSymbolResolution resolve_symbol(const instruments::CanonicalSymbol& s) override {
        return {.provider_id = "noop", .canonical_symbol_id = s.symbol_id};
    }
    [[nodiscard]] providers::HistoricalDataPlan plan_historical_data(const storage::HistoricalDataRequest& r) override {
        return {.request = r};
    }
    providers::HistoricalDataResult download_historical_data_window(const providers::HistoricalDataPlan& plan,
                                                                    const providers::HistoricalDataPlanWindow&,
                                                                    const providers::ProviderProgressCallback&,
                                                                    const providers::ProviderCancellationToken&) override {
        return {.request = plan.request, .success = true};
    }

private:
    providers::ProviderDescriptor descriptor_{.provider_id = "noop", .display_name = "No-op", .version = "1"};
    providers::ProviderCredentialSpec needs_{.authentication_type = providers::AuthenticationType::PUBLIC};
};

void BM_RuntimeOverhead1000Windows(benchmark::State& state) {
    auto registry = std::make_shared<providers::ProviderRegistry>();
    registry->register_provider(std::make_shared<NoOpProvider>());
    const auto start = RecordTimestamp::aware(core::from_epoch_us(FIRST_US));
    providers::HistoricalDataPlan plan{.request = storage::HistoricalDataRequest(
                                           "noop", "EURUSD", "EURUSD", "forex", "forex", "ohlcv", start, start, "M1")};
    for (int i = 1; i <= 1000; ++i) {
        plan.windows.push_back({.start_datetime = start, .end_datetime = start, .window_id = "w", .sequence = i});
    }
    std::int64_t events = 0;
    for (auto _ : state) {
        providers::ProviderRuntime runtime(registry);
        auto result = runtime.execute_plan(plan, [&events](const providers::ProviderExecutionProgress&) { ++events; });
        benchmark::DoNotOptimize(result);
    }
    state.counters["events_per_run"] = static_cast<double>(events) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RuntimeOverhead1000Windows)->Unit(benchmark::kMillisecond);

//! The 4 KB message the Python reference script builds the same way.
std::string redaction_message() {
    const std::string line =
        "GET https://api.example.com/v3/quote?i=NSE:INFY&api_key=k1 failed for a1b2c3d4e5f6g7h8: api_key: abc123, "
        "status=503; Authorization = Bearer x9; client_secret=keep retry in 5s. ";
    std::string text;
    while (text.size() < 4096) {
        text += line;
    }
    text.resize(4096);
    return text;
}

void BM_SanitizeProviderMessage4KB(benchmark::State& state) {
    const std::string message = redaction_message();
    const providers::ProviderCredential credential{
        .metadata = {.provider_id = "kite", .credential_ref = ""},
        .values = {{"api_key", providers::Secret("a1b2c3d4e5f6g7h8")}, {"api_secret", providers::Secret("zz9")}}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(providers::sanitize_provider_message(std::string_view(message), &credential));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_SanitizeProviderMessage4KB)->Unit(benchmark::kMicrosecond);

}  // namespace
