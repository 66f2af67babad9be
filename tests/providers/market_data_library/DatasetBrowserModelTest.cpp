// The Dataset Browser's rules without widgets: the shared display texts, the
// row summaries, search and filters with their status line, the filter
// choices, the stored column list and the freshness signature of the library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "providers/market_data_library/DatasetBrowserModel.hpp"
#include "providers/market_data_library/ManagerWindowText.hpp"
#include "providers/market_data_library/RepositoryFreshnessSignature.hpp"
#include "storage/RepositoryFixture.hpp"

namespace tav::providers {
namespace {

namespace fs = std::filesystem;

TEST(ManagerWindowTextTest, StatusMarketAndDateTexts) {
    const std::vector<std::pair<std::string, std::string>> statuses{
        {"not_run", "Not Run"}, {"available", "Available"}, {"", "Unknown"}, {"  _passed_ ", "Passed"},
        {"PARTIAL", "Partial"}};
    for (const auto& [value, expected] : statuses) {
        EXPECT_EQ(status_text(value), expected) << value;
    }
    const std::vector<std::pair<std::string, std::string>> markets{
        {"forex", "Forex"},   {" NSE ", "Indian Stocks"}, {"bse", "Indian Stocks"}, {"indian_indices", "Indian Indices"},
        {"futures", "Futures"}, {"unknown", "Unknown"},   {"", "Unknown"},          {"crypto", "crypto"},
        {"Indian Stocks", "Indian Stocks"}};
    for (const auto& [value, expected] : markets) {
        EXPECT_EQ(market_display_name(value), expected) << value;
    }
    struct DateCase {
        std::string value;
        std::string zone;
        bool date_only;
        std::string expected;
    };
    const std::vector<DateCase> dates{
        {"2024-03-05T23:30:00Z", "UTC", true, "2024-03-05"},
        {"2024-03-05T23:30:00Z", "Asia/Kolkata", false, "2024-03-06 05:00"},
        {"2024-03-05T23:30:00", "Asia/Kolkata", false, "2024-03-06 05:00"},
        {"2024-03-05T23:30:00Z", "Not/AZone", false, "2024-03-05 23:30"},
        {"Never", "UTC", false, "Never"},
        {"", "UTC", true, "Never"},
        {"last tuesday", "UTC", false, "last tuesday"},
    };
    for (const auto& c : dates) {
        EXPECT_EQ(date_text(c.value, c.zone, c.date_only), c.expected) << c.value << " " << c.zone;
    }
    EXPECT_EQ(date_text(std::optional<storage::RecordTimestamp>{}, "UTC"), "Never");
}

TEST(ManagerWindowTextTest, MarketAndExchangeOfASymbol) {
    const std::vector<std::tuple<std::string, std::string, core::MarketId, core::ExchangeId>> cases{
        {"EURUSD", "Forex", core::MarketId::FOREX, core::ExchangeId::FOREX_VIRTUAL},
        {"RELIANCE", "Indian Stocks", core::MarketId::NSE, core::ExchangeId::NSE},
        {"NIFTY", "Indian Indices", core::MarketId::INDIAN_INDICES, core::ExchangeId::NSE},
    };
    for (const auto& [symbol, market, market_id, exchange_id] : cases) {
        EXPECT_EQ(market_for_symbol(symbol), market) << symbol;
        EXPECT_EQ(market_id_for_market_name(market), market_id) << symbol;
        EXPECT_EQ(exchange_id_for_market_name(market), exchange_id) << symbol;
    }
    EXPECT_EQ(market_id_for_market_name("Crypto"), core::MarketId::UNKNOWN);
    EXPECT_EQ(exchange_id_for_market_name("Crypto"), core::ExchangeId::UNKNOWN);
}

HistoricalDatasetMetadata entry(std::string id, std::string symbol, std::string provider) {
    HistoricalDatasetMetadata out;
    out.dataset_id = std::move(id);
    out.symbol_id = std::move(symbol);
    out.provider_id = std::move(provider);
    out.market_id = "forex";
    out.timeframe = "M1";
    out.status = DatasetStatus::AVAILABLE;
    out.dataset_size_bytes = 2048;
    return out;
}

LibrarySnapshot library_of(std::vector<HistoricalDatasetMetadata> entries, std::vector<std::string> symbols) {
    LibrarySnapshot library;
    library.manager_datasets = std::move(entries);
    for (auto& symbol : symbols) {
        storage::SymbolDataInfo info;
        info.symbol = symbol;
        library.symbol_infos.emplace(symbol, info);
    }
    return library;
}

TEST(DatasetBrowserModelTest, ARegisteredSymbolWithoutDataIsOneRegisteredRow) {
    const LibrarySnapshot library = library_of({}, {"USDJPY"});
    const auto summaries = dataset_summaries(library, {});
    ASSERT_EQ(summaries.size(), 1U);
    const DatasetSummary& row = summaries[0];
    EXPECT_EQ(row.dataset_id, "");
    EXPECT_EQ(row.status, "Registered");
    EXPECT_EQ(row.provider, "Provider Selected At Download");
    EXPECT_EQ(row.timeframe, "Select During Download");
    EXPECT_EQ(row.coverage, "No Coverage");
    EXPECT_EQ(row.storage_used, "0 B");
    EXPECT_EQ(row.last_updated_display, "Never");
    EXPECT_EQ(row.market, "Forex");
    EXPECT_EQ(row.download_history, "Registered symbol - no dataset download yet");
    EXPECT_EQ(status_filter_options(summaries), (std::vector<std::string>{"All Statuses", "Registered"}));
}

TEST(DatasetBrowserModelTest, CatalogueRowsCarryVerificationAndTheNewestHistoryRow) {
    HistoricalDatasetMetadata eur = entry("dataset-1", "EURUSD", "dukascopy");
    eur.coverage.start_datetime = storage::testing::at("2024-01-02T00:00");
    eur.coverage.end_datetime = storage::testing::at("2024-01-05T23:00");
    SummarySources sources;
    sources.verification = [](std::string_view id) -> std::optional<VerificationResult> {
        if (id != "dataset-1") return std::nullopt;
        VerificationResult result;
        result.status = VerificationStatus::WARNING;
        result.warnings = {"gap"};
        return result;
    };
    sources.execution_history = {
        {{"dataset", "eurusd"}, {"status", "completed"}, {"start_time", "2024-02-01T10:00:00+00:00"}},
        {{"dataset", "EURUSD"}, {"status", "failed"}, {"start_time", "2024-01-01T10:00:00+00:00"}},
        {{"dataset", "GBPUSD"}, {"status", "partial"}, {"start_time", "2024-03-01T10:00:00+00:00"}},
    };
    const DatasetSummary row = dataset_summary(eur, sources);
    EXPECT_EQ(row.status, "Downloaded");
    EXPECT_EQ(row.coverage, "2024-01-02 -> 2024-01-05");
    EXPECT_EQ(row.storage_used, "2.0 KB");
    EXPECT_EQ(row.verification, "Warning");
    EXPECT_EQ(row.integrity, "Warnings Found");
    EXPECT_EQ(row.download_history, "Completed at 2024-02-01 10:00");
    EXPECT_EQ(dataset_summary(entry("dataset-2", "GBPJPY", ""), {}).download_history, "No download history");
    EXPECT_EQ(dataset_summary(entry("dataset-2", "GBPJPY", ""), {}).provider, "Unknown");
}

TEST(DatasetBrowserModelTest, SearchAndFiltersWithTheirStatusLine) {
    const LibrarySnapshot library =
        library_of({entry("d1", "EURUSD", "dukascopy"), entry("d2", "GBPUSD", "yahoo_finance")}, {"EURUSD", "RELIANCE"});
    const auto summaries = dataset_summaries(library, {});
    ASSERT_EQ(summaries.size(), 3U);  // the two entries, then RELIANCE
    struct Case {
        DatasetBrowserFilters filters;
        std::vector<std::size_t> rows;
        std::string line;
    };
    DatasetBrowserFilters forex;
    forex.search = "forex";
    DatasetBrowserFilters blanks;
    blanks.search = "  gbp ";
    DatasetBrowserFilters provider;
    provider.provider = "Dukascopy";  // as the filter lists it
    DatasetBrowserFilters registered;
    registered.status = "Registered";
    registered.market = "Indian Stocks";
    const std::vector<Case> cases{
        {{}, {0, 1, 2}, "Showing 3 of 3 dataset rows with no active filters."},
        {forex, {0, 1}, "Showing 2 of 3 dataset rows with search 'forex'."},
        {blanks, {1}, "Showing 1 of 3 dataset rows with search 'gbp'."},
        {provider, {0}, "Showing 1 of 3 dataset rows with Dukascopy."},
        {registered, {2}, "Showing 1 of 3 dataset rows with Indian Stocks, Registered."},
    };
    for (const auto& c : cases) {
        const auto rows = filter_summaries(summaries, c.filters);
        EXPECT_EQ(rows, c.rows) << c.line;
        EXPECT_EQ(browser_status_line(rows.size(), summaries.size(), c.filters), c.line);
    }
    EXPECT_EQ(browser_status_line(0, 0, {}), "Showing 0 of 0 dataset rows with no active filters.");
    EXPECT_EQ(browser_status_line(1, 1, {}), "Showing 1 of 1 dataset row with no active filters.");
    EXPECT_NE(browser_empty_text(0), browser_empty_text(3));
}

TEST(DatasetBrowserModelTest, FilterChoicesAndStoredColumns) {
    const LibrarySnapshot library = library_of({entry("d1", "EURUSD", "yahoo"), entry("d2", "GBPUSD", "dukascopy")}, {});
    const auto providers = provider_filter_options(library);
    EXPECT_EQ(providers, (std::vector<std::string>{"All Providers", "Dukascopy", "yahoo"}));
    EXPECT_EQ(choose_filter_text(providers, "zerodha"), "All Providers");
    EXPECT_EQ(choose_filter_text(providers, "yahoo"), "yahoo");
    EXPECT_EQ(hidden_columns_to_texts({8, 3}), (std::vector<std::string>{"3", "8"}));
    EXPECT_EQ(hidden_columns_from_texts({"8", "3", "x", "-1", "12", ""}, 10), (std::vector<int>{3, 8}));
}

TEST(DatasetBrowserModelTest, HeaderStatisticsAndDetailsRows) {
    LibrarySnapshot library = library_of({entry("d1", "EURUSD", "dukascopy"), entry("d2", "EURUSD", "dukascopy")}, {});
    library.manager_datasets[1].last_updated_at = storage::testing::at("2024-05-06T07:08");
    DatasetStatistics statistics;
    statistics.dataset_count = 2;
    statistics.dataset_size_bytes = 4096;
    const HeaderStatistics stats = header_statistics(library, statistics, "UTC");
    EXPECT_EQ(stats.symbol_count, 1);
    EXPECT_EQ(stats.total_size, "4.0 KB");
    EXPECT_EQ(stats.last_updated, "2024-05-06");
    EXPECT_EQ(stats.last_updated_caption, "Latest dataset");
    EXPECT_EQ(stats.browser_title, "Dataset Browser (1 symbols / 2 datasets)");
    EXPECT_EQ(header_statistics({}, {}, "UTC").last_updated, "Never");

    storage::testing::TempFolder temp;
    const fs::path present = temp.path() / "EURUSD_2024-01-01_2024-01-31_ticks.vaza";
    std::ofstream(present) << "x";
    storage::MarketDatasetInfo tick;
    tick.dataset_type = "tick";
    tick.timeframe = "Tick";
    tick.path = present.string();
    storage::MarketDatasetInfo candle;
    candle.dataset_type = "candle";
    candle.timeframe = "M1";
    candle.path = (temp.path() / "gone.csv").string();
    const auto rows = dataset_details_rows({tick, candle});
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].type, "Tick Data");
    EXPECT_EQ(rows[0].storage, "VAZA");
    EXPECT_EQ(rows[0].verification, "Available");
    EXPECT_EQ(rows[1].storage, "CSV");
    EXPECT_EQ(rows[1].verification, "Missing");
    EXPECT_EQ(rows[1].checksum, "Not Available");
}

