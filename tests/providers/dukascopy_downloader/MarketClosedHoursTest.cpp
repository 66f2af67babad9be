// Which hours of a download are requested and which are closed market.
#include <gtest/gtest.h>

#include "providers/dukascopy_downloader/MarketClosedHours.hpp"

namespace tav::providers::dukascopy {
namespace {

using namespace std::chrono;
using D = DownloadHourDisposition;

core::UtcTime market_closed_hours_at(int y, unsigned m, unsigned d, int h) {
    return core::UtcTime{sys_days{year{y} / month{m} / day{d}}.time_since_epoch() + hours(h)};
}

TEST(MarketClosedHours, SessionBoundariesFollowNewYorkTime) {
    struct Case {
        const char* symbol;
        core::UtcTime hour;
        D disposition;
    };
    const Case cases[] = {
        {"EURUSD", market_closed_hours_at(2024, 7, 5, 20), D::ACQUIRE},         {"EURUSD", market_closed_hours_at(2024, 7, 5, 21), D::EXPECTED_EMPTY},
        {"EURUSD", market_closed_hours_at(2024, 1, 5, 21), D::ACQUIRE},         {"EURUSD", market_closed_hours_at(2024, 1, 5, 22), D::EXPECTED_EMPTY},
        {"EURUSD", market_closed_hours_at(2024, 7, 5, 23), D::EXPECTED_EMPTY},  {"EURUSD", market_closed_hours_at(2024, 1, 7, 21), D::EXPECTED_EMPTY},
        {"EURUSD", market_closed_hours_at(2024, 1, 7, 22), D::ACQUIRE},         {"EURUSD", market_closed_hours_at(2024, 7, 7, 21), D::ACQUIRE},
        {"XAUUSD", market_closed_hours_at(2024, 7, 7, 21), D::EXPECTED_EMPTY},  {"gold", market_closed_hours_at(2024, 7, 7, 22), D::ACQUIRE},
        {"XAUUSD", market_closed_hours_at(2024, 7, 9, 21), D::EXPECTED_EMPTY},  {"EURUSD", market_closed_hours_at(2024, 7, 9, 21), D::ACQUIRE},
        {"XAGUSD", market_closed_hours_at(2024, 3, 28, 20), D::ACQUIRE},        {"XAGUSD", market_closed_hours_at(2024, 3, 28, 22), D::EXPECTED_EMPTY},
        {"XAUUSD", market_closed_hours_at(2024, 3, 29, 12), D::EXPECTED_EMPTY}, {"XAUUSD", market_closed_hours_at(2024, 3, 30, 3), D::EXPECTED_EMPTY},
        {"XAUUSD", market_closed_hours_at(2024, 12, 31, 23), D::ACQUIRE},       {"XAUUSD", market_closed_hours_at(2025, 1, 1, 0), D::EXPECTED_EMPTY},
        {"XAUUSD", market_closed_hours_at(2025, 1, 2, 4), D::EXPECTED_EMPTY},   {"XAUUSD", market_closed_hours_at(2025, 1, 2, 5), D::ACQUIRE},
        {"XAUUSD", market_closed_hours_at(2026, 1, 19, 19), D::ACQUIRE},        {"XAUUSD", market_closed_hours_at(2026, 1, 19, 20), D::EXPECTED_EMPTY},
        {"EURJPY", market_closed_hours_at(2024, 7, 6, 12), D::EXPECTED_EMPTY},  {"US500", market_closed_hours_at(2024, 7, 6, 12), D::ACQUIRE},
        {"BTC-USD", market_closed_hours_at(2024, 7, 6, 12), D::ACQUIRE},
        // The Sunday opening on the days New York changes its clocks (2:00 local).
        {"EURUSD", market_closed_hours_at(2024, 3, 10, 20), D::EXPECTED_EMPTY}, {"EURUSD", market_closed_hours_at(2024, 3, 10, 21), D::ACQUIRE},
        {"XAUUSD", market_closed_hours_at(2024, 3, 10, 21), D::EXPECTED_EMPTY}, {"XAUUSD", market_closed_hours_at(2024, 3, 10, 22), D::ACQUIRE},
        {"EURUSD", market_closed_hours_at(2024, 11, 3, 21), D::EXPECTED_EMPTY}, {"EURUSD", market_closed_hours_at(2024, 11, 3, 22), D::ACQUIRE},
    };
    DatafeedInstruments instruments;
    for (const auto& c : cases) {
        EXPECT_EQ(instruments.hour_disposition(c.symbol, c.hour), c.disposition)
            << c.symbol << " " << c.hour.time_since_epoch().count();
    }
}

TEST(MarketClosedHours, ChristmasClosesForexAllDayButNotIndices) {
    DatafeedInstruments instruments;
    std::vector<core::UtcTime> day;
    for (int h = 0; h < 24; ++h) {
        day.push_back(market_closed_hours_at(2024, 12, 25, h));
    }
    EXPECT_TRUE(instruments.filter_download_hours("EURUSD", day).first.empty());
    EXPECT_EQ(instruments.filter_download_hours("GER40", day).first, day);

    std::vector<core::UtcTime> saturday;
    for (int h = 0; h < 24; ++h) {
        saturday.push_back(market_closed_hours_at(2024, 7, 6, h));
    }
    const auto [acquire, skipped] = instruments.filter_download_hours("GBPUSD", saturday);
    EXPECT_TRUE(acquire.empty());
    EXPECT_EQ(skipped, saturday);
}

TEST(MarketClosedHours, EasterAndGenericPairs) {
    const std::pair<int, year_month_day> easter[] = {
        {2000, 2000y / April / 23}, {2008, 2008y / March / 23}, {2019, 2019y / April / 21},
        {2024, 2024y / March / 31}, {2025, 2025y / April / 20}, {2026, 2026y / April / 5},
        {2038, 2038y / April / 25},
    };
    for (const auto& [y, date] : easter) {
        EXPECT_EQ(western_easter_sunday(y), date) << y;
    }

    DatafeedInstruments instruments;
    const auto eurjpy = instruments.instrument_specification("eur/jpy");
    EXPECT_EQ(eurjpy.instrument_type, "forex");
    EXPECT_EQ(eurjpy.display_name, "EUR/JPY");
    EXPECT_DOUBLE_EQ(eurjpy.tick_size, 0.01);
    EXPECT_EQ(instruments.instrument_specification("EURJPY").display_name, "EUR/JPY");
    EXPECT_EQ(instruments.instrument_specification("gold").instrument_type, "metal");
    EXPECT_EQ(instruments.instrument_specification("XAUUSD").display_name, "Gold");
    EXPECT_EQ(instruments.instrument_specification("BTC-USD").instrument_type, "unknown");
}

}  // namespace
}  // namespace tav::providers::dukascopy
