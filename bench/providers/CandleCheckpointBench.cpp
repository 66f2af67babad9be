// Saving a 10,000-row window into a candle checkpoint (aim: < 50 ms), beside
// its floor: the canonical JSON text of the same document and one plain write
// of it, without checksums, safe-value filtering or the atomic publish.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "core/Uuid.hpp"
#include "providers/zerodha/HistoricalCandleCheckpointStore.hpp"
#include "providers/zerodha/InstrumentMasterRecord.hpp"

namespace {

using namespace tav;
using namespace tav::providers;
namespace fs = std::filesystem;

constexpr int ROWS = 10'000;

storage::RecordTimestamp minute(int i) {
    return storage::RecordTimestamp::aware(core::UtcTime{core::Microseconds{1'704'166'500'000'000LL + i * 60'000'000LL}});
}

std::vector<storage::OHLCRecord> window_rows() {
    std::vector<storage::OHLCRecord> rows;
    rows.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i) {
        rows.emplace_back(minute(i), 2500.0 + i % 7, 2510.0, 2495.25, 2505.5, 1000 + i);
    }
    return rows;
}

struct Folder {
    fs::path path = fs::temp_directory_path() / ("tav-checkpoint-bench-" + core::random_uuid4());
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

HistoricalDataPlan request_plan() {
    return HistoricalDataPlan{.request = storage::HistoricalDataRequest(
                                  "zerodha", "RELIANCE", "NSE:RELIANCE", core::MarketId::NSE, core::ExchangeId::NSE,
                                  storage::UniversalRecordType::OHLCV, minute(0), minute(ROWS), "1m")};
}

void BM_CheckpointSave10kRows(benchmark::State& state) {
    Folder folder;
    zerodha::HistoricalCandleCheckpointStore store("zerodha", folder.path);
    const HistoricalDataPlan plan = request_plan();
    const HistoricalDataPlanWindow window{.start_datetime = minute(0), .end_datetime = minute(ROWS), .window_id = "w1"};
    const auto rows = window_rows();
    for (auto _ : state) {
        store.save_window(plan, window, "738561", rows, core::Json::object());
    }
}
BENCHMARK(BM_CheckpointSave10kRows)->Unit(benchmark::kMillisecond);

void BM_CheckpointFloorDumpAndWrite10kRows(benchmark::State& state) {
    Folder folder;
    fs::create_directories(folder.path);
    core::Json rows = core::Json::array();
    for (const auto& record : window_rows()) {
        rows.push_back(zerodha::checkpoint_row(record));
    }
    const core::Json document{{"windows", {{"w1", {{"rows", rows}}}}}};
    for (auto _ : state) {
        const std::string text = zerodha::canonical_json(document);
        std::ofstream(folder.path / "floor.json", std::ios::trunc) << text;
    }
}
BENCHMARK(BM_CheckpointFloorDumpAndWrite10kRows)->Unit(benchmark::kMillisecond);

}  // namespace
