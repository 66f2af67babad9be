// Records per second through UniversalDataset::with_records for one million
// OHLC records, the way a provider hands a request window over.
#include <benchmark/benchmark.h>

#include <vector>

#include "storage/universal_data_schema.hpp"

namespace {

using namespace tav::storage;

constexpr std::size_t UNIVERSAL_DATASET_BENCH_RECORDS = 1'000'000;

UniversalDataset empty_dataset() {
    return UniversalDataset(DatasetMetadata(tav::core::MarketId::FOREX, tav::core::ExchangeId::FOREX_VIRTUAL,
                                            "EURUSD", "dukascopy", "UTC", "M1", UniversalRecordType::OHLCV),
                            ohlcv_schema());
}

std::vector<OHLCRecord> build_records() {
    std::vector<OHLCRecord> records;
    records.reserve(UNIVERSAL_DATASET_BENCH_RECORDS);
    for (std::size_t i = 0; i < UNIVERSAL_DATASET_BENCH_RECORDS; ++i) {
        const double p = 1.1 + static_cast<double>(i % 1000) * 1e-5;
        records.emplace_back(
            RecordTimestamp::aware(tav::core::from_epoch_us(static_cast<long long>(i) * 60'000'000LL)), p,
            p + 2e-4, p - 2e-4, p + 1e-4, static_cast<double>(i % 97));
    }
    return records;
}

//! The handover alone: records moved in, count and range recomputed.
void BM_WithRecordsOhlcMove(benchmark::State& state) {
    const UniversalDataset base = empty_dataset();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<OHLCRecord> records = build_records();
        state.ResumeTiming();
        UniversalDataset ds = base.with_records(std::move(records));
        benchmark::DoNotOptimize(ds.record_count());
        state.PauseTiming();
        { UniversalDataset discard = std::move(ds); }  // freeing is not part of the handover
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * UNIVERSAL_DATASET_BENCH_RECORDS));
}
BENCHMARK(BM_WithRecordsOhlcMove)->Unit(benchmark::kMillisecond);

//! A provider's whole path: one record per row, then with_records.
void BM_BuildAndWithRecordsOhlc(benchmark::State& state) {
    const UniversalDataset base = empty_dataset();
    for (auto _ : state) {
        UniversalDataset ds = base.with_records(build_records());
        benchmark::DoNotOptimize(ds.record_count());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * UNIVERSAL_DATASET_BENCH_RECORDS));
}
BENCHMARK(BM_BuildAndWithRecordsOhlc)->Unit(benchmark::kMillisecond);

//! with_records from records the caller keeps (a copy is taken).
void BM_WithRecordsOhlcCopy(benchmark::State& state) {
    const UniversalDataset base = empty_dataset();
    const std::vector<OHLCRecord> records = build_records();
    for (auto _ : state) {
        UniversalDataset ds = base.with_records(records);
        benchmark::DoNotOptimize(ds.record_count());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * UNIVERSAL_DATASET_BENCH_RECORDS));
}
BENCHMARK(BM_WithRecordsOhlcCopy)->Unit(benchmark::kMillisecond);

}  // namespace
