#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "instruments/UniversalReplaySession.hpp"
#include "instruments/replay_price_snapshots.hpp"
#include "storage/universal_data_schema.hpp"

namespace {

using namespace std::chrono;
using namespace tav::instruments;
using tav::storage::RecordTimestamp;
using tav::storage::TickRecord;

// Two weeks of forex quotes, one every 10 seconds.
tav::storage::UniversalDataset quotes() {
    std::vector<TickRecord> records;
    const tav::core::UtcTime first = sys_days{year{2026} / January / 5};
    for (int i = 0; i < 14 * 8640; ++i) {
        records.emplace_back(RecordTimestamp::aware(first + seconds{10 * i}), 1.1, 1.1002, 1.0);
    }
    tav::storage::DatasetMetadata meta(tav::core::MarketId::FOREX, tav::core::ExchangeId::FOREX_VIRTUAL, "EURUSD",
                                       "dukascopy", "UTC", "Tick", tav::storage::UniversalRecordType::TICK);
    return tav::storage::UniversalDataset(std::move(meta), tav::storage::tick_schema()).with_records(std::move(records));
}

// One step of the walk: snapshot, tracker events, end check.
void BM_UniversalReplayStep(benchmark::State& state) {
    UniversalReplaySession session(quotes());
    for (auto _ : state) {
        if (!session.has_next()) {
            state.PauseTiming();
            (void)session.restore(tav::core::Json{{"cursor", -1}});
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(session.next_event());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UniversalReplayStep);

void BM_AggregateSnapshotsH1(benchmark::State& state) {
    UniversalReplaySession session(quotes());
    for (auto _ : state) {
        benchmark::DoNotOptimize(aggregate_snapshots(session.snapshots(), "H1", session.context()));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(session.snapshots().size()));
}
BENCHMARK(BM_AggregateSnapshotsH1)->Unit(benchmark::kMillisecond);

}  // namespace
