// A one-minute request of 120 windows downloaded through the provider runtime
// from the loopback Kite fake, without the runtime's pacing (aim: < 10 s; the
// pacing it leaves out is printed as pacing_s):
// every window is one HTTPS call, validated, saved in a checkpoint document in
// a folder as the program keeps it (each save rewrites the whole document),
// and merged into one dataset. The argument is the candles the fake answers
// per window: its three fixed ones' count, and one whole session.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "core/Uuid.hpp"
#include "providers/indian_market_provider/IndianMarketHistoricalDataProvider.hpp"
#include "providers/provider_runtime/ProviderCredential.hpp"
#include "providers/provider_runtime/ProviderRateLimitManager.hpp"
#include "providers/provider_runtime/ProviderRuntime.hpp"
#include "providers/support/KiteFakeServer.hpp"
#include "providers/zerodha/HistoricalCandleCheckpointStore.hpp"
#include "providers/zerodha/KiteConnectProtocol.hpp"
#include "providers/zerodha/ZerodhaProviderRegistration.hpp"

namespace {

using namespace tav;
using namespace tav::providers;
using namespace std::chrono;
namespace fs = std::filesystem;

constexpr std::size_t WINDOWS = 120;

storage::RecordTimestamp ist(local_days day, int hour, int minute) {
    return storage::RecordTimestamp::naive(core::LocalTime{day + hours{hour} + minutes{minute}});
}

storage::HistoricalDataRequest request_of(int days_long) {
    const local_days first{year{2015} / January / 1};
    return storage::HistoricalDataRequest("zerodha", "RELIANCE", "", core::MarketId::NSE, core::ExchangeId::NSE,
                                          "ohlcv", ist(first, 9, 15), ist(first + days{days_long}, 15, 29), "1m");
}

std::shared_ptr<ProviderCredentialResolver> credentials() {
    ProviderCredential credential{.metadata = {.provider_id = "zerodha",
                                               .authentication_type = AuthenticationType::API_KEY_SECRET}};
    credential.values.emplace("api_key", Secret(testing::KiteFakeServer::API_KEY));
    credential.values.emplace("api_secret", Secret(testing::KiteFakeServer::API_SECRET));
    credential.values.emplace("callback_url", Secret("http://127.0.0.1:8765/callback"));
    credential.values.emplace("access_token", Secret(testing::KiteFakeServer::ACCESS_TOKEN));
    return std::make_shared<ProviderCredentialResolver>(
        std::make_shared<InMemoryProviderCredentialStore>(std::vector<ProviderCredential>{credential}));
}

void BM_KiteRequestOf120Windows(benchmark::State& state) {
    testing::KiteFakeServer server;
    server.candles_per_request = static_cast<int>(state.range(0));
    server.start();
    const fs::path folder = fs::temp_directory_path() / ("tav-kite-windows-bench-" + core::random_uuid4());
    auto registry = std::make_shared<ProviderRegistry>();
    const auto provider = zerodha::register_zerodha_provider(
        *registry,
        std::make_shared<zerodha::ZerodhaKiteBrokerAdapter>(
            zerodha::ZerodhaKiteAdapterOptions{.api_base_url = server.base_url() + "/",
                                               .instruments_url = server.base_url() + "/instruments",
                                               .transport = zerodha::make_kite_http_transport(server.ca_file())}),
        {.trading_calendar = std::make_shared<indian::IndianTradingCalendar>(std::set<instruments::Date>{},
                                                                             std::nullopt),
         .checkpoint_store = std::make_shared<zerodha::HistoricalCandleCheckpointStore>("zerodha", folder)});
    // The provider declares 0.34 s between requests. Pacing runs on a clock
    // that only its own waits move, so every wait is granted at once yet the
    // rule still counts; on the real clock a waiting sleeper that returns at
    // once makes the limiter spin through the spacing instead.
    auto paced_seconds = std::make_shared<double>(0.0);
    auto limiter = std::make_shared<ProviderRateLimitManager>(
        std::map<std::string, ProviderRateLimitRule>{}, [paced_seconds](double seconds) { *paced_seconds += seconds; },
        [paced_seconds] { return *paced_seconds; });
    ProviderRuntime runtime(registry, {.credential_resolver = credentials(), .rate_limiter = limiter});

    // The shortest request the provider cuts into 120 windows.
    int low = 1;
    int high = 8000;
    while (low < high) {
        const int middle = (low + high) / 2;
        if (provider->plan_historical_data(request_of(middle)).windows.size() < WINDOWS) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    const HistoricalDataPlan plan = provider->plan_historical_data(request_of(low));

    std::size_t records = 0;
    bool success = true;
    for (auto _ : state) {
        const auto outcome = runtime.execute_plan(plan);
        success = success && outcome.success() && outcome.dataset;
        records = outcome.dataset ? outcome.dataset->record_count() : 0;
        state.PauseTiming();
        provider->complete_historical_download(plan);  // the next run fetches every window again
        state.ResumeTiming();
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (!success) {
        state.SkipWithError("the download did not succeed");
    }
    state.counters["windows"] = static_cast<double>(plan.windows.size());
    // What the runtime's pacing would add on the real clock.
    state.counters["pacing_s"] = *paced_seconds / static_cast<double>(state.iterations());
    state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_KiteRequestOf120Windows)->Arg(3)->Arg(375)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
