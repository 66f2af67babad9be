// storage/DataRepositoryTemporaries.cpp
//
// The library's start-up sweep of the working files its writers leave when the
// process is killed mid-write (see DataRepository::remove_stale_temporaries).
#include <string_view>

#include "core/StaleTemporaries.hpp"
#include "storage/DataRepository.hpp"
#include "storage/dataset_catalog.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace tav::storage {

namespace fs = std::filesystem;

void DataRepository::remove_stale_temporaries() const {
    using core::remove_stale_temporaries;
    namespace names = core::temp_names;
    const auto ending = [](std::string_view suffix) {
        return [suffix](std::string_view destination) { return destination.ends_with(suffix); };
    };
    const fs::path ticks = tick_folder();
    // Containers (and the tick CSVs the downloader may write beside them). A
    // merge's temporary is the download orchestration's to clean up.
    (void)remove_stale_temporaries(ticks, vaza_temp_name_scheme(VAZATempName::PART),
                                   [](std::string_view destination) {
                                       return destination.ends_with(".vaza") || destination.ends_with(".csv");
                                   });
    // Tick CSVs a downloader writes whole.
    (void)remove_stale_temporaries(ticks, names::hidden_unique(), ending(".csv"));
    // Candle files: the merged publication's staged file and backup, the
    // downloader's ".part", and the files the downloads write or fold whole.
    const fs::path candles = candle_folder();
    (void)remove_stale_temporaries(candles, names::hidden_per_thread(".tmp"), ending(".csv"));
    (void)remove_stale_temporaries(candles, names::hidden_per_thread(".backup"), ending(".csv"));
    (void)remove_stale_temporaries(candles, names::suffix(".part"), ending(".csv"));
    (void)remove_stale_temporaries(candles, names::hidden_unique(), ending(".csv"));
    (void)remove_stale_temporaries(metadata_folder(), names::hidden_per_thread(".tmp"), ending(".json"));
    const fs::path config = user_data_manager_.get_config_directory();
    (void)remove_stale_temporaries(config, names::hidden_unique(), [](std::string_view destination) {
        return destination == "symbols.json" || destination == DATASET_CATALOGUE_FILE_NAME;
    });
    (void)remove_stale_temporaries(config / DOWNLOAD_RESUME_FOLDER_NAME, names::hidden_unique(),
                                   ending("_resume.json"));
}

}  // namespace tav::storage
