// Forex conversion coverage of the historical data manager: which datasets
// are forex instruments and which interval they need, the conversion source
// acquirer (library, staging, download through the runtime), explicit,
// download and repair-discovery preparation, and the simulation start's
// binding over the packs the manager prepared.
#include <gtest/gtest.h>

#include <fstream>

#include "core/IsoTime.hpp"
#include "instruments/ConversionContextError.hpp"
#include "instruments/FxcpBinder.hpp"
#include "instruments/FxcpError.hpp"
#include "instruments/FxcpNativeTrace.hpp"
#include "providers/historical_data_manager/DatasetEntryMapping.hpp"
#include "providers/historical_data_manager/DefaultHistoricalDataManager.hpp"
#include "providers/historical_data_manager/FakeDukascopyProvider.hpp"
#include "providers/historical_data_manager/FxcpSourceAcquirer.hpp"
#include "providers/provider_sdk/StubProvider.hpp"
#include "storage/RepositoryFixture.hpp"
#include "storage/ovt_binary_storage.hpp"

namespace tav::providers {
namespace {

namespace fs = std::filesystem;
using storage::RecordTimestamp;
using storage::testing::at;

const RecordTimestamp REPLAY_START = at("2024-03-04T00:00");
const RecordTimestamp REPLAY_END = at("2024-03-05T00:00");
//! The preparer asks for sources from a week before each gap.
const RecordTimestamp LOOKBACK_START = at("2024-02-26T00:00");

using fakes::ns_of;
using fakes::write_pair_ticks;
using fakes::FakeDukascopyProvider;

class ForexConversionCoverageTest : public storage::testing::RepositoryTest {
protected:
    ForexConversionCoverageTest() {
        manager = create_default_historical_data_manager(&repository);
        // The fake takes the place of the Dukascopy provider the manager ships.
        (void)manager->provider_registry().unregister("dukascopy");
        manager->provider_registry().register_provider(dukascopy);
    }

    [[nodiscard]] fs::path internal() const {
        return repository.user_data_manager().get_internal_forex_conversion_directory();
    }
    [[nodiscard]] fs::path staging(const std::string& pair) const { return internal() / "FXCP" / "staging" / "dukascopy" / pair; }
    [[nodiscard]] fs::path logs() const { return repository.user_data_manager().get_logs_directory(); }

    instruments::FxcpPreparationResult prepare(const std::string& symbol, const std::string& currency = "USD",
                                               const std::string& key = {}) {
        return manager->prepare_forex_conversion_coverage(symbol, REPLAY_START, REPLAY_END, {currency}, key,
                                                          "dukascopy");
    }

    //! The stages of the current conversion-pack trace, in order.
    [[nodiscard]] std::vector<std::string> traced_stages() const {
        const core::Json pointer =
            core::read_json_file(logs() / std::string(instruments::FxcpNativeTrace::POINTER_FILE_NAME));
        std::ifstream in(pointer.at("trace_path").get<std::string>());
        std::vector<std::string> stages;
        for (std::string line; std::getline(in, line);) {
            stages.push_back(core::parse_json(line).at("stage").get<std::string>());
        }
        return stages;
    }

    std::shared_ptr<FakeDukascopyProvider> dukascopy = std::make_shared<FakeDukascopyProvider>();
    std::unique_ptr<HistoricalDataManager> manager;
};

TEST(ForexIdentity, SymbolAndMarketDecide) {
    struct Case {
        const char* symbol;
        const char* market;
        bool forex;
    };
    for (const Case& c : {Case{"EUR/USD", "forex", true}, Case{"eur_usd", " Forex ", true},
                          Case{"XAUUSD", "forex", true}, Case{"EURUSD", "nse", false},
                          Case{"XAUUSD1", "forex", false}, Case{"EURUS", "forex", false}}) {
        EXPECT_EQ(HistoricalDataManager::is_forex_identity(c.symbol, c.market), c.forex) << c.symbol << " " << c.market;
    }
}

TEST_F(ForexConversionCoverageTest, CoverageRangeFollowsTheTickContainerOfForexEntriesOnly) {
    const fs::path file = ticks() / "EURUSD_2024-03-04_2024-03-05_ticks.vaza";
    // The file runs to 2024-03-05T12:00:00.0000017, later than the listing says.
    write_pair_ticks(file, "EURUSD", REPLAY_START, ns_of(at("2024-03-05T12:00")) + std::chrono::nanoseconds(1700));
    HistoricalDatasetMetadata entry;
    entry.dataset_id = "dataset-1";
    entry.symbol_id = "EURUSD";
    entry.market_id = "forex";
    entry.data_type = storage::UniversalRecordType::TICK;
    entry.storage_location = file;
    entry.coverage.start_datetime = storage::RecordTimestamp::naive(core::LocalTime{REPLAY_START.utc().time_since_epoch()});
    entry.coverage.end_datetime = REPLAY_END;

    const auto range = manager->conversion_coverage_range(entry);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, REPLAY_START);
    EXPECT_TRUE(range->first.is_aware());
    EXPECT_EQ(range->second, RecordTimestamp::aware(at("2024-03-05T12:00").utc() + std::chrono::microseconds(1)));

