// The metadata file beside a library dataset (Config/metadata/<file>.metadata.json),
// read by the library's listing, the Historical Data Manager's catalogue, its
// repair scan and its verification. Whatever the file holds, none of them
// raises: a file that cannot be read is a dataset without metadata, and what
// it claims against the data file is for the verification to report.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/IsoTime.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "instruments/repository_context_bridge.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "storage/ApplicationLayout.hpp"
#include "storage/DataRepository.hpp"
#include "storage/RecordSchema.hpp"
#include "storage/StorageSettings.hpp"
#include "storage/UniversalDataset.hpp"
#include "storage/UserDataManager.hpp"

namespace {

using namespace tav;
using namespace tav::storage;

RecordTimestamp minute(int day, int minute_of_day) {
    return RecordTimestamp::aware(core::UtcTime{std::chrono::sys_days{std::chrono::year{2024} / 1 / day}.time_since_epoch() +
                                                std::chrono::minutes(minute_of_day)});
}

UserDataManager workspace_at(const std::filesystem::path& root) {
    std::filesystem::create_directories(root);
    return UserDataManager(ApplicationLayout::from_project_root(root), std::nullopt,
                           [](const std::string&) { return std::optional<std::string>{}; });
}

//! A library with one canonical candle file, as a download leaves it.
struct Library {
    DataRepository repository;
    std::filesystem::path metadata;

    explicit Library(const std::filesystem::path& root)
        : repository(StorageSettings(workspace_at(root)), instruments::replay_context_form_builder()) {
        DatasetMetadata about(core::MarketId::FOREX, core::ExchangeId::FOREX_VIRTUAL, "EURUSD", "dukascopy", "UTC",
                              "M1", UniversalRecordType::OHLCV);
        const UniversalDataset dataset = UniversalDataset(std::move(about), ohlcv_schema())
                                             .with_records({OHLCRecord(minute(2, 0), 1.1, 1.2, 1.0, 1.15, 10.0),
                                                            OHLCRecord(minute(2, 1), 1.15, 1.16, 1.1, 1.12),
                                                            OHLCRecord(minute(20, 5), 1.2, 1.3, 1.1, 1.25, 2.0)});
        const HistoricalDataRequest request("dukascopy", "EURUSD", "EURUSD", core::MarketId::FOREX,
                                            core::ExchangeId::FOREX_VIRTUAL, UniversalRecordType::OHLCV, minute(1, 0),
                                            minute(31, 0), "M1");
        metadata = repository.metadata_path(repository.publish_universal_dataset(dataset, request));
    }
};

Library& dataset_metadata_library() {
    static Library library(tav::fuzz::scratch_folder() / "app");
    return library;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked([](const std::filesystem::path& folder) {
        const Library library(tav::fuzz::scratch_folder() / "seed");
        tav::fuzz::copy_seed(library.metadata, folder / "candles.metadata.json");
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Library& library = dataset_metadata_library();
    tav::fuzz::write_file(library.metadata, {data, size});
    (void)library.repository.scan_datasets();
    (void)library.repository.take_damaged_files();

    providers::HistoricalDataManager::Collaborators parts;
    parts.repository = &library.repository;
    providers::HistoricalDataManager manager(std::move(parts));
    (void)manager.refresh_catalog_from_repository();
    (void)manager.discover_repair_issues();
    for (const auto& dataset : manager.datasets()) {
        (void)manager.plan_verification(dataset.dataset_id);
        (void)manager.verify_dataset(dataset.dataset_id);
    }
    // Metadata files set aside would pile up over a run.
    for (const auto& entry : std::filesystem::directory_iterator(library.metadata.parent_path())) {
        if (entry.path() != library.metadata) {
            std::filesystem::remove_all(entry.path());
        }
    }
    return 0;
}