class FreshnessSignatureTest : public storage::testing::RepositoryTest {
protected:
    void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
};

TEST_F(FreshnessSignatureTest, EveryKindOfLibraryFileChangesTheSignature) {
    const fs::path candle = candles() / "EURUSD_2024-01-01_2024-01-31_M1.csv";
    const fs::path tick = ticks() / "EURUSD_2024-01-01_2024-01-31_ticks.vaza";
    const fs::path metadata = metadata_of("EURUSD_2024-01-01_2024-01-31_M1");
    const fs::path symbols = repository.symbols_path();
    write(candle, "time,open,high,low,close,volume\n");
    write(tick, "x");
    write(metadata, "{}");
    write(symbols, "[]");
    write(candles() / "notes.txt", "ignored");
    const auto first = repository_freshness_signature(repository);
    ASSERT_GE(first.size(), 5U);
    EXPECT_EQ(first.front().kind, "storage");
    EXPECT_EQ(first[1].kind, "candle");
    EXPECT_EQ(first[2].kind, "tick");
    EXPECT_EQ(first[3].kind, "metadata");
    EXPECT_EQ(first.back().kind, "symbols");
    EXPECT_EQ(repository_freshness_signature(repository), first);

    for (const fs::path& changed : {candle, tick, metadata, symbols}) {
        const auto before = repository_freshness_signature(repository);
        write(changed, "changed contents");
        EXPECT_NE(repository_freshness_signature(repository), before) << changed;
    }
    const auto before = repository_freshness_signature(repository);
    fs::remove(tick);
    EXPECT_NE(repository_freshness_signature(repository), before);
    fs::remove(symbols);
    EXPECT_EQ(repository_freshness_signature(repository).back().size_bytes, -1);
}

}  // namespace
}  // namespace tav::providers
