// The free rules of dataset loading: tick-CSV recognition, the tick file
// beside a candle CSV, the picker bounds and the context candle counts.
#include <gtest/gtest.h>

#include <fstream>

#include "core/IsoTime.hpp"
#include "setup/replay_dataset_loading.hpp"
#include "storage/TempFolder.hpp"

namespace tav::setup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(DatasetLoadingRules, TickCsvHeadersGoByTheTickImportersNames) {
    struct Case {
        std::vector<std::string> columns;
        bool ticks;
    };
    const std::vector<Case> cases{
        {{" Time ", " Bid", "ASK"}, true},
        {{"time", "bid", "ask", "volume"}, true},
        {{"time", "open", "high", "low", "close"}, false},
        {{"timestamp", "bid", "ask", "mid", "volume"}, true},  // the system's own tick files
        {{"Date Time", "Bid Price", "ask_price"}, true},
        {{"time", "bid"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_tick_csv(c.columns), c.ticks) << c.columns.front();
    }

    storage::testing::TempFolder temp;
    write_file(temp.path() / "t.csv", " Time , Bid, ASK\n2024-01-01 00:00:00,1.1,1.2\n");
    write_file(temp.path() / "c.csv", "time,open,high,low,close\n2024-01-01,1,1,1,1\n");
    EXPECT_TRUE(is_tick_csv_path(temp.path() / "t.csv"));
    EXPECT_FALSE(is_tick_csv_path(temp.path() / "c.csv"));
    EXPECT_ANY_THROW((void)is_tick_csv_path(temp.path() / "missing.csv"));
}

TEST(DatasetLoadingRules, TickFileBesideACandleFileNeedsFourNamePartsAndAnExistingFile) {
    storage::testing::TempFolder temp;
    const fs::path ticks = temp.path() / "Tick";
    write_file(ticks / "EURUSD_2024-01-01_2024-03-31_ticks.csv", "time,bid,ask\n");
    EXPECT_EQ(infer_tick_path_for_candle_path("/x/EURUSD_2024-01-01_2024-03-31_M1.csv", ticks),
              ticks / "EURUSD_2024-01-01_2024-03-31_ticks.csv");
    EXPECT_EQ(infer_tick_path_for_candle_path("/x/EURUSD_M1.csv", ticks), fs::path{});
    EXPECT_EQ(infer_tick_path_for_candle_path("/x/EURUSD_2024-01-01_2024-03-31.csv", ticks), fs::path{});
    EXPECT_EQ(infer_tick_path_for_candle_path("/x/GBPUSD_2024-01-01_2024-03-31_M1.csv", ticks), fs::path{});
    EXPECT_EQ(infer_tick_path_for_candle_path("", ticks), fs::path{});
}

TEST(DatasetLoadingRules, AuthoritativeBoundsPreferOrderedAttributesThenStoredDates) {
    storage::MarketDatasetInfo dataset;
    dataset.start_date = "2024-01-02";
    dataset.end_date = "2024-01-09";
    const DateBounds stored{2024y / January / 2, 2024y / January / 9};

    EXPECT_EQ(authoritative_dataset_date_bounds(nullptr), std::nullopt);
    EXPECT_EQ(authoritative_dataset_date_bounds(&dataset), stored);

    core::CandleSeries table;
    table.set_attribute(std::string{AUTHORITATIVE_DATASET_START_ATTRIBUTE}, "2024-01-03T10:00:00.000000+00:00");
    table.set_attribute(std::string{AUTHORITATIVE_DATASET_END_ATTRIBUTE}, "2024-01-05T23:59:59.000000+00:00");
    EXPECT_EQ(authoritative_dataset_date_bounds(&dataset, &table),
              (DateBounds{2024y / January / 3, 2024y / January / 5}));

    // Reversed attributes fall back to the stored dates.
    table.set_attribute(std::string{AUTHORITATIVE_DATASET_START_ATTRIBUTE}, "2024-01-08T00:00:00.000000+00:00");
    EXPECT_EQ(authoritative_dataset_date_bounds(&dataset, &table), stored);

    // Reversed or unreadable stored dates give no bounds at all.
    dataset.end_date = "2024-01-01";
    EXPECT_EQ(authoritative_dataset_date_bounds(&dataset, &table), std::nullopt);
    dataset.end_date = "soon";
    EXPECT_EQ(authoritative_dataset_date_bounds(&dataset), std::nullopt);
    dataset.start_date = "2024-01-02T05:00:00";
    dataset.end_date = "2024-01-04 00:00:00";
    EXPECT_EQ(authoritative_dataset_date_bounds(&dataset), (DateBounds{2024y / January / 2, 2024y / January / 4}));
}

TEST(DatasetLoadingRules, ContextBarCountsRiseForLongTimeframes) {
    const std::vector<std::tuple<std::string, int, int>> cases{
        {"M1", 300, 300}, {"M15", 50, 50}, {"H1", 300, 300}, {"H1", 100, 240},
        {"H4", 100, 120}, {"D1", 10, 120}, {"W1", 500, 500}, {"MN1", 1, 120},
    };
    for (const auto& [frame, given, expected] : cases) {
        EXPECT_EQ(tick_context_bar_count(frame, given), expected) << frame << " " << given;
    }
    EXPECT_EQ(tick_context_bar_count("M5"), 300);
}

TEST(DatasetLoadingRules, TickTimeframeShowsAsM1) {
    storage::MarketDatasetInfo dataset;
    dataset.timeframe = "Tick";
    EXPECT_EQ(timeframe_control_text(dataset), "M1");
    dataset.timeframe = "H1";
    EXPECT_EQ(timeframe_control_text(dataset), "H1");
}

}  // namespace
}  // namespace tav::setup
