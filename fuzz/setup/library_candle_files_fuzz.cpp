// A library dataset's candle files as a replay reads them: the tick-file test
// on the header, then every component of the dataset read with the texts that
// name the file and the line, skipped rows counted, the parts joined in
// order. The input holds the components one after the other, split at each
// form feed. Every input ends in candles or in one of the library's errors.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Errors.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "setup/ReplayDataLoader.hpp"
#include "setup/candle_file_reading.hpp"
#include "setup/replay_dataset_loading.hpp"
#include "storage/DataManager.hpp"
#include "storage/DataRepository.hpp"

namespace {

using namespace tav;

constexpr std::string_view SEEDS[] = {
    "time,open,high,low,close,volume\n2024-01-02T00:00:00+00:00,1.1,1.2,1.0,1.15,10\n"
    "2024-01-02T00:01:00+00:00,1.1,1.2,1.0,1.15,\n",
    "time,open,high,low,close\n2024-01-02 00:00,1,2,0.5,1.5\nnot a row\n2024-01-02 00:02,1,2,0.5,1.5\n\f"
    "time,open,high,low,close\n2024-01-03 00:00,1,2,0.5,1.5\n",
    "Date,Time,Open,High,Low,Close\n2024.01.02,00:05,1,2,0.5,1.5\n\f\f",
    "timestamp,bid,ask\n2024-01-02 00:00:00.123,1.1,1.2\n",
    "open,high\n1,2\n",
};

//! The library and the loader a replay reads through, over an empty workspace in the scratch folder.
struct Library {
    Library()
        : root(fuzz::scratch_folder() / "app"),
          repository(storage::StorageSettings(storage::UserDataManager(
              storage::ApplicationLayout::from_project_root(root), std::nullopt,
              [](const std::string&) { return std::optional<std::string>{}; }))) {}
    std::filesystem::path root;
    storage::DataRepository repository;
    storage::DataManager data_manager;
    setup::ReplayDataSelection selection;
    setup::ReplayRuntimePort runtime;
    setup::ReplayDataLoader loader{repository, data_manager, selection, runtime};
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        int number = 0;
        for (const std::string_view seed : SEEDS) {
            fuzz::write_seed(folder / ("dataset_" + std::to_string(++number) + ".csv"), seed);
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Library library;
    const std::string_view input = fuzz::as_text(data, size);
    storage::MarketDatasetInfo dataset;
    dataset.symbol = "EURUSD";
    std::size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t end = part == 3 ? input.size() : std::min(input.find('\f', start), input.size());
        const std::filesystem::path path = fuzz::scratch_folder() / ("EURUSD_part" + std::to_string(part) + "_M1.csv");
        fuzz::write_seed(path, input.substr(start, end - start));
        dataset.component_paths.push_back(path.string());
        if (end == input.size()) break;
        start = end + 1;
    }
    dataset.path = dataset.component_paths.front();
    fuzz::allow_errors<core::Error>([&] { (void)setup::is_tick_csv_path(dataset.path); });
    fuzz::allow_errors<core::Error>([&] {
        storage::CandleCsvReadReport report;
        (void)setup::read_candle_file(library.data_manager, dataset.path, report);
        (void)setup::skipped_rows_text(dataset.path, report);
    });
    fuzz::allow_errors<core::Error>([&] { (void)library.loader.read_candle_components(dataset); });
    return 0;
}
