#include <gtest/gtest.h>

#include <array>
#include <unordered_set>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "news/NewsEvent.hpp"

namespace tav::news {
namespace {

core::UtcTime news_event_tests_utc(std::string_view iso) {
    return core::parse_iso_datetime(iso)->utc_us();
}

TEST(NewsEvent, NormalisesCurrencyImpactAndTime) {
    const NewsEvent event(parse_utc_timestamp(" 2024-03-05T14:30:00+01:00 "), " usd ", " high ", "CPI", "3.1%");
    EXPECT_EQ(event.currency(), "USD");
    EXPECT_EQ(event.impact(), NewsImpact::HIGH);
    EXPECT_EQ(event.timestamp_utc(), news_event_tests_utc("2024-03-05T13:30:00Z"));
    EXPECT_EQ(event.actual(), "3.1%");
    EXPECT_EQ(event.forecast(), "");

    // Equal records hash alike and collapse in a set; any differing field separates them.
    const NewsEvent same(news_event_tests_utc("2024-03-05T13:30:00Z"), "USD", NewsImpact::HIGH, "CPI", "3.1%");
    const NewsEvent other(news_event_tests_utc("2024-03-05T13:30:00Z"), "USD", NewsImpact::HIGH, "CPI", "3.2%");
    EXPECT_EQ(event, same);
    EXPECT_NE(event, other);
    const std::unordered_set<NewsEvent> events{event, same, other};
    EXPECT_EQ(events.size(), 2U);
}

TEST(NewsEvent, RefusesUnknownCurrencyAndImpact) {
    const auto at = news_event_tests_utc("2024-03-05T13:30:00Z");
    try {
        (void)NewsEvent(at, " inr ", NewsImpact::LOW, "RBI");
        FAIL() << "an unsupported currency was accepted";
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "Unsupported news currency: INR");
    }
    EXPECT_THROW((void)NewsEvent(at, "", NewsImpact::LOW, "x"), core::ValueError);
    try {
        (void)NewsEvent(at, "USD", "SEVERE", "x");
        FAIL() << "an unknown impact was accepted";
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "'SEVERE' is not a valid NewsImpact");
    }
}

TEST(NewsEvent, ImpactTextsMatchTheTerminalsOrder) {
    const std::array<std::string_view, 6> shown = {"HIGH", "MEDIUM", "LOW", "HOLIDAY", "NON_ECONOMIC", "UNKNOWN"};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(core::enum_text(static_cast<NewsImpact>(i)), shown[i]);
        EXPECT_EQ(parse_news_impact(shown[i]), static_cast<NewsImpact>(i));
    }
}

TEST(NewsEvent, ParsesUtcTimestamps) {
    EXPECT_EQ(parse_utc_timestamp("2024-03-05T13:30:00Z"), parse_utc_timestamp("2024-03-05T14:30:00+01:00"));
    EXPECT_EQ(parse_utc_timestamp("2024-03-05T13:30:00"), news_event_tests_utc("2024-03-05T13:30:00Z"));
    EXPECT_EQ(parse_utc_timestamp("2024-03-05 13:30:00.250-05:00"), news_event_tests_utc("2024-03-05T18:30:00.250Z"));
    for (const char* bad : {"", "yesterday", "2024-03-05T25:00:00", "2024-13-05T10:00:00"}) {
        EXPECT_THROW((void)parse_utc_timestamp(bad), core::ValueError) << bad;
    }
}

TEST(NewsEvent, CurrenciesOfSymbols) {
    using Codes = std::vector<std::string_view>;
    const std::pair<const char*, Codes> cases[] = {
        {"EURUSD", {"EUR", "USD"}}, {"eur/usd", {"EUR", "USD"}}, {"EUR.USD", {"EUR", "USD"}},
        {"XAUUSD", {"USD"}},        {"GER40", {}},                {"RELIANCE", {}},
        {"GBPJPY.pro", {"GBP", "JPY"}},
    };
    for (const auto& [symbol, codes] : cases) {
        EXPECT_EQ(currencies_for_symbol(symbol), codes) << symbol;
    }
}

}  // namespace
}  // namespace tav::news
