// Storing a 5 M-tick universal dataset as a VAZA container through the
// acquisition's storing step (write, publication check, commit), beside the
// floor it stands on: the same ticks written straight through
// OVTBinaryWriter::write_records. Aim: >= 2 M ticks/s, peak resident memory
// <= 2x the dataset's records (counter "peak_to_records").
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "../support/PeakResidentMemory.hpp"
#include "providers/historical_data_acquisition/AcquisitionStages.hpp"
#include "storage/DataRepository.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace {

using namespace tav;
namespace fs = std::filesystem;

constexpr std::size_t TICKS = 5'000'000;
const core::UtcTime FIRST = core::from_epoch_us(1'704'153'600'000'000LL);  // 2024-01-02

fs::path vaza_integration_bench_bench_root() {
    static const fs::path root = fs::temp_directory_path() / ("tav-vaza-integration-" + std::to_string(::getpid()));
    return root;
}

storage::UniversalDataset make_dataset() {
    storage::DatasetMetadata metadata(core::MarketId::FOREX, core::ExchangeId::FOREX_VIRTUAL, "EURUSD", "csv", "UTC",
                                      "Tick", storage::UniversalRecordType::TICK);
    std::vector<storage::TickRecord> records;
    records.reserve(TICKS);
    for (std::size_t i = 0; i < TICKS; ++i) {
        const double bid = 1.1 + 0.00001 * static_cast<double>(i % 500);
        records.emplace_back(storage::RecordTimestamp::aware(FIRST + core::Microseconds(i * 100'000)), bid,
                             bid + 0.0002, 1.0);
    }
    return storage::UniversalDataset(std::move(metadata), storage::tick_schema()).with_records(std::move(records));
}

const storage::UniversalDataset& dataset() {
    static const storage::UniversalDataset made = make_dataset();
    return made;
}

void BM_StoreUniversalTicksAsVaza(benchmark::State& state) {
    const storage::UniversalDataset& ticks = dataset();
    fs::create_directories(vaza_integration_bench_bench_root() / "app");
    storage::DataRepository repository(storage::StorageSettings(storage::UserDataManager(
        storage::ApplicationLayout::from_project_root(vaza_integration_bench_bench_root() / "app"), std::nullopt,
        [](const std::string&) { return std::optional<std::string>{}; })));
    providers::acquisition::AcquisitionRequest request;
    request.repository = &repository;
    request.market_id = core::MarketId::FOREX;
    request.exchange_id = core::ExchangeId::FOREX_VIRTUAL;
    request.symbol_id = "EURUSD";
    request.provider_id = "csv";
    request.start_datetime = storage::RecordTimestamp::aware(FIRST);
    request.end_datetime = storage::RecordTimestamp::aware(FIRST + std::chrono::hours(24 * 6));
    const providers::data_providers::DataProviderRegistry registry;
    const providers::acquisition::NoOpAcquisitionValidator validator;
    const providers::acquisition::NoOpAcquisitionNormalizer normalizer;
    providers::acquisition::AcquisitionLogger logger;
    providers::acquisition::AcquisitionContext context(request, registry, nullptr, validator, normalizer, logger);
    context.universal_dataset = ticks;

    const double record_bytes = static_cast<double>(TICKS * sizeof(storage::TickRecord));
    tav::bench::reset_peak_resident();
    for (auto _ : state) {
        benchmark::DoNotOptimize(providers::acquisition::write_universal_dataset_output(context));
    }
    state.counters["peak_to_records"] = tav::bench::peak_resident_bytes() / record_bytes;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * TICKS));
    fs::remove_all(vaza_integration_bench_bench_root());
}
BENCHMARK(BM_StoreUniversalTicksAsVaza)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteRecordsFloor(benchmark::State& state) {
    std::vector<storage::VAZATickRecord> records;
    records.reserve(TICKS);
    for (const storage::TickRecord& tick : dataset().tick_records()) {
        records.push_back({tick.timestamp.epoch_us() * 1000, tick.bid, tick.ask, tick.volume.value_or(0.0)});
    }
    fs::create_directories(vaza_integration_bench_bench_root());
    const fs::path path = vaza_integration_bench_bench_root() / "floor.vaza";
    for (auto _ : state) {
        storage::OVTBinaryWriter writer(path, core::Json{{"symbol", "EURUSD"}});
        writer.open();
        writer.write_records(records);
        writer.close();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * TICKS));
    fs::remove_all(vaza_integration_bench_bench_root());
}
BENCHMARK(BM_WriteRecordsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
