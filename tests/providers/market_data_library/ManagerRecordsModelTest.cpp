// The Verification, Execution History, Statistics and Diagnostics tabs
// without widgets: the rows built from the manager's histories, the twelve
// statistics cards and the nine diagnostics rows.
#include "providers/market_data_library/ManagerRecordsModel.hpp"

#include <gtest/gtest.h>

#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "storage/RepositoryFixture.hpp"

namespace tav::providers {
namespace {

using storage::testing::at;

HistoricalDatasetMetadata records_entry(std::string id, std::string symbol, std::string market = "forex") {
    HistoricalDatasetMetadata made;
    made.dataset_id = std::move(id);
    made.symbol_id = std::move(symbol);
    made.provider_id = "dukascopy";
    made.market_id = std::move(market);
    made.exchange_id = "forex";
    made.timeframe = "M1";
    made.data_type = storage::UniversalRecordType::OHLCV;
    made.status = DatasetStatus::AVAILABLE;
    made.coverage.health = CoverageHealth::COMPLETE;
    return made;
}

TEST(ManagerRecordsModel, ADatasetVerifiedTwiceKeepsOneRowAtItsFirstPosition) {
    HistoricalDatasetMetadata container = records_entry("b", "GBPUSD");
    container.data_type = storage::UniversalRecordType::TICK;
    container.storage_location = "/library/GBPUSD_ticks.vaza";
    HistoricalDatasetMetadata broken = records_entry("a", "EURUSD");
    broken.status = DatasetStatus::CORRUPT;
    HistoricalDataManager::Collaborators parts;
    parts.catalog = HistoricalDatasetCatalog({broken, container});
    HistoricalDataManager manager(std::move(parts));

    (void)manager.verify_dataset("b");
    (void)manager.verify_dataset("a");
    (void)manager.verify_dataset("b", {VerificationCheck::COVERAGE});
    const std::vector<VerificationResult> history = manager.verification_history();
    ASSERT_EQ(history.size(), 2U);

    const auto rows = verification_table_rows(history, manager.catalog());
    EXPECT_EQ(rows[0].dataset_id, "b");
    EXPECT_EQ(rows[0].tooltip, "Internal dataset ID: b");
    // The latest result of "b" (coverage only), still in the first row.
    EXPECT_EQ(rows[0].cells, (std::array<std::string, 6>{"Forex \u2022 GBPUSD \u2022 Tick Data", "Passed", "Coverage",
                                                          "", "", ""}));
    EXPECT_EQ(rows[1].cells[1], "Failed");
    EXPECT_EQ(rows[1].cells[2], "Integrity, Coverage, Metadata, Version");
    EXPECT_EQ(rows[1].cells[5], "Dataset integrity status is not available.");

    // A container without format metadata: the internal notice reaches users reworded.
    (void)manager.verify_dataset("b");
    const auto again = verification_table_rows(manager.verification_history(), manager.catalog());
    EXPECT_EQ(again[0].cells[1], "Notice");
    EXPECT_EQ(again[0].cells[3], "Dataset format metadata is unavailable; replay data can still be verified.");

    // A dataset that has left the catalogue is named generically until the next prune.
    EXPECT_EQ(verification_table_rows(history, HistoricalDatasetCatalog{})[0].cells[0], "Historical dataset");
    manager.clear_verification_history();
    EXPECT_TRUE(manager.verification_history().empty());
}

TEST(ManagerRecordsModel, TheVerificationIdentityNamesMarketSymbolAndResolution) {
    struct Case {
        const char* market;
        storage::RecordTypeValue type;
        const char* timeframe;
        const char* identity;
    };
    const Case cases[] = {
        {" NSE ", storage::UniversalRecordType::OHLCV, "D1", "Indian Stocks \u2022 X \u2022 D1"},
        {"us_stocks", storage::UniversalRecordType::OHLCV, "", "US Stocks \u2022 X \u2022 Candle Data"},
        {"crypto", storage::UniversalRecordType::TICK, "M1", "Crypto \u2022 X \u2022 Tick Data"},
        {"asian_equity_funds", storage::UniversalRecordType::OHLCV, "H1", "Asian Equity Funds \u2022 X \u2022 H1"},
        {"", storage::UniversalRecordType::OHLCV, "H1", "Market data \u2022 X \u2022 H1"},
    };
    for (const Case& c : cases) {
        HistoricalDatasetMetadata dataset = records_entry("id", "X", c.market);
        dataset.data_type = c.type;
        dataset.timeframe = c.timeframe;
        EXPECT_EQ(verification_dataset_identity(&dataset), c.identity) << c.market;
    }
    EXPECT_EQ(customer_verification_message("Dataset coverage is missing."), "Dataset coverage is missing.");
}

TEST(ManagerRecordsModel, ExecutionRowsShowDurationsStatusAndSanitisedProviderTexts) {
    const std::vector<storage::MetadataMap> rows{
        {{"execution_id", "download-1"},
         {"kind", "Download"},
         {"provider", "dukascopy"},
         {"dataset", "EURUSD"},
         {"duration", 3660.0},
         {"status", "partial"},
         {"warnings", core::Json::array({"slow", "retry with api_key=abcdef123"})},
         {"errors", core::Json::array()},
         {"retry_count", 3},
         {"start_time", "2024-01-02T10:15:00+00:00"}},
        {{"execution_id", "import-1"},
         {"kind", "Import"},
         {"provider", "import"},
         {"dataset", "prices.csv"},
         {"duration", nullptr},
         {"status", "not_run"},
         {"errors", core::Json::array({"bad row"})},
         {"retry_count", 0},
         {"start_time", "2024-01-02T10:15:00"}},
    };
    const auto built = execution_history_rows(rows, "Asia/Kolkata");
    ASSERT_EQ(built.size(), 2U);
    EXPECT_EQ(built[0].cells,
              (std::array<std::string, 10>{"download-1", "Download", "dukascopy", "EURUSD", "1h 1m", "Partial",
                                           "slow; retry with api_key=[redacted]", "", "3", "2024-01-02 15:45"}));
    EXPECT_EQ(built[1].cells[4], "");
    EXPECT_EQ(built[1].cells[5], "Not Run");
    EXPECT_EQ(built[1].cells[7], "bad row");
    EXPECT_EQ(built[1].cells[8], "0");
}

TEST(ManagerRecordsModel, StatisticsCardsSummariseTheLibrary) {
    StatisticsSources empty;
    const auto nothing = statistics_cards(empty);
    std::vector<std::string> values;
    for (const StatisticsCard& card : nothing) values.push_back(card.value);
    EXPECT_EQ(values, (std::vector<std::string>{"0", "0", "0", "0 B", "Unknown", "Unknown", "None", "0", "0", "0",
                                                "Never", "None"}));
    EXPECT_EQ(nothing[4].key, "coverage");
    EXPECT_EQ(nothing[11].label, "Largest Dataset");

    HistoricalDatasetMetadata eurusd = records_entry("a", "EURUSD");
    eurusd.dataset_size_bytes = 2048;
    eurusd.last_updated_at = at("2024-02-01T08:00");
    HistoricalDatasetMetadata reliance = records_entry("b", "RELIANCE", "nse");
    reliance.provider_id = "zerodha";
    reliance.dataset_name = "RELIANCE daily";
    reliance.dataset_size_bytes = 4096;
    HistoricalDatasetMetadata same_size = records_entry("c", "INFY", "bse");
    same_size.provider_id = "";
    same_size.dataset_size_bytes = 4096;
    same_size.last_updated_at = at("2024-03-01T09:30");
    StatisticsSources sources;
    sources.statistics.dataset_count = 3;
    sources.statistics.tick_count = 1200;
    sources.statistics.candle_count = 40;
    sources.statistics.dataset_size_bytes = 10240;
    sources.statistics.compression_ratio = 3.5;
    sources.datasets = {eurusd, reliance, same_size};
    sources.managed_symbols = {"EURUSD", "GBPUSD"};
    sources.selected_coverage = CoverageHealth::PARTIAL;
    values.clear();
    for (const StatisticsCard& card : statistics_cards(sources)) values.push_back(card.value);
    EXPECT_EQ(values, (std::vector<std::string>{"3", "1200", "40", "10.0 KB", "Partial", "3.50x", "Dukascopy, Zerodha Kite Connect",
                                                "4", "2", "2", "2024-03-01 09:30", "RELIANCE daily (4.0 KB)"}));
}

TEST(ManagerRecordsModel, AProviderIsNamedAndCountedOnceWhateverItsSpelling) {
    struct Case {
        std::vector<std::string> providers;
        const char* usage;
        const char* count;
    };
    const Case cases[] = {
        {{"Dukascopy", "dukascopy"}, "Dukascopy", "1"},
        {{"dukascopy", "Dukascopy", "histdata"}, "Dukascopy, HistData", "2"},
        {{"yahoo_finance", "csv", "CSV"}, "CSV file, Yahoo Finance", "2"},
    };
    for (const Case& c : cases) {
        StatisticsSources sources;
        for (std::size_t i = 0; i < c.providers.size(); ++i) {
            HistoricalDatasetMetadata entry = records_entry(std::to_string(i), "EURUSD");
            entry.provider_id = c.providers[i];
            sources.datasets.push_back(entry);
        }
        const auto cards = statistics_cards(sources);
        EXPECT_EQ(cards[6].value, c.usage) << c.usage;
        EXPECT_EQ(cards[9].value, c.count) << c.usage;
    }
}

TEST(ManagerRecordsModel, DiagnosticsRowsReadTheManagerAndTheStorageStatus) {
    const storage::MetadataMap diagnostics{{"provider_count", 2},
                                           {"providers", core::Json::array({"dukascopy", "yahoo"})},
                                           {"download_requests", 4},
                                           {"verification_results", 1},
                                           {"import_requests", 0}};
    const auto rows = diagnostics_rows(diagnostics, false, "The folder is not writable.");
    EXPECT_EQ(rows[0].area, "Provider Diagnostics");
    EXPECT_EQ(rows[0].details, "2 provider(s): dukascopy, yahoo");
    EXPECT_EQ(rows[2].details, "4 planned request(s).");
    EXPECT_EQ(rows[3].details, "1 verification result(s).");
    EXPECT_EQ(rows[4].details, "0 import request(s).");
    EXPECT_EQ(rows[5].details, "The folder is not writable.");
    EXPECT_EQ(rows[8].area, "Recommended Actions");

    const auto bare = diagnostics_rows({{"provider_count", 0}, {"providers", core::Json::array()}}, true, "");
    EXPECT_EQ(bare[0].details, "0 provider(s): none");
    EXPECT_EQ(bare[5].details, "Storage connected.");
}

}  // namespace
}  // namespace tav::providers
