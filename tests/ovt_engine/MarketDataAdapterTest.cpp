// The market data adapter: candle tables, candle and tick files, the choice
// of the default dataset and its failures.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "core/Errors.hpp"
#include "ovt_engine/adapters/MarketDataAdapter.hpp"
#include "storage/ApplicationLayout.hpp"
#include "storage/DataRepository.hpp"
#include "storage/StorageSettings.hpp"
#include "storage/UserDataManager.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::ovt_engine {
namespace {

namespace fs = std::filesystem;

storage::MarketDatasetInfo dataset(std::string symbol, std::string type, std::string timeframe, std::string end,
                                   std::int64_t bytes, std::string path) {
    storage::MarketDatasetInfo info;
    info.symbol = std::move(symbol);
    info.dataset_type = std::move(type);
    info.timeframe = std::move(timeframe);
    info.end_date = std::move(end);
    info.storage_bytes = bytes;
    info.path = std::move(path);
    return info;
}

std::string chosen_path(const std::vector<storage::MarketDatasetInfo>& library, std::string_view symbol = "eurusd",
                        std::string_view timeframe = "M1") {
    const auto choice = MarketDataAdapter::select_dataset(library, symbol, timeframe);
    return choice ? choice->path : std::string("none");
}

TEST(MarketDataAdapterTest, DefaultDatasetTiers) {
    const auto eurusd_m5 = dataset("EURUSD", "candle", "M5", "2024-01-01", 10, "eurusd_m5");
    const auto gbpusd_m1 = dataset("GBPUSD", "candle", "M1", "2025-06-01", 99, "gbpusd_m1");
    const auto eurusd_ticks = dataset("eurusd", "tick", "Tick", "2023-01-01", 5, "eurusd_ticks");
    // Tier 3 puts the same symbol ahead of a later end date.
    EXPECT_EQ(chosen_path({gbpusd_m1, eurusd_m5}), "eurusd_m5");
    // Tier 2: ticks of the symbol before any other candles.
    EXPECT_EQ(chosen_path({gbpusd_m1, eurusd_m5, eurusd_ticks}), "eurusd_ticks");
    // Tier 1: the exact match, latest end date, then the larger file, then the first listed.
    const auto exact_old = dataset("EURUSD", "candle", "m1", "2023-01-01", 500, "exact_old");
    const auto exact_small = dataset("EURUSD", "candle", "M1", "2024-05-01", 10, "exact_small");
    const auto exact_large = dataset("EURUSD", "candle", "M1", "2024-05-01", 20, "exact_large");
    const auto exact_large_again = dataset("EURUSD", "candle", "M1", "2024-05-01", 20, "exact_large_again");
    EXPECT_EQ(chosen_path({eurusd_ticks, exact_old, exact_small, exact_large, exact_large_again}), "exact_large");
    // Tier 4: only ticks of other symbols.
    EXPECT_EQ(chosen_path({dataset("GBPUSD", "tick", "Tick", "2024-01-01", 1, "gbp_ticks")}), "gbp_ticks");
    EXPECT_EQ(chosen_path({}), "none");
}

TEST(MarketDataAdapterTest, TableToSnapshot) {
    core::CandleSeries table;
    table.append(core::UtcTime{std::chrono::hours(1)}, 1.0, 1.2, 0.9, 1.1);
    table.append(core::UtcTime{std::chrono::hours(2)}, 1.1, 1.3, 1.0, 1.2);
    const MarketDataSnapshot plain = MarketDataAdapter::from_dataframe(table, "EURUSD", "H1");
    ASSERT_EQ(plain.candles.size(), 2U);
    EXPECT_EQ(plain.candles[1].index, 1);
    EXPECT_FALSE(plain.candles[1].volume.has_value());
    EXPECT_EQ(plain.source, "dataframe");
    EXPECT_EQ(plain.dataset_type, "candle");

    table.set_volume_column(std::vector<double>{5.0, 7.0});
    const MarketDataSnapshot with_volume = MarketDataAdapter::from_dataframe(table);
    EXPECT_EQ(with_volume.candles[1].volume, 7.0);
    EXPECT_EQ(with_volume.symbol, "UNKNOWN");

    EXPECT_EQ(test_support::message_of<core::ValueError>(
                  [] { (void)MarketDataAdapter::from_dataframe(core::CandleSeries{}); }),
              "No candles were found in the source data.");
}

class MarketDataFilesTest : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path path = fs::path(directory.path().toStdString()) / name;
        std::ofstream(path) << text;
        return path;
    }
    QTemporaryDir directory;
};