    HistoricalDatasetMetadata candles = entry;
    candles.data_type = storage::UniversalRecordType::OHLCV;
    const auto unchanged = manager->conversion_coverage_range(candles);
    ASSERT_TRUE(unchanged);
    EXPECT_EQ(unchanged->first, *entry.coverage.start_datetime);
    EXPECT_EQ(unchanged->second, REPLAY_END);

    HistoricalDatasetMetadata unbounded = candles;
    unbounded.coverage.end_datetime.reset();
    EXPECT_FALSE(manager->conversion_coverage_range(unbounded));
}

// The simulation start binds from the folder the manager prepared into.
TEST_F(ForexConversionCoverageTest, PreparedCoverageLetsTheSimulationStartBindTheReplayRange) {
    const instruments::FxcpBinder binder(instruments::FxcpStore{internal()});
    EXPECT_THROW((void)binder.bind("EURGBP", "USD", ns_of(REPLAY_START), ns_of(REPLAY_END), "dukascopy"),
                 instruments::ConversionCoverageUnavailable);

    const std::string key = fs::weakly_canonical(ticks() / "EURGBP_2024-03-04_2024-03-05_ticks.vaza").string();
    const instruments::FxcpPreparationResult result = prepare("EURGBP", "USD", key);
    EXPECT_EQ(result.status, "trade_ready") << result.to_json().dump();
    EXPECT_EQ(result.required_pairs, (std::vector<std::string>{"GBPUSD"}));
    EXPECT_EQ(result.acquisitions, 1);
    EXPECT_EQ(dukascopy->downloads, 1);
    EXPECT_EQ(dukascopy->requested_options.at("internal_fxcp_source"), true);
    EXPECT_GT(result.source_bytes, 0U);
    // The download was staged for packing only.
    EXPECT_FALSE(fs::exists(staging("GBPUSD")));

    const auto context =
        binder.bind_runtime_ready("EURGBP", "USD", ns_of(REPLAY_START), ns_of(REPLAY_END), "dukascopy");
    ASSERT_TRUE(context);
    EXPECT_NO_THROW((void)binder.bind("EURGBP", "USD", ns_of(REPLAY_START), ns_of(REPLAY_END), "dukascopy"));

    const core::Json record = manager->conversion_pack_preparer()->store().readiness(key);
    EXPECT_EQ(record.at("status"), "trade_ready");
    EXPECT_EQ(record.at("required_account_currency"), "USD");
    EXPECT_EQ(record.at("primary_provenance").at("provider_id"), "dukascopy");
    EXPECT_EQ(record.at("primary_provenance").at("path"), key);
    EXPECT_EQ(record.at("conversion_provenance").size(), 1U);
    EXPECT_EQ(record.at("coverage_end"), "2024-03-05T00:00:00+00:00");

    // Covered now: preparing again reuses the pack.
    EXPECT_EQ(prepare("EURGBP").acquisitions, 0);
    EXPECT_EQ(dukascopy->downloads, 1);
}

TEST_F(ForexConversionCoverageTest, UsableSourcesAreFoundBeforeAnythingIsDownloaded) {
    struct Case {
        const char* name;
        fs::path file;
        core::UtcTimeNs last;
        int downloads;
        bool file_kept;
    };
    const fs::path library = ticks() / "GBPUSD_2024-02-26_2024-03-05_ticks.vaza";
    const fs::path staged = staging("GBPUSD") / "Tick" / "GBPUSD_left_over_ticks.vaza";
    const Case cases[] = {
        {"library file covering the interval", library, ns_of(REPLAY_END), 0, true},
        {"library file one microsecond short", library, ns_of(REPLAY_END) - std::chrono::microseconds(1), 1, true},
        {"source left in the staging folder", staged, ns_of(REPLAY_END), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(internal());
        fs::remove_all(ticks());
        dukascopy->downloads = 0;
        write_pair_ticks(c.file, "GBPUSD", LOOKBACK_START, c.last);
        const instruments::FxcpPreparationResult result = prepare("EURGBP");
        EXPECT_EQ(result.status, "trade_ready") << result.to_json().dump();
        EXPECT_EQ(dukascopy->downloads, c.downloads);
        EXPECT_EQ(fs::exists(c.file), c.file_kept);
    }
}

TEST_F(ForexConversionCoverageTest, AcquisitionFailuresBecomePairErrors) {
    dukascopy->fail = true;
    const instruments::FxcpPreparationResult failed = prepare("EURGBP");
    EXPECT_EQ(failed.status, "conversion_coverage_required");
    ASSERT_EQ(failed.errors.size(), 1U);
    EXPECT_NE(failed.errors[0].find("FXCP source acquisition failed for GBPUSD (failed): Dukascopy refused the request."),
              std::string::npos)
        << failed.errors[0];

    // Without a Dukascopy provider nothing can be downloaded; the attempt is still recorded.
    const auto bare = create_default_historical_data_manager(&repository);
    (void)bare->provider_registry().unregister("dukascopy");
    const auto missing = bare->prepare_forex_conversion_coverage("EURGBP", REPLAY_START, REPLAY_END);
    EXPECT_EQ(missing.status, "conversion_coverage_required");
    ASSERT_EQ(missing.errors.size(), 1U);
    EXPECT_NE(missing.errors[0].find("dukascopy"), std::string::npos) << missing.errors[0];
    const core::Json events = bare->conversion_pack_preparer()->store().diagnostics();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().at("stage"), "auxiliary_acquisition");
    EXPECT_EQ(events.back().at("status"), "failed");
}

TEST_F(ForexConversionCoverageTest, TheStagingFolderOfAPairStaysInsideTheStore) {
    const FxcpSourceAcquirer acquirer(nullptr, HistoricalDownloadPlanner{}, std::nullopt, internal() / "FXCP");
    const fs::path root = internal() / "FXCP" / "staging" / "dukascopy";
    EXPECT_EQ(acquirer.staging_folder("GBPUSD"), root / "GBPUSD");
    for (const char* hostile : {"../../escape", "/etc", "..", "a/b\\c"}) {
        const fs::path folder = acquirer.staging_folder(hostile);
        EXPECT_EQ(folder.parent_path(), root) << hostile;
        EXPECT_NE(folder.filename(), "..") << hostile;
    }
}

TEST_F(ForexConversionCoverageTest, RepairDiscoveryListsMissingConversionUntilItIsPrepared) {
    write_pair_ticks(ticks() / "EURUSD_2024-03-04_2024-03-05_ticks.vaza", "EURUSD", REPLAY_START, ns_of(REPLAY_END));
    write_pair_ticks(ticks() / "EURGBP_2024-03-04_2024-03-05_ticks.vaza", "EURGBP", REPLAY_START, ns_of(REPLAY_END));
    manager->refresh_catalog_from_repository();
    const auto conversion_issues = [this](const std::string& currency) {
        std::vector<RepairIssue> found;
        for (RepairIssue& issue : manager->discover_repair_issues(currency)) {
            if (issue.issue_type == "forex_conversion") {
                found.push_back(std::move(issue));
            }
        }
        return found;
    };

    // EURUSD needs nothing in a USD account; EURGBP needs GBPUSD, not prepared yet.
    const auto before = conversion_issues(" usd ");
    ASSERT_EQ(before.size(), 1U);
    const RepairIssue& missing = before[0];
    EXPECT_EQ(missing.dataset_name, "EURGBP \u2014 Tick Data");
    EXPECT_EQ(missing.issue_label, "Missing Forex conversion coverage");
    EXPECT_EQ(missing.status, "Conversion preparation required");
    EXPECT_EQ(missing.action, "prepare_conversion");
    EXPECT_TRUE(missing.repairable);
    EXPECT_EQ(missing.issue_id, missing.dataset_id + ":forex_conversion:USD");
    EXPECT_EQ(missing.required_pairs, (std::vector<std::string>{"GBPUSD"}));
    ASSERT_EQ(missing.conversion_missing.size(), 1U);
    EXPECT_EQ(missing.conversion_missing[0].at("pair"), "GBPUSD");
    EXPECT_EQ(missing.metadata.at("provider_id"), "dukascopy");

    // The window prepares over the entry's range and key, as the issue says.
    const HistoricalDatasetMetadata& entry = manager->catalog().get(missing.dataset_id);
    const auto range = manager->conversion_coverage_range(entry);
    ASSERT_TRUE(range);
    EXPECT_EQ(manager->prepare_forex_conversion_coverage(entry.symbol_id, range->first, range->second, {"USD"},
                                                         missing.metadata.at("readiness_key").get<std::string>(),
                                                         entry.provider_id)
                  .status,
              "trade_ready");
    EXPECT_TRUE(conversion_issues("USD").empty());

    // No route reaches INR: not repairable, and said so.
    const auto inr = conversion_issues("INR");
    ASSERT_EQ(inr.size(), 2U);
    for (const RepairIssue& issue : inr) {
        EXPECT_FALSE(issue.repairable);
        EXPECT_EQ(issue.status, "Preparation failed");
        EXPECT_EQ(issue.diagnostics.back(), "No conversion route is available for: INR");
    }

    const std::vector<std::string> stages = traced_stages();
    EXPECT_NE(std::find(stages.begin(), stages.end(), "Repair Discovery"), stages.end());
    EXPECT_NE(std::find(stages.begin(), stages.end(), "Repair Conversion Coverage"), stages.end());
}

TEST_F(ForexConversionCoverageTest, AForexDownloadIsPreparedForTheRequestedAccountCurrency) {
    const fs::path published = ticks() / "GBPUSD_2024-03-04_2024-03-05_ticks.vaza";
    write_pair_ticks(published, "GBPUSD", REPLAY_START, ns_of(REPLAY_END));
    struct Case {
        storage::MetadataMap options;
        const char* currency;
    };
    for (const Case& c : {Case{{}, "USD"}, Case{{{"account_currency", " eur "}}, "EUR"}}) {
        const storage::HistoricalDataRequest request("dukascopy", "GBPUSD", "GBPUSD", core::MarketId::FOREX,
                                                     core::ExchangeId::FOREX_VIRTUAL,
                                                     storage::UniversalRecordType::TICK, REPLAY_START, REPLAY_END,
                                                     "Tick", std::nullopt, c.options);
        const PlannedDownload planned = manager->plan_download(request);
        ASSERT_NE(planned.serial, 0U);
        ProviderRuntimeExecutionResult executed{.execution_id = "run", .provider_id = "dukascopy", .plan = planned.plan};
        executed.status = ProviderRuntimeResultStatus::COMPLETED;
        executed.dataset = storage::UniversalDataset(
            storage::DatasetMetadata(core::MarketId::FOREX, core::ExchangeId::FOREX_VIRTUAL, "GBPUSD", "dukascopy",
                                     "UTC", "Tick", storage::UniversalRecordType::TICK),
            storage::tick_schema());
        executed.result = HistoricalDataResult{.request = request,
                                               .metadata = {{"paths", {{"ticks", published.string()}}}}};
        (void)manager->publish_download_result(planned, executed);
        const core::Json record =
            manager->conversion_pack_preparer()->store().readiness(fs::weakly_canonical(published).string());
        EXPECT_EQ(record.at("required_account_currency"), c.currency);
        EXPECT_EQ(record.at("optional_status"), "ready");
        EXPECT_EQ(record.at("primary_provenance").at("provider_id"), "dukascopy");
        EXPECT_NE(manager->download_history().back().metadata.at("conversion_readiness"), "not_applicable");
    }
}

}  // namespace
}  // namespace tav::providers
