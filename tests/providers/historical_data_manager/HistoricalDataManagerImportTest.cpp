// tests/providers/historical_data_manager/HistoricalDataManagerImportTest.cpp
//
// Imports through the manager over a real repository: the saved profiles, the
// history of every run, the execution rows, and the conversion follow-up of a
// successful import only.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "providers/ImportTestSupport.hpp"
#include "core/IsoTime.hpp"
#include "instruments/FxcpError.hpp"
#include "providers/historical_data_manager/DatasetEntryMapping.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/provider_sdk/RecordTimeText.hpp"
#include "providers/zerodha/HistoricalCandleCheckpointStore.hpp"
#include "providers/zerodha/InstrumentMasterCache.hpp"
#include "providers/zerodha/ZerodhaInstrumentMasterParser.hpp"
#include "storage/RepositoryFixture.hpp"
#include "support/PublicationKills.hpp"

namespace tav::providers {
namespace {

using imports::ImportOptions;
using imports::ImportResult;
using imports::ImportSessionStatus;
using imports::testing::ImportTempFolder;
using imports::testing::tick_file;

//! A conversion-pack preparer over a store in the test's workspace whose
//! source acquisition records each request and always fails, as when no
//! source can be found or downloaded.
struct RecordingPreparation {
    std::vector<std::pair<std::string, core::UtcTime>> requests;
    std::shared_ptr<instruments::FxcpPreparationService> service;

    explicit RecordingPreparation(const std::filesystem::path& internal_root) {
        service = std::make_shared<instruments::FxcpPreparationService>(
            instruments::FxcpStore(internal_root), "dukascopy",
            [this](const std::string& pair, core::UtcTime start, core::UtcTime,
                   const instruments::FxcpAcquisitionControl&) -> instruments::FxcpAcquisition {
                requests.emplace_back(pair, start);
                throw instruments::FxcpAcquisitionError("No source ticks for " + pair + ".");
            },
            internal_root.parent_path() / "Logs");
    }
};

ImportOptions eurusd_options(const std::string& account_currency = {}) {
    ImportOptions options;
    options.symbol_id = "EURUSD";
    options.market_id = core::MarketId::FOREX;
    options.exchange_id = core::ExchangeId::FOREX_VIRTUAL;
    options.timezone = {imports::ImportTimezoneMode::UTC, "UTC", "", imports::empty_metadata()};
    if (!account_currency.empty()) {
        options.metadata = {{"account_currency", account_currency}};
    }
    return options;
}

imports::ImportProfile ticks_profile(std::string id) {
    imports::ImportProfile profile;
    profile.profile_id = std::move(id);
    profile.display_name = "Ticks";
    profile.adapter_id = "csv";
    profile.header_fingerprint = "0123456789abcdef01234567";
    return profile;
}

class HistoricalDataManagerImportTest : public storage::testing::RepositoryTest {
protected:
    ImportTempFolder files_;
    RecordingPreparation preparation_{repository.user_data_manager().get_internal_forex_conversion_directory()};