TEST_F(MarketDataFilesTest, CandleAndTickFiles) {
    const fs::path candles = write("gbpjpy_export.csv",
                                   "time,open,high,low,close,volume\n"
                                   "2024-01-02 00:00,1,2,0.5,1.5,10\n"
                                   "2024-01-02 00:05,1.5,2,1,1.8,12\n"
                                   "2024-01-02 00:10,1.8,2.2,1.7,2.0,9\n");
    const MarketDataSnapshot from_file = MarketDataAdapter::from_candle_csv(candles);
    EXPECT_EQ(from_file.symbol, "GBPJPY");
    EXPECT_EQ(from_file.timeframe, "M5");
    EXPECT_EQ(from_file.source, candles.string());
    ASSERT_EQ(from_file.candles.size(), 3U);
    EXPECT_DOUBLE_EQ(from_file.candles[2].close, 2.0);

    // A library dataset keeps its own symbol and timeframe over the loader's.
    const MarketDataSnapshot from_library = MarketDataAdapter::from_dataset(
        dataset("GBPJPY.X", "candle", "M5", "2024-01-02", 1, candles.string()));
    EXPECT_EQ(from_library.symbol, "GBPJPY.X");

    const fs::path ticks = write("eurusd_ticks.csv",
                                 "time,bid,ask\n"
                                 "2024-01-02 00:00:01,1.1000,1.1002\n"
                                 "2024-01-02 00:00:30,1.1004,1.1006\n"
                                 "2024-01-02 00:01:10,1.1001,1.1003\n");
    std::string asked_timeframe;
    const TickCandleAggregation one_candle_per_tick = [&](const storage::TickStore& store, std::string_view timeframe) {
        asked_timeframe = std::string(timeframe);
        core::CandleSeries table;
        const auto& frame = store.dataframe();
        for (std::size_t i = 0; i < frame.size(); ++i) {
            const double mid = frame.mids()[i];
            table.append(frame.times()[i], mid, mid, mid, mid);
        }
        return table;
    };
    const MarketDataSnapshot from_ticks =
        MarketDataAdapter::from_dataset(dataset("", "tick", "Tick", "2024-01-02", 1, ticks.string()),
                                        &one_candle_per_tick);
    EXPECT_EQ(asked_timeframe, "M1");
    EXPECT_EQ(from_ticks.timeframe, "M1");
    EXPECT_EQ(from_ticks.symbol, "EURUSD");
    EXPECT_EQ(from_ticks.dataset_type, "tick");
    ASSERT_EQ(from_ticks.candles.size(), 3U);
    EXPECT_NEAR(from_ticks.candles[0].close, 1.1001, 1e-12);

    // Without an aggregation ticks cannot become candles.
    EXPECT_THROW((void)MarketDataAdapter::from_tick_csv(ticks), core::RuntimeError);
}

TEST_F(MarketDataFilesTest, EmptyLibraryNamesWhatWasAskedFor) {
    const fs::path root = fs::path(directory.path().toStdString()) / "app";
    fs::create_directories(root);
    storage::DataRepository repository(storage::StorageSettings(storage::UserDataManager(
        storage::ApplicationLayout::from_project_root(root), std::nullopt,
        [](const std::string&) { return std::optional<std::string>{}; })));
    EXPECT_EQ(test_support::message_of<core::FileNotFoundError>(
                  [&] { (void)MarketDataAdapter::load_default("GBPUSD", "H1", &repository); }),
              "No downloaded GBPUSD H1 market dataset was found.");
}

}  // namespace
}  // namespace tav::ovt_engine
