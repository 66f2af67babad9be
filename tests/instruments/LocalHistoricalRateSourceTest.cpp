// tests/instruments/LocalHistoricalRateSourceTest.cpp
//
// The rate source over the local library: coverage, tick and CSV lookups,
// the choice between datasets and the catalogue's reaction to changes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instruments/HistoricalFxConversionResolver.hpp"
#include "instruments/LocalHistoricalRateSource.hpp"
#include "instruments/ConversionTestSupport.hpp"

namespace tav::instruments::testing {
namespace {

using core::Decimal;
using storage::MarketDatasetInfo;

class LocalSourceTest : public ::testing::Test {
protected:
    ConversionFolder folder_;
    std::filesystem::path candles_ = folder_ / "Candle";
    std::filesystem::path ticks_ = folder_ / "Tick";
    std::vector<MarketDatasetInfo> datasets_;
    int listings_ = 0;
    LocalHistoricalRateSource source_{[this] {
                                          ++listings_;
                                          return datasets_;
                                      },
                                      LocalHistoricalRateSource::LibraryFolders{candles_, ticks_}};

    void SetUp() override {
        std::filesystem::create_directories(candles_);
        std::filesystem::create_directories(ticks_);
    }
    void add(const std::filesystem::path& path, const std::string& symbol, const std::string& type,
             const std::string& start_date = "2024-03-01", const std::string& end_date = "2024-03-01") {
        MarketDatasetInfo info;
        info.symbol = symbol;
        info.dataset_type = type;
        info.path = path.string();
        info.start_date = start_date;
        info.end_date = end_date;
        datasets_.push_back(info);
    }
};

TEST_F(LocalSourceTest, TickBeatsCandleAtEqualTimeAndNamesBoundCoverage) {
    const auto tick_file = ticks_ / "EURUSD_2024-03-01_2024-03-01_000000-235959_ticks.vaza";
    write_ticks(tick_file, "EURUSD", {{"2024-03-01T10:00:00", 1.25}, {"2024-03-01T21:00:00", 1.5}},
                "2024-03-01T00:00:00", "2024-03-01T23:59:59");
    add(tick_file, "EURUSD", "tick");
    const auto candle_file = candles_ / "EURUSD_M1.csv";
    write_text(candle_file, "time,open,close\n2024-03-01T10:00:00,1,1.3\n2024-03-01T21:30:00,1,1.4\n");
    add(candle_file, "eur/usd", "Candle");

    const auto at_ten = source_.latest_at_or_before("EURUSD", utc("2024-03-01T10:00:00"));
    EXPECT_EQ(at_ten->dataset_type(), "tick");
    EXPECT_EQ(at_ten->rate(), Decimal("1.25"));
    EXPECT_EQ(at_ten->dataset_path(), tick_file.string());

    // Every tick is before 22:00, so the container gives nothing: the candle answers.
    const auto late = source_.latest_at_or_before("EURUSD", utc("2024-03-01T22:00:00"));
    EXPECT_EQ(late->dataset_type(), "candle");
    EXPECT_EQ(late->rate(), Decimal("1.4"));
    // Outside the name's coverage the container is not consulted at all.
    EXPECT_FALSE(source_.latest_at_or_before("EURUSD", utc("2024-03-01T09:00:00")));

    HistoricalFxConversionResolver resolver(source_);
    EXPECT_EQ(resolver.resolve("USD", "EUR", utc("2024-03-01T10:00:00")).rate().to_string(), "0.8");
    EXPECT_EQ(listings_, 1);  // a quiet library is listed once
}

TEST_F(LocalSourceTest, CsvCoverageFromDatesAndUnusableFiles) {
    const auto usable = candles_ / "GBPUSD_H1.csv";
    write_text(usable, "timestamp,bid\n2024-03-02T23:00:00,1.2\nnot a time,9\n2024-03-02T01:00:00,-1\n");
    add(usable, "GBPUSD", "", "2024-03-01", "2024-03-02");
    const auto columnless = candles_ / "USDJPY_H1.csv";
    write_text(columnless, "when,price\n2024-03-01T00:00:00,150\n");
    add(columnless, "USDJPY", "candle");

    const auto last_hour = source_.latest_at_or_before("GBPUSD", utc("2024-03-02T23:59:59"));
    EXPECT_EQ(last_hour->dataset_type(), "candle");
    EXPECT_EQ(last_hour->rate(), Decimal("1.2"));
    EXPECT_FALSE(source_.latest_at_or_before("GBPUSD", utc("2024-03-03T00:00:00")));  // end date counted whole

    EXPECT_FALSE(source_.latest_at_or_before("USDJPY", utc("2024-03-01T12:00:00")));
    // Rewritten in place, the file is still not read again.
    write_text(columnless, "time,close\n2024-03-01T00:00:00,150\n");
    EXPECT_FALSE(source_.latest_at_or_before("USDJPY", utc("2024-03-01T12:00:00")));
    source_.refresh();
    EXPECT_TRUE(source_.latest_at_or_before("USDJPY", utc("2024-03-01T12:00:00")));
}

TEST_F(LocalSourceTest, NewLibraryFilesRebuildTheCatalogue) {
    EXPECT_FALSE(source_.latest_at_or_before("EURUSD", utc("2024-03-01T12:00:00")));
    const auto file = candles_ / "EURUSD_M1.csv";
    write_text(file, "time,close\n2024-03-01T11:00:00,1.1\n");
    add(file, "EURUSD", "candle");
    EXPECT_EQ(source_.latest_at_or_before("EURUSD", utc("2024-03-01T12:00:00"))->rate(), Decimal("1.1"));
    EXPECT_EQ(listings_, 2);

    // A file that disappears simply gives nothing.
    std::filesystem::remove(file);
    EXPECT_FALSE(source_.latest_at_or_before("EURUSD", utc("2024-03-01T12:00:00")));
}

}  // namespace
}  // namespace tav::instruments::testing