    HistoricalDataManager manager() {
        HistoricalDataManager::Collaborators parts;
        parts.repository = &repository;
        parts.conversion_pack_preparer = preparation_.service;
        return HistoricalDataManager(std::move(parts));
    }
    [[nodiscard]] std::filesystem::path profile_file() const {
        return repository.user_data_manager().get_config_directory() / "import_profiles.json";
    }
};

TEST_F(HistoricalDataManagerImportTest, EveryRunIsRecordedAndOnlySuccessIsPreparedForConversion) {
    HistoricalDataManager manager = this->manager();
    const auto file = files_.write("EURUSD.csv", tick_file(400, 100, "2024-01-04"));
    const auto broken = files_.write("broken.csv", "x\n");

    ImportRun run;
    run.options = eurusd_options(" gbp ");
    const ImportResult imported = manager.run_import_path(file, run);
    ASSERT_TRUE(imported.success) << imported.to_dict().dump();
    const ImportResult failed = manager.run_import_path(broken, {});
    EXPECT_FALSE(failed.success);
    ImportRun named;
    named.request_id = "mine";
    named.options = eurusd_options();
    const ImportResult again = manager.run_import_path(file, named);
    ASSERT_TRUE(again.success);

    // A GBP account needs GBPUSD from a week before the whole stored range
    // (not the preview's first rows); a USD account needs nothing.
    ASSERT_EQ(preparation_.requests.size(), 1u);
    EXPECT_EQ(preparation_.requests[0].first, "GBPUSD");
    EXPECT_EQ(core::format_iso_utc(preparation_.requests[0].second).substr(0, 10), "2023-12-26");

    // Errors add the warning and statistics; the import stays successful.
    const std::string warning =
        "Imported market data is preserved. Conversion coverage is required before affected monetary trading is "
        "available.";
    EXPECT_EQ(imported.warnings.back(), warning);
    EXPECT_EQ(imported.statistics.at("conversion_readiness"), "conversion_coverage_required");
    EXPECT_EQ(imported.statistics.at("conversion_pack_acquisitions"), 0);
    EXPECT_EQ(imported.statistics.at("conversion_required_pairs"), core::Json::array({"GBPUSD"}));
    EXPECT_EQ(again.statistics.at("conversion_readiness"), "trade_ready");
    EXPECT_TRUE(std::find(again.warnings.begin(), again.warnings.end(), warning) == again.warnings.end());
    EXPECT_FALSE(failed.statistics.contains("conversion_readiness"));

    // The readiness record sits under the stored file; the later USD run replaced it.
    const std::string stored = imported.acquisition_result->at("vaza_path").get<std::string>();
    EXPECT_EQ(std::filesystem::path(stored).filename(), "EURUSD_2024-01-02_2024-01-04_ticks.vaza");
    const core::Json record =
        preparation_.service->store().readiness(std::filesystem::weakly_canonical(stored).string());
    EXPECT_EQ(record.at("status"), "trade_ready");
    EXPECT_EQ(record.at("required_account_currency"), "USD");
    EXPECT_EQ(record.at("account_currencies"), core::Json::array({"USD"}));
    EXPECT_EQ(record.at("optional_status"), "not_prepared");
    EXPECT_EQ(record.at("market_data_status"), "ready");
    EXPECT_EQ(record.at("primary_provenance").at("import_source"), "EURUSD.csv");
    EXPECT_EQ(record.at("primary_provenance").at("import_adapter_id"), again.detection->adapter_id);
    EXPECT_EQ(iso_text(*safe_to_datetime(record.at("coverage_start").get<std::string>())).substr(0, 10),
              "2024-01-02");

    const std::vector<ImportRequestRecord> history = manager.import_history();
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].request_id.rfind("import-", 0), 0u);
    EXPECT_EQ(history[0].request_id.size(), std::string("import-").size() + 16);
    EXPECT_NE(history[0].request_id, history[1].request_id);
    EXPECT_EQ(history[2].request_id, "mine");
    EXPECT_EQ(history[1].result->status, ImportSessionStatus::FAILED);
    EXPECT_EQ(history[1].options.symbol_id, "");
    EXPECT_EQ(history[0].source.display_name, "EURUSD.csv");
    EXPECT_EQ(manager.diagnostics().at("import_requests"), 3);

    const std::vector<storage::MetadataMap> rows = manager.execution_history();
    ASSERT_EQ(rows.size(), 3u);
    std::vector<std::string> datasets;
    for (const auto& row : rows) {
        EXPECT_EQ(row.at("kind"), "Import");
        EXPECT_EQ(row.at("provider"), "import");
        EXPECT_EQ(row.at("retry_count"), 0);
        EXPECT_FALSE(row.contains("duration"));
        datasets.push_back(row.at("dataset").get<std::string>());
    }
    std::sort(datasets.begin(), datasets.end());
    EXPECT_EQ(datasets, (std::vector<std::string>{"EURUSD", "EURUSD", "broken.csv"}));
    const auto mine = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.at("execution_id") == "mine"; });
    ASSERT_NE(mine, rows.end());
    EXPECT_EQ(mine->at("status"), "completed");
    EXPECT_EQ(mine->at("adapter"), "csv");
    EXPECT_EQ(mine->at("rows_read"), 400);
    EXPECT_EQ(mine->at("exchange"), "forex");
    EXPECT_EQ(mine->at("validation_result"), "passed");
}

TEST_F(HistoricalDataManagerImportTest, AFailingPreparationLeavesTheImportSuccessful) {
    // An account code that is no currency fails the preparation itself.
    HistoricalDataManager manager = this->manager();
    const auto file = files_.write("EURUSD.csv", tick_file(20, 0, ""));
    ImportRun run;
    run.options = eurusd_options("E1");
    const ImportResult result = manager.run_import_path(file, run);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.status, ImportSessionStatus::COMPLETED);
    EXPECT_EQ(result.statistics.at("conversion_readiness"), "failed");
    EXPECT_FALSE(result.warnings.empty());
    EXPECT_EQ(manager.import_history().size(), 1u);
}

