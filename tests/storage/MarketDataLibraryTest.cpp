#include <gtest/gtest.h>

#include <cmath>

#include "storage/market_data_library.hpp"

namespace tav::storage {
namespace {

TEST(MarketDataLibrary, DatasetFileNames) {
    const auto candle = parse_candle_file_name("EURUSD_2024-01-01_2024-03-31_000000-235959_M1__dukascopy_canonical.csv");
    ASSERT_TRUE(candle);
    EXPECT_EQ(candle->symbol, "EURUSD");
    EXPECT_EQ(candle->start_date, "2024-01-01");
    EXPECT_EQ(candle->end_date, "2024-03-31");
    EXPECT_EQ(candle->time_range, "000000-235959");
    EXPECT_EQ(candle->timeframe, "M1");
    EXPECT_EQ(candle->variant, "dukascopy_canonical");

    const auto tick = parse_tick_file_name("EURUSD_2024-01-01_2024-01-31_ticks.vaza");
    ASSERT_TRUE(tick);
    EXPECT_EQ(tick->extension, ".vaza");
    EXPECT_TRUE(tick->timeframe.empty());

    for (const char* name : {"EURUSD_0001-01-01_9999-12-31_H1__yahoo_finance_canonical__yahoo.csv",
                             "NIFTY50_2024-01-01_2024-01-31_D1.csv"}) {
        EXPECT_TRUE(parse_candle_file_name(name)) << name;
    }
    for (const char* name : {"EURUSD_2024-01-01_2024-03-31_M1", "EURUSD_2024-01-01_2024-03-31_M1__Dukascopy.csv",
                             "EURUSD_2024-01-01_2024-03-31_M1__.csv", "EUR-USD_2024-01-01_2024-03-31_M1.csv",
                             "EURUSD_2024-01-01_2024-03-31.csv", "EURUSD_2024-01-01_2024-03-31_ticks.csv",
                             "_2024-01-01_2024-03-31_M1.csv"}) {
        EXPECT_FALSE(parse_candle_file_name(name)) << name;
    }
    // A second provider's file of the same range names its provider.
    const auto beside = parse_tick_file_name("EURUSD_2019-02-04_2019-02-05_000000-235959__csv_ticks.vaza");
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->symbol, "EURUSD");
    EXPECT_EQ(beside->end_date, "2019-02-05");
    EXPECT_EQ(beside->time_range, "000000-235959");
    EXPECT_EQ(beside->variant, "csv");
    for (const char* name : {"EURUSD_2024-01-01_2024-01-31_ticks.parquet", "EURUSD_2024-01-01_2024-01-31_tick.vaza",
                             "EURUSD_2024-01-01_2024-01-31_0000-1200_ticks.vaza", "eurusd_2024-01-01_2024-01-31_ticks.csv",
                             "EURUSD_2024-01-01_2024-01-31__Csv_ticks.vaza", "EURUSD_2024-01-01_2024-01-31___ticks.vaza"}) {
        EXPECT_FALSE(parse_tick_file_name(name)) << name;
    }
}

TEST(MarketDataLibrary, MarketClassification) {
    struct Case {
        const char* symbol;
        const char* stored;
        const char* id;
        const char* display;
    };
    const Case cases[] = {
        {"NIFTY24JANFUT", "", "futures", "Futures"},
        {"CLF1", "", "futures", "Futures"},
        {"BANKNIFTY", "nse", "indian_indices", "Indian Indices"},
        {"NIFTY 50", "", "indian_indices", "Indian Indices"},
        {"XAUUSD", "", "forex", "Forex"},
        {"eur/usd", "nse", "forex", "Forex"},
        {"USDXAU", " NSE ", "nse", "Indian Stocks"},
        {"AAPL", "", "unknown", "Indian Stocks"},
        {"AAPL", "None", "unknown", "Indian Stocks"},
        {"AAPL", "us_stocks", "us_stocks", "US Stocks"},
        {"SP500", " US_STOCKS ", "us_stocks", "US Stocks"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canonical_market_id_for_dataset(c.symbol, "any", c.stored), c.id) << c.symbol;
        EXPECT_EQ(canonical_market_display_name(c.symbol, "", c.stored), c.display) << c.symbol;
    }

    MarketDatasetInfo forex;
    forex.symbol = "EURUSD";
    MarketDatasetInfo stock;
    stock.symbol = "RELIANCE";
    stock.market_id = "nse";
    const std::vector<MarketDatasetInfo> all{stock, forex};
    EXPECT_EQ(replay_datasets_for_market(all, ""), all);
    EXPECT_EQ(replay_datasets_for_market(all, "Forex"), std::vector<MarketDatasetInfo>{forex});
    EXPECT_TRUE(replay_datasets_for_market(all, "Futures").empty());
}

TEST(MarketDataLibrary, SizesAndDurations) {
    const double KB = 1024.0;
    const std::pair<std::optional<double>, const char*> bytes[] = {
        {0.0, "0 B"},
        {512.9, "512 B"},
        {1023.0, "1023 B"},
        {KB, "1.0 KB"},
        {1.5 * KB * KB, "1.5 MB"},
        {std::pow(KB, 4), "1.0 TB"},
        {std::pow(KB, 5), "1024.0 TB"},
        {std::nullopt, "0 B"},
        {-5.0, "0 B"},
    };
    for (const auto& [count, text] : bytes) {
        EXPECT_EQ(format_bytes(count), text);
    }
    MarketDatasetInfo info;
    info.storage_bytes = 1024 * 1024 * 3 / 2;
    EXPECT_EQ(info.storage_used(), "1.50 MB");
    info.storage_bytes = 100;
    EXPECT_EQ(info.storage_used(), "100.00 B");

    const std::pair<std::optional<double>, const char*> durations[] = {
        {3600.0, "1h 0m"}, {3661.0, "1h 1m"}, {59.9, "0m 59s"}, {125.0, "2m 5s"}, {std::nullopt, "0m 0s"}, {-1.0, "0m 0s"},
    };
    for (const auto& [seconds, text] : durations) {
        EXPECT_EQ(format_duration(seconds), text);
    }
}

}  // namespace
}  // namespace tav::storage
