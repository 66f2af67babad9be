// Sequential GETs over one kept-alive loopback TLS connection against a new
// connection per request, and the cost of the network monitor's bookkeeping.
#include <benchmark/benchmark.h>

#include <chrono>

#include "providers/dukascopy_downloader/NetworkHealthMonitor.hpp"
#include "providers/dukascopy_downloader/PersistentHttpClient.hpp"
#include "providers/support/TlsTestServer.hpp"

namespace {

using namespace tav::providers;
using namespace std::chrono_literals;

const std::string HOUR = "2024/00/15/10";

void fetch(benchmark::State& state, bool keep_alive) {
    testing::DatafeedTestServer server;
    server.script("EURUSD", HOUR, {{200, std::string(4096, 'x'), 0, false}});
    server.start();
    const auto url = server.url("EURUSD", HOUR);
    dukascopy::PersistentHttpClient client(5s, 5s, dukascopy::HttpClientOptions{server.ca_file()});
    std::int64_t requests = 0;
    std::int64_t reused = 0;
    for (auto _ : state) {
        if (!keep_alive) {
            client.close();
        }
        reused += client.has_connection(url) ? 1 : 0;
        auto result = client.get(url, {}, {});
        benchmark::DoNotOptimize(result.body.data());
        ++requests;
    }
    state.counters["requests_per_second"] = benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kIsRate);
    state.counters["connection_reuse_ratio"] = static_cast<double>(reused) / static_cast<double>(std::max<std::int64_t>(1, requests));
}

void BM_SequentialGetsOneConnection(benchmark::State& state) { fetch(state, true); }
void BM_SequentialGetsNewConnections(benchmark::State& state) { fetch(state, false); }
BENCHMARK(BM_SequentialGetsOneConnection)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SequentialGetsNewConnections)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One failure recorded and a snapshot taken with the 45-second window full.
void BM_MonitorRecordAndSnapshot(benchmark::State& state) {
    double now = 1000.0;
    dukascopy::NetworkHealthMonitor monitor(4, [&] { return now; });
    const auto events_in_window = static_cast<int>(state.range(0));
    const double step = 44.0 / events_in_window;
    for (int i = 0; i < events_in_window; ++i) {
        now += step;
        monitor.record_success(0.5);
    }
    for (auto _ : state) {
        now += step;
        monitor.record_success(0.5);
        benchmark::DoNotOptimize(monitor.snapshot());
    }
}
BENCHMARK(BM_MonitorRecordAndSnapshot)->Arg(100)->Arg(1000);

}  // namespace