TEST_F(HistoricalDataManagerImportTest, ProfilesAreSavedLoadedAndSurviveADamagedFile) {
    {
        HistoricalDataManager manager = this->manager();
        ASSERT_TRUE(manager.import_profile_store());
        EXPECT_EQ(manager.import_profile_store()->path(), profile_file());
        EXPECT_TRUE(manager.import_profile_registry()->all().empty());
        const auto before = manager.import_profile_registry();
        manager.save_import_profile(ticks_profile("Ticks-One"));
        EXPECT_THROW(manager.save_import_profile(ticks_profile("  ")), core::ValueError);
        // A snapshot taken earlier never changes under its holder.
        EXPECT_TRUE(before->all().empty());
        ASSERT_EQ(manager.import_profile_registry()->all().size(), 1u);
    }
    EXPECT_EQ(this->manager().import_profile_registry()->get("ticks-one").display_name, "Ticks");

    std::ofstream(profile_file(), std::ios::trunc) << "{\"version\": 7, \"profiles\": []}";
    HistoricalDataManager damaged = this->manager();
    EXPECT_TRUE(damaged.import_profile_registry()->all().empty());
    std::ifstream kept(profile_file());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "{\"version\": 7, \"profiles\": []}");
}

TEST_F(HistoricalDataManagerImportTest, TheImportHistoryIsKeptInTheWorkspaceAndADamagedFileStartsItAfresh) {
    const auto history_file = repository.user_data_manager().get_config_directory() / "import_history.json";
    std::vector<storage::MetadataMap> before;
    {
        HistoricalDataManager manager = this->manager();
        ImportRun run;
        run.options = eurusd_options();
        ASSERT_TRUE(manager.run_import_path(files_.write("EURUSD.csv", tick_file(30, 0, "2024-01-02")), run).success);
        (void)manager.run_import_path(files_.write("broken.csv", "x\n"), {});
        (void)manager.record_refused_import(imports::ImportSource::from_path(files_.path() / "unsafe.zip"), {},
                                            "The selected ZIP archive contains an unsafe file path.",
                                            "file_unreadable");
        before = manager.execution_history();
        ASSERT_EQ(before.size(), 3U);
    }
    // A later start reads the same runs: the rows of the execution history are equal field by field.
    {
        HistoricalDataManager restarted = this->manager();
        EXPECT_EQ(restarted.execution_history(), before);
        const auto history = restarted.import_history();
        ASSERT_EQ(history.size(), 3U);
        EXPECT_EQ(history[2].result->errors,
                  std::vector<std::string>{"The selected ZIP archive contains an unsafe file path."});
        EXPECT_EQ(history[2].result->statistics.value("error_category", ""), "file_unreadable");
        EXPECT_EQ(history[0].options.symbol_id, "EURUSD");
    }

    std::ofstream(history_file, std::ios::trunc) << "{\"version\": 1, \"imports\": [{\"created_at\": 5}]}";
    HistoricalDataManager damaged = this->manager();
    EXPECT_TRUE(damaged.import_history().empty());
    (void)damaged.run_import_path(files_.write("broken2.csv", "x\n"), {});
    EXPECT_EQ(this->manager().import_history().size(), 1U);
}

// A save of the history killed at each step of its publication leaves the
// earlier history or the new one, and the next start leaves no temporary file.
TEST_F(HistoricalDataManagerImportTest, AHistorySaveKilledAtEachStepLeavesNothingBehindAfterTheNextStart) {
    const auto config = repository.user_data_manager().get_config_directory();
    const auto refuse = [&](HistoricalDataManager& manager, const char* name) {
        (void)manager.record_refused_import(imports::ImportSource::from_path(files_.path() / name), {},
                                            "The selected ZIP archive contains an unsafe file path.",
                                            "file_unreadable");
    };
    for (const auto step : {core::PublicationStep::TEMP_WRITTEN, core::PublicationStep::SYNCED,
                            core::PublicationStep::BEFORE_RENAME, core::PublicationStep::RENAMED}) {
        const tav::test::KillPoint point{step, "import_history.json"};
        SCOPED_TRACE(::testing::PrintToString(point));
        std::filesystem::remove(config / "import_history.json");
        {
            HistoricalDataManager first = this->manager();
            refuse(first, "first.zip");
        }
        ASSERT_EQ(tav::test::run_killed_at(point,
                                           [&] {
                                               HistoricalDataManager second = this->manager();
                                               refuse(second, "second.zip");
                                           }),
                  tav::test::KillOutcome::KILLED);
        ASSERT_TRUE(tav::test::run_as_next_start([&] { (void)this->manager(); }));
        for (const auto& entry : std::filesystem::directory_iterator(config)) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.find("import_history.json") != std::string::npos && name != "import_history.json")
                << name;
        }
        EXPECT_EQ(this->manager().import_history().size(), step == core::PublicationStep::RENAMED ? 2U : 1U);
    }
}

