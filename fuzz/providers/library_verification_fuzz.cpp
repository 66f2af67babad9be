// The library's candle files as the Historical Data Manager finds them (left
// by another version, copied in by hand, damaged): a download's candles are
// published into the symbol's canonical file, merging the rows it holds (or
// beside it when the file's metadata names another provider), and
// then every dataset of the library is listed and verified, and its repair
// issues and statistics are asked for. The input holds the canonical file,
// its metadata, another dataset's file and its metadata, split at form feeds.
// Every input ends in a published file or in the publication's own errors; a
// refused publication leaves the canonical file as it was, a published one
// holds the download's candles in time order; a verification fails exactly
// when it names an error.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "instruments/repository_context_bridge.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "storage/DataRepository.hpp"
#include "storage/UniversalDataset.hpp"

namespace {

using namespace tav;
using namespace tav::providers;
namespace fs = std::filesystem;

constexpr const char* OTHER_FILE = "GBPUSD_2024-01-02_2024-01-03_M1.csv";

storage::RecordTimestamp at(const char* text) {
    return storage::RecordTimestamp::aware(core::parse_iso_datetime(text)->utc_us());
}

storage::UniversalDataset download() {
    storage::DatasetMetadata metadata(core::MarketId::FOREX, core::ExchangeId::FOREX_VIRTUAL, "EURUSD", "dukascopy",
                                      "UTC", "M1", storage::UniversalRecordType::OHLCV);
    return storage::UniversalDataset(std::move(metadata), storage::ohlcv_schema())
        .with_records({storage::OHLCRecord(at("2024-01-02T10:00"), 1.1, 1.2, 1.0, 1.15, 3.0),
                       storage::OHLCRecord(at("2024-01-02T10:01"), 1.15, 1.25, 1.1, 1.2, 2.0),
                       storage::OHLCRecord(at("2024-01-03T00:00"), 1.2, 1.3, 1.2, 1.25, std::nullopt)});
}

storage::HistoricalDataRequest download_request() {
    return storage::HistoricalDataRequest("dukascopy", "EURUSD", "EURUSD", core::MarketId::FOREX,
                                          core::ExchangeId::FOREX_VIRTUAL, storage::UniversalRecordType::OHLCV,
                                          at("2024-01-01T00:00"), at("2024-01-31T00:00"), "M1");
}

storage::StorageSettings settings_on(const fs::path& root) {
    fs::create_directories(root);
    return storage::StorageSettings(storage::UserDataManager(storage::ApplicationLayout::from_project_root(root),
                                                             std::nullopt, [](const std::string&) {
                                                                 return std::optional<std::string>{};
                                                             }));
}

//! A repository over an application root of its own in the scratch folder.
struct Library {
    explicit Library(const fs::path& root)
        : repository(settings_on(root), instruments::replay_context_form_builder()) {}
    storage::DataRepository repository;
    [[nodiscard]] fs::path canonical() const { return repository.canonical_candle_path("EURUSD", "M1", "dukascopy"); }
    [[nodiscard]] fs::path other() const { return repository.candle_folder() / OTHER_FILE; }
};

void write_seeds(const fs::path& folder) {
    Library library(fuzz::scratch_folder() / "seed");
    const fs::path published = library.repository.publish_universal_dataset(download(), download_request());
    std::vector<storage::CandleFileRow> rows = storage::DataRepository::read_existing_candle_rows(published);
    rows.resize(2);
    fs::create_directories(library.other().parent_path());
    fuzz::write_seed(library.other(), "time,open,high,low,close,volume\n2024-01-02T00:00:00+00:00,1.2,1.3,1.1,1.25,\n"
                                      "2024-01-03T00:00:00+00:00,1.2,1.3,1.1,1.25,4\n");
    (void)library.repository.write_dataset_metadata("candle", library.other(), "GBPUSD", "M1", at("2024-01-02T00:00"),
                                                    at("2024-01-03T00:00"), "dukascopy");
    const std::string files = fuzz::read_text(published) + "\f" +
                              fuzz::read_text(library.repository.metadata_path(published)) + "\f" +
                              fuzz::read_text(library.other()) + "\f" +
                              fuzz::read_text(library.repository.metadata_path(library.other()));
    fuzz::write_seed(folder / "published_library.txt", files);
    fuzz::write_seed(folder / "another_header.txt",
                     "Date,Open,High,Low,Close\n2024.01.02,1,2,0.5,1.5\n\f{\"provider\": 5, \"start_date\": \"x\"}\f"
                     "time,open,high,low,close,volume\n2024-01-02 00:00:00,1,2,3,4,5\n\f[]");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::split_parts(fuzz::as_text(data, size), 4);
    const fs::path root = fuzz::scratch_folder() / "app";
    fs::remove_all(root);
    Library library(root);
    for (const fs::path& file : {library.canonical(), library.other()}) {
        fs::create_directories(file.parent_path());
        fs::create_directories(library.repository.metadata_path(file).parent_path());
    }
    fuzz::write_seed(library.canonical(), parts[0]);
    fuzz::write_seed(library.repository.metadata_path(library.canonical()), parts[1]);
    fuzz::write_seed(library.other(), parts[2]);
    fuzz::write_seed(library.repository.metadata_path(library.other()), parts[3]);

    try {
        const fs::path published = library.repository.publish_universal_dataset(download(), download_request());
        // A canonical file whose metadata names another provider is never
        // merged into: the download gets a file of its own beside it.
        const fs::path beside = library.canonical().parent_path() /
                                (library.canonical().stem().string() + "__dukascopy" +
                                 library.canonical().extension().string());
        fuzz::require(published == library.canonical() ||
                          (published == beside && fuzz::read_text(library.canonical()) == parts[0]),
                      "the download is published into the canonical file, or beside it leaving it as it was");
        const std::vector<storage::CandleFileRow> rows = storage::DataRepository::read_existing_candle_rows(published);
        const storage::UniversalDataset downloaded = download();
        std::size_t held = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            fuzz::require(i == 0 || rows[i - 1].timestamp.utc() < rows[i].timestamp.utc(), "rows in time order");
            for (const storage::OHLCRecord& record : downloaded.ohlc_records()) {
                held += rows[i].timestamp.utc() == record.timestamp.utc() ? 1 : 0;
            }
        }
        fuzz::require(held == downloaded.record_count(), "the published file holds the download's candles");
    } catch (const core::Error&) {
        fuzz::require(fuzz::read_text(library.canonical()) == parts[0], "a refused publication leaves the file as it was");
    }

    HistoricalDataManager::Collaborators collaborators;
    collaborators.repository = &library.repository;
    HistoricalDataManager manager(std::move(collaborators));
    fuzz::allow_errors<core::Error>([&] { (void)manager.refresh_catalog_from_repository(); });
    const std::vector<VerificationCheck> every_check{VerificationCheck::INTEGRITY, VerificationCheck::COVERAGE,
                                                     VerificationCheck::VAZA,      VerificationCheck::METADATA,
                                                     VerificationCheck::HASH,      VerificationCheck::VERSION};
    for (const HistoricalDatasetMetadata& entry : manager.datasets()) {
        const VerificationResult result = manager.verify_dataset(entry.dataset_id, every_check);
        fuzz::require((result.status == VerificationStatus::FAILED) == !result.errors.empty(),
                      "a verification fails exactly when it names an error");
        (void)manager.coverage_for(entry.symbol_id, entry.provider_id);
    }
    (void)manager.discover_repair_issues("EUR");
    (void)manager.dataset_statistics();
    (void)manager.diagnostics();
    return 0;
}
