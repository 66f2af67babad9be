// A saved candle window of an interrupted broker download. A document that
// does not read back is moved aside and the window fetched again; a document
// that reads must give the rows of its window or none.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/support/FuzzInput.hpp"
#include "providers/zerodha/HistoricalCandleCheckpointStore.hpp"

namespace {

using namespace tav;
using namespace tav::providers;
using namespace tav::providers::zerodha;

storage::RecordTimestamp checkpoint_fuzz_at(int day, int hour) {
    const auto date = std::chrono::sys_days{std::chrono::year{2024} / 1 / day};
    return storage::RecordTimestamp::aware(core::UtcTime{
        std::chrono::duration_cast<core::Microseconds>((date + std::chrono::hours(hour)).time_since_epoch())});
}

const HistoricalDataPlan& checkpoint_fuzz_plan() {
    static const HistoricalDataPlan plan{
        .request = storage::HistoricalDataRequest("zerodha", "RELIANCE", "NSE:RELIANCE", core::MarketId::NSE,
                                                  core::ExchangeId::NSE, storage::UniversalRecordType::OHLCV,
                                                  checkpoint_fuzz_at(1, 0), checkpoint_fuzz_at(31, 0), "1m")};
    return plan;
}

HistoricalDataPlanWindow checkpoint_fuzz_window() {
    return HistoricalDataPlanWindow{.start_datetime = checkpoint_fuzz_at(1, 0),
                                    .end_datetime = checkpoint_fuzz_at(2, 0),
                                    .window_id = "w1",
                                    .sequence = 1};
}

void write_checkpoint_seeds(const std::filesystem::path& folder) {
    const std::filesystem::path work = tav::fuzz::scratch_folder() / "seed";
    HistoricalCandleCheckpointStore store("zerodha", work);
    storage::MetadataMap metadata;
    metadata["open_interest"] = 15;
    const std::vector<storage::OHLCRecord> rows{
        storage::OHLCRecord(checkpoint_fuzz_at(1, 4), 2500.5, 2510, 2495.25, 2505, 12000, metadata),
        storage::OHLCRecord(checkpoint_fuzz_at(1, 5), 2505, 2507, 2501, 2506)};
    store.save_window(checkpoint_fuzz_plan(), checkpoint_fuzz_window(), "738561", rows,
                      core::Json{{"status", "valid"}, {"rows", 2}});
    tav::fuzz::copy_seed(work / (store.identity(checkpoint_fuzz_plan()) + ".json"), folder / "checkpoint.json");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_checkpoint_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path folder = tav::fuzz::scratch_folder() / "checkpoints";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    HistoricalCandleCheckpointStore store("zerodha", folder);
    tav::fuzz::write_file(folder / (store.identity(checkpoint_fuzz_plan()) + ".json"), {data, size});
    (void)store.status_of(checkpoint_fuzz_plan());
    (void)store.load_window(checkpoint_fuzz_plan(), checkpoint_fuzz_window(), "738561");
    return 0;
}