// The provider files of the workspace, each write killed before its rename:
// the next start of its owner (the manager for the import profiles, the
// broker's instrument master and its download checkpoints) leaves no
// temporary file beside it.
TEST_F(HistoricalDataManagerImportTest, ProviderFilesKilledMidWriteLeaveNothingAfterTheirOwnersStart) {
    const auto config = repository.user_data_manager().get_config_directory();
    const auto master = config / "instrument_masters" / "zerodha.json";
    const auto checkpoints = config / "download_checkpoints" / "zerodha";
    const auto day = [](int hour) {
        return storage::RecordTimestamp::aware(
            core::UtcTime{std::chrono::sys_days{std::chrono::year{2024} / 1 / 2} + std::chrono::hours(hour)});
    };
    const HistoricalDataPlan plan{.request = storage::HistoricalDataRequest(
                                      "zerodha", "RELIANCE", "NSE:RELIANCE", core::MarketId::NSE, core::ExchangeId::NSE,
                                      storage::UniversalRecordType::OHLCV, day(0), day(23), "1m")};
    const HistoricalDataPlanWindow window{.start_datetime = day(0), .end_datetime = day(23), .window_id = "w1",
                                          .sequence = 1};
    const struct {
        tav::test::KillPoint point;
        std::function<void()> write;
        std::function<void()> start;
        std::filesystem::path folder;
    } kills[] = {
        {{core::PublicationStep::SYNCED, "import_profiles.json"},
         [&] {
             imports::ImportProfileStore(config / imports::ImportProfileStore::FILE_NAME)
                 .save(imports::ImportProfileRegistry({ticks_profile("ticks")}));
         },
         [&] { (void)this->manager(); }, config},
        {{core::PublicationStep::TEMP_WRITTEN, "zerodha.json"},
         [&] {
             (void)zerodha::InstrumentMasterCache("zerodha", {.storage_path = master}).ensure([] {
                 return zerodha::parse_zerodha_instrument_master(
                     "instrument_token,tradingsymbol,name,tick_size,lot_size,instrument_type,segment,exchange\n"
                     "738561,RELIANCE,Reliance Industries,0.05,1,EQ,NSE,NSE\n");
             });
         },
         [&] { (void)zerodha::InstrumentMasterCache("zerodha", {.storage_path = master}); }, master.parent_path()},
        {{core::PublicationStep::BEFORE_RENAME, "*"},
         [&] {
             zerodha::HistoricalCandleCheckpointStore("zerodha", checkpoints)
                 .save_window(plan, window, "738561", {storage::OHLCRecord(day(4), 2500, 2510, 2495, 2505, 10)},
                              core::Json{{"status", "valid"}});
         },
         [&] { (void)zerodha::HistoricalCandleCheckpointStore("zerodha", checkpoints); }, checkpoints},
    };
    const auto temporaries = [](const std::filesystem::path& folder) {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".tmp")) found.push_back(name);
        }
        return found;
    };
    for (const auto& kill : kills) {
        SCOPED_TRACE(::testing::PrintToString(kill.point));
        ASSERT_EQ(tav::test::run_killed_at(kill.point, kill.write), tav::test::KillOutcome::KILLED);
        ASSERT_EQ(temporaries(kill.folder).size(), 1U);
        ASSERT_TRUE(tav::test::run_as_next_start(kill.start));
        EXPECT_EQ(temporaries(kill.folder), std::vector<std::string>{});
    }
}

TEST(HistoricalDataManagerWithoutRepository, HasNoProfileStoreAndMakesNoSession) {
    HistoricalDataManager manager;
    EXPECT_FALSE(manager.import_profile_store());
    manager.save_import_profile(ticks_profile("kept-in-memory"));
    EXPECT_EQ(manager.import_profile_registry()->all().size(), 1u);
    try {
        (void)manager.create_import_session(imports::ImportSource::from_path("x.csv"));
        ADD_FAILURE();
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "A repository is required to create ImportSession instances.");
    }
    EXPECT_THROW((void)manager.run_import_path("x.csv"), core::ValueError);
    EXPECT_TRUE(manager.import_history().empty());
}

}  // namespace
}  // namespace tav::providers
