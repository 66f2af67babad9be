// The resume plans a download leaves in Config/download_resume
// ("<SYMBOL>_<source>_resume.json"), read as the Downloads tab reads them to
// mark a completed download "Partial" and say which hours it lacks. The input
// holds two plans, split at a form feed. Files that cannot be read are passed
// over; every gap read names its symbol and at least one range, and the
// rows and their texts stay short whatever the plans hold.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/UtcTime.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "providers/market_data_library/DownloadQueueState.hpp"
#include "storage/DatasetCatalogueStore.hpp"
#include "storage/DownloadPlan.hpp"
#include "storage/MarketDatasetInfo.hpp"

namespace {

using namespace tav;
namespace fs = std::filesystem;

// 2024-01-15 10:00 UTC.
const core::UtcTimeNs HOUR{std::chrono::hours(473'458)};

storage::CoverageRange hours(int first, int count) {
    return {HOUR + std::chrono::hours(first), HOUR + std::chrono::hours(first + count) - std::chrono::nanoseconds(1)};
}

void write_seeds(const fs::path& folder) {
    const fs::path config = fuzz::scratch_folder() / "seed";
    storage::DownloadPlan plan;
    plan.symbol = "EURUSD";
    plan.provider = "Dukascopy";
    plan.requested = hours(-24, 72);
    plan.existing = {hours(-24, 24)};
    plan.missing = {hours(0, 2), hours(5, 1), hours(30, 3), hours(40, 1)};
    storage::DownloadResumeStore(config / "EURUSD_Dukascopy_resume.json").save_plan(plan);
    plan.symbol = "GBPUSD";
    plan.missing = {hours(1, 1)};
    storage::DownloadResumeStore(config / "GBPUSD_Dukascopy_resume.json").save_plan(plan);
    fuzz::write_seed(folder / "two_plans.txt", fuzz::read_text(config / "EURUSD_Dukascopy_resume.json") + "\f" +
                                                   fuzz::read_text(config / "GBPUSD_Dukascopy_resume.json"));
    fuzz::write_seed(folder / "damaged_ranges.txt",
                     R"({"symbol": " eurusd ", "provider": "dukascopy", "missing": [{"start": "2024-01-15T12:00:00",)"
                     R"( "end": "2024-01-15T10:00:00"}, {"start": 5, "end": "x"}, [], {"start": "2024-01-15",)"
                     R"( "end": "2024-01-16T00:00:00+02:00"}]})"
                     "\f{\"symbol\": \"GBPUSD\", \"missing\": {}}");
}

std::vector<storage::MarketDatasetInfo> datasets() {
    std::vector<storage::MarketDatasetInfo> list;
    for (const char* symbol : {"EURUSD", "GBPUSD", "eurusd"}) {
        storage::MarketDatasetInfo dataset;
        dataset.symbol = symbol;
        dataset.dataset_type = "tick";
        dataset.timeframe = "Tick";
        dataset.start_date = "2024-01-14";
        dataset.end_date = "2024-01-16";
        dataset.provider = "Dukascopy";
        dataset.last_updated = "2024-01-16T08:00:00+00:00";
        list.push_back(dataset);
    }
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::split_parts(fuzz::as_text(data, size), 2);
    const fs::path folder = fuzz::scratch_folder() / "download_resume";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fuzz::write_seed(folder / "EURUSD_Dukascopy_resume.json", parts[0]);
    fuzz::write_seed(folder / "GBPUSD_Dukascopy_resume.json", parts[1]);

    const std::vector<providers::DownloadGap> gaps = providers::read_download_gaps(folder);
    for (const providers::DownloadGap& gap : gaps) {
        fuzz::require(!gap.symbol.empty() && !gap.missing.empty(), "a gap names its symbol and a range");
        fuzz::require(providers::missing_hours_text(gap.missing).size() < 256, "a gap's text stays short");
    }
    const auto rows = providers::completed_download_rows(datasets(), "America/New_York", {"dukascopy"}, gaps);
    fuzz::require(rows.size() == 3, "every download is listed once");
    for (const providers::CompletedDownloadRow& row : rows) {
        fuzz::require(row.badge == (row.missing.empty() ? "Completed" : "Partial") && row.missing.size() < 256,
                      "a row is partial exactly when it names missing hours, in a short text");
    }
    return 0;
}
