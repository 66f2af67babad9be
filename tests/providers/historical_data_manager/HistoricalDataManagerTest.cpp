// The historical data manager: catalogue entries from the library and their
// query rules, download planning and status by plan serial, and publication
// of finished downloads (tick containers registered, candles published,
// conversion failures recorded without failing the download).
#include <gtest/gtest.h>


#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "providers/historical_data_acquisition/AcquisitionTestSupport.hpp"
#include "providers/historical_data_manager/DatasetEntryMapping.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/provider_sdk/StubProvider.hpp"

namespace tav::providers {
namespace {

namespace fs = std::filesystem;
using acquisition::testing::AcquisitionTest;
using acquisition::testing::tick_dataset;
using storage::testing::at;

class CompletingProvider final : public fakes::StubProvider, public DownloadCompletionOperation {
public:
    using fakes::StubProvider::StubProvider;
    void complete_historical_download(const HistoricalDataPlan&) override { ++completed; }
    int completed = 0;
};

//! A conversion-pack preparer whose readiness file cannot be written: a
//! folder stands where the file belongs.
std::shared_ptr<instruments::FxcpPreparationService> unwritable_preparer(const fs::path& internal_root) {
    auto service = std::make_shared<instruments::FxcpPreparationService>(
        instruments::FxcpStore(internal_root), "dukascopy", instruments::FxcpAcquirer{}, internal_root / "Logs");
    fs::create_directories(service->store().readiness_path());
    return service;
}

ProviderDescriptor feed_descriptor() {
    ProviderDescriptor descriptor = fakes::make_descriptor("feed", "Feed");
    descriptor.capabilities.supported = {ProviderCapability::HISTORICAL_DOWNLOAD, ProviderCapability::TICK_DATA,
                                         ProviderCapability::OHLC, ProviderCapability::OHLCV};
    descriptor.authentication_type = AuthenticationType::PUBLIC;
    return descriptor;
}

class ManagerTest : public AcquisitionTest {
protected:
    ManagerTest() {
        provider = std::make_shared<CompletingProvider>(feed_descriptor());
        auto registry = std::make_shared<ProviderRegistry>();
        registry->register_provider(provider);
        HistoricalDataManager::Collaborators parts;
        parts.provider_registry = registry;
        parts.repository = &repository;
        manager = std::make_unique<HistoricalDataManager>(std::move(parts));
    }

    //! Stores ticks of `symbol` through the acquisition pipeline, as an import does.
    fs::path stored_ticks(const std::string& symbol, std::size_t count = 100) {
        auto made = request(symbol);
        const auto result = acquisition::AcquisitionJob(made, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                        acquisition::testing::storing_pipeline(
                                                            std::make_shared<acquisition::testing::DatasetStage>(
                                                                tick_dataset(count, symbol))))
                                .run();
        return *result.vaza.selected_path;
    }

    storage::HistoricalDataRequest tick_request(std::string symbol = "EURUSD") const {
        return storage::HistoricalDataRequest("feed", symbol, symbol, core::MarketId::FOREX,
                                              core::ExchangeId::FOREX_VIRTUAL, storage::UniversalRecordType::TICK,
                                              at("2024-01-02T00:00"), at("2024-01-03T00:00"), "Tick");
    }

    ProviderRuntimeExecutionResult runtime_result(const PlannedDownload& planned, storage::MetadataMap metadata,
                                                  ProviderRuntimeResultStatus status =
                                                      ProviderRuntimeResultStatus::COMPLETED) const {
        ProviderRuntimeExecutionResult result{.execution_id = "run", .provider_id = "feed", .plan = planned.plan};
        result.status = status;
        result.dataset = tick_dataset(100);
        HistoricalDataResult merged{planned.plan.request};
        merged.metadata = std::move(metadata);
        merged.statistics.request_count = 1;
        result.result = std::move(merged);
        return result;
    }

