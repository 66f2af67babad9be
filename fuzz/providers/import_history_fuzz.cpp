// The import history kept in the workspace, "import_history.json": all or
// nothing, so a damaged file ends in the store's one ValueError and no
// history. Whatever loads is written back and reads again the same.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/Errors.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/historical_data_manager/ImportHistoryStore.hpp"

namespace {

using namespace tav;
using namespace tav::providers;

void write_import_history_seeds(const std::filesystem::path& folder) {
    const auto file = tav::fuzz::scratch_folder() / "seed" / ImportHistoryStore::FILE_NAME;
    HistoricalDataManager::Collaborators parts;
    parts.import_history_store.emplace(file);
    HistoricalDataManager manager(std::move(parts));
    imports::ImportOptions options;
    options.symbol_id = "EURUSD";
    options.timeframe = "M1";
    (void)manager.record_refused_import(imports::ImportSource::from_path("/data/EURUSD.zip"), options,
                                        "The selected ZIP archive contains an unsafe file path.", "file_unreadable");
    (void)manager.record_refused_import(imports::ImportSource::from_path("/data/empty.csv"), {},
                                        "The selected file holds no rows.");
    tav::fuzz::copy_seed(file, folder / ImportHistoryStore::FILE_NAME);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_import_history_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ImportHistoryStore store(tav::fuzz::input_file(data, size, ImportHistoryStore::FILE_NAME));
    std::optional<std::vector<ImportRequestRecord>> loaded;
    tav::fuzz::allow_errors<core::ValueError>([&] { loaded = store.load(); });
    if (!loaded) {
        return 0;
    }
    store.save(*loaded);
    if (store.load().size() != loaded->size()) {
        __builtin_trap();  // the history does not survive its own round trip
    }
    return 0;
}