    std::shared_ptr<CompletingProvider> provider;
    std::unique_ptr<HistoricalDataManager> manager;
};

TEST(DatasetEntryHelpers, StableIdsAndTextConversions) {
    EXPECT_EQ(stable_request_id("dataset", {"Dukascopy", "EURUSD", "tick", "Tick", "/x.vaza"}),
              "dataset-8edec826aca9110f");
    struct Case {
        const char* integrity;
        DatasetStatus status;
    };
    for (const Case& c : {Case{" Healthy ", DatasetStatus::AVAILABLE}, Case{"corrupt", DatasetStatus::CORRUPT},
                          Case{"missing", DatasetStatus::MISSING}, Case{"odd", DatasetStatus::WARNING},
                          Case{"", DatasetStatus::UNKNOWN}}) {
        EXPECT_EQ(status_from_integrity(c.integrity), c.status) << c.integrity;
    }
    EXPECT_EQ(normalize_data_type(storage::RecordTypeValue(" OHLCV ")), "ohlcv");
    EXPECT_EQ(normalize_status(DatasetStatusValue("nonsense")), DatasetStatus::UNKNOWN);
    EXPECT_FALSE(safe_to_datetime("Never"));
    EXPECT_FALSE(safe_to_datetime("not a date"));
    EXPECT_EQ(safe_to_datetime("2024-01-02"), storage::RecordTimestamp::naive(core::LocalTime{at("2024-01-02T00:00").utc().time_since_epoch()}));
    EXPECT_TRUE(safe_to_datetime("2024-01-02T03:04:05+00:00")->is_aware());
}

TEST_F(ManagerTest, CatalogueListsLibraryDatasetsWithPreciseForexBoundsAndQueries) {
    const fs::path ticks_path = stored_ticks("EURUSD", 3600);
    (void)stored_ticks("GBPUSD");
    const HistoricalDatasetCatalog& catalog = manager->refresh_catalog_from_repository();
    ASSERT_EQ(catalog.size(), 2U);

    DatasetQuery eurusd;
    eurusd.symbol_id = " eurusd ";
    const auto found = manager->datasets(eurusd);
    ASSERT_EQ(found.size(), 1U);
    const HistoricalDatasetMetadata& entry = found[0];
    EXPECT_EQ(entry.storage_location, ticks_path);
    EXPECT_EQ(entry.status, DatasetStatus::AVAILABLE);
    EXPECT_EQ(entry.timeframe, "M1");
    // The container's own first and last tick, not the calendar dates of the listing.
    EXPECT_EQ(entry.coverage.start_datetime, at("2024-01-02T00:00"));
    EXPECT_EQ(entry.coverage.end_datetime, storage::RecordTimestamp::aware(at("2024-01-02T00:59").utc() +
                                                                           std::chrono::seconds(59)));
    EXPECT_EQ(entry.coverage.health, CoverageHealth::COMPLETE);
    EXPECT_EQ(entry.vaza_version, 1);

    struct Case {
        DatasetQuery query;
        std::size_t expected;
    };
    DatasetQuery by_type;
    by_type.data_type = storage::RecordTypeValue("TICK");
    DatasetQuery by_odd_status;
    by_odd_status.status = DatasetStatusValue("no such status");
    DatasetQuery by_provider;
    by_provider.provider_id = " CSV ";
    DatasetQuery by_market;
    by_market.market_id = "nse";
    for (const Case& c : {Case{by_type, 2}, Case{by_odd_status, 0}, Case{by_provider, 2}, Case{by_market, 0}}) {
        EXPECT_EQ(manager->datasets(c.query).size(), c.expected);
    }
    EXPECT_EQ(manager->managed_symbols(), (std::vector<std::string>{"EURUSD", "GBPUSD"}));

    // The same dataset keeps its id across refreshes; a deleted file is listed as missing.
    const auto before = entry.dataset_id;
    storage::MarketDatasetInfo listed = *entry.repository_dataset;
    fs::remove(ticks_path);
    const HistoricalDatasetMetadata gone = from_repository_dataset(listed);
    EXPECT_EQ(gone.dataset_id, before);
    EXPECT_EQ(gone.status, DatasetStatus::MISSING);
}

// The library keeps its dates in UTC without a zone: listing a forex dataset reads
// them as UTC and writes no note about zone-less times to the log.
TEST(DatasetEntryMapping, TheLibrarysOwnDatesAreUtcWithoutANote) {
    const core::LogCapture log;
    storage::MarketDatasetInfo listed;
    listed.symbol = "EURUSD";
    listed.dataset_type = "candle";
    listed.timeframe = "M1";
    listed.market_id = "forex";
    listed.start_date = "2019-02-04";
    listed.end_date = "2019-02-05";
    const HistoricalDatasetMetadata entry = from_repository_dataset(listed);
    EXPECT_EQ(entry.coverage.start_datetime, at("2019-02-04T00:00"));
    EXPECT_EQ(entry.coverage.end_datetime, at("2019-02-05T00:00"));
    EXPECT_EQ(log.count_containing("ovt.canonical_time"), 0U);
}

TEST_F(ManagerTest, CatalogueFromDiscoveryAndUnknownIds) {
    (void)stored_ticks("EURUSD");
    const HistoricalDatasetCatalog& catalog = manager->refresh_catalog_from_path(ticks());
    ASSERT_EQ(catalog.size(), 1U);
    const HistoricalDatasetMetadata entry = catalog.all().front();
    EXPECT_EQ(entry.provider_id, "csv");
    EXPECT_EQ(entry.status, DatasetStatus::AVAILABLE);
    EXPECT_EQ(entry.metadata.at("tick_count"), 100);
    EXPECT_THROW((void)catalog.get("dataset-none"), core::KeyError);
    HistoricalDatasetCatalog editable;
    EXPECT_THROW(editable.register_dataset(HistoricalDatasetMetadata{}), core::ValueError);
}

TEST_F(ManagerTest, PlanningTheSameRequestTwiceKeepsTwoRecordsAndStatusFollowsTheSerial) {
    const PlannedDownload first = manager->plan_download(tick_request());
    const PlannedDownload second = manager->plan_download(tick_request());
    ASSERT_NE(first.serial, 0U);
    ASSERT_NE(first.serial, second.serial);
    manager->update_download_status(second.serial, "running", {{"note", "started"}});
    const auto history = manager->download_history();
    ASSERT_EQ(history.size(), 2U);
    EXPECT_EQ(history[0].request_id, history[1].request_id);
    EXPECT_EQ(history[0].request_id.rfind("download-", 0), 0U);
    EXPECT_EQ(history[0].status, DownloadLifecycleStatus::PLANNED);
    EXPECT_EQ(history[1].status, DownloadLifecycleStatus::RUNNING);
    EXPECT_EQ(history[1].metadata.at("note"), "started");
    EXPECT_THROW(manager->update_download_status(second.serial, "sleeping"), core::ValueError);
    const auto rows = manager->execution_history();
    ASSERT_EQ(rows.size(), 2U);
    const auto running = std::count_if(rows.begin(), rows.end(), [](const storage::MetadataMap& row) {
        return row.at("status") == "running" && row.at("note") == "started" && row.at("kind") == "Download";
    });
    EXPECT_EQ(running, 1);

    // An end before the start plans invalid and is not recorded.
    storage::HistoricalDataRequest reversed("feed", "EURUSD", "EURUSD", core::MarketId::FOREX,
                                            core::ExchangeId::FOREX_VIRTUAL, storage::UniversalRecordType::TICK,
                                            at("2024-01-03T00:00"), at("2024-01-02T00:00"), "Tick");
    EXPECT_EQ(manager->plan_download(reversed).serial, 0U);
    EXPECT_EQ(manager->download_history().size(), 2U);
}

TEST_F(ManagerTest, TickPublicationFindsTheContainerInTheLastWindowAndRecordsTheOutcome) {
    const fs::path container = stored_ticks("EURUSD");
    const PlannedDownload planned = manager->plan_download(tick_request());
    const storage::MetadataMap metadata{
        {"window_metadata", core::Json::array({core::Json{{"paths", {{"binary", "/elsewhere/old.vaza"}}}},
                                               core::Json{{"paths", {{"binary", container.string()}}}}})}};
    // The container was stored with provider "csv"; publish it as that provider's.
    auto registry = std::make_shared<ProviderRegistry>();
    auto csv_provider = std::make_shared<CompletingProvider>([] {
        auto descriptor = feed_descriptor();
        descriptor.provider_id = "csv";
        descriptor.display_name = "CSV";
        return descriptor;
    }());
    registry->register_provider(csv_provider);
    HistoricalDataManager::Collaborators parts;
    parts.provider_registry = registry;
    parts.repository = &repository;
    parts.conversion_pack_preparer =
        unwritable_preparer(repository.user_data_manager().get_internal_forex_conversion_directory());
    HistoricalDataManager csv_manager(std::move(parts));
    storage::HistoricalDataRequest csv_request("csv", "EURUSD", "EURUSD", core::MarketId::FOREX,
                                               core::ExchangeId::FOREX_VIRTUAL, storage::UniversalRecordType::TICK,
                                               at("2024-01-02T00:00"), at("2024-01-03T00:00"), "Tick");
    const PlannedDownload csv_planned = csv_manager.plan_download(csv_request);
    std::vector<std::string> stages;
    const fs::path published = csv_manager.publish_download_result(
        csv_planned, runtime_result(csv_planned, metadata, ProviderRuntimeResultStatus::PARTIAL), nullptr,
        [&](const core::Json& payload) {
            if (payload.at("status") == "completed") {
                stages.push_back(payload.at("stage").get<std::string>());
            }
        });
    EXPECT_EQ(published, container);
    EXPECT_EQ(stages, (std::vector<std::string>{"primary_verification", "repository_registration",
                                                "conversion_preparation", "provider_finalization"}));
    EXPECT_EQ(csv_provider->completed, 1);
    const DownloadRequestRecord record = csv_manager.download_history().back();
    EXPECT_EQ(record.status, DownloadLifecycleStatus::PARTIAL);
    EXPECT_EQ(record.metadata.at("publication_result"), "partial");
    EXPECT_EQ(record.metadata.at("record_count"), 100);
    EXPECT_EQ(record.metadata.at("chunks_total"), static_cast<std::int64_t>(std::max<std::size_t>(
                                                       1, csv_planned.plan.windows.size())));
    // A conversion failure after registration is recorded; the download stays a success.
    EXPECT_EQ(record.metadata.at("conversion_readiness"), "failed");
    EXPECT_EQ(record.metadata.at("conversion_required_errors").size(), 1U);
    EXPECT_EQ(record.metadata.at("post_provider_stage_timings")[2].at("output"), "failed");
    EXPECT_EQ(record.metadata.at("post_provider_stage_timings").size(), 4U);
    (void)planned;
}

TEST_F(ManagerTest, PublicationRefusals) {
    const PlannedDownload planned = manager->plan_download(tick_request());
    struct Case {
        storage::MetadataMap metadata;
        const char* message;
    };
    const Case cases[] = {
        {{{"paths", {{"ticks", "/data/EURUSD_ticks.csv"}}}}, "Tick publication path must reference an VAZA dataset."},
        {{}, "Provider Runtime completed without a published Tick VAZA path."},
    };
    for (const Case& c : cases) {
        try {
            (void)manager->publish_download_result(planned, runtime_result(planned, c.metadata));
            ADD_FAILURE() << c.message;
        } catch (const core::ValueError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    HistoricalDataManager unconnected;
    EXPECT_THROW((void)unconnected.publish_download_result(planned, runtime_result(planned, {})), core::ValueError);
    EXPECT_EQ(manager->download_history().back().status, DownloadLifecycleStatus::PLANNED);
    EXPECT_TRUE(manager->download_checkpoint_status(planned.plan).empty());
}

}  // namespace
}  // namespace tav::providers
