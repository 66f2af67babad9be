// The boxes a download ends with: the partial-completion counts and the
// failure titles, including the unavailable-symbol variant chosen by the
// failure's category.
#include <gtest/gtest.h>

#include "providers/market_data_library/DownloadOutcomeMessage.hpp"

namespace tav::providers {
namespace {

constexpr const char* PRESERVED =
    "Valid downloaded data was preserved. Retry will request only the remaining trading coverage.";

TEST(DownloadOutcomeMessageTest, APartialResultCountsTheTradingHourFilesWithSeparators) {
    struct Case {
        const char* symbol;
        core::Json metrics;
        std::string text;
        std::string informative;
    };
    const Case cases[] = {
        {"EURUSD",
         {{"requested_required_hours", 100}, {"unresolved_required_hours", 7}},
         "EURUSD partially completed: 93 / 100 expected trading-hour files acquired.",
         std::string("7 trading-hour files could not be retrieved. ") + PRESERVED},
        {"EURUSD",
         {{"requested_required_hours", 100}, {"unresolved_required_hours", 1}},
         "EURUSD partially completed: 99 / 100 expected trading-hour files acquired.",
         std::string("1 trading-hour file could not be retrieved. ") + PRESERVED},
        {"GBPUSD",
         {{"requested_required_hours", 1500.0}, {"unresolved_required_hours", "1200"}},
         "GBPUSD partially completed: 300 / 1,500 expected trading-hour files acquired.",
         std::string("1,200 trading-hour files could not be retrieved. ") + PRESERVED},
        {"EURUSD", core::Json::object(), "EURUSD is not fully complete.", PRESERVED},
        // Nothing was counted as expected: the text cannot give a fraction.
        {"", {{"unresolved_required_hours", 3}}, "Historical data is not fully complete.",
         std::string("3 trading-hour files could not be retrieved. ") + PRESERVED},
    };
    for (const Case& c : cases) {
        const DownloadOutcomeMessage message = download_partial_message(c.symbol, c.metrics);
        EXPECT_EQ(message.title, "Download Partially Completed");
        EXPECT_EQ(message.text, c.text);
        EXPECT_EQ(message.informative_text, c.informative);
        EXPECT_EQ(message.actions, (std::vector<std::string>{"Open Historical Data Manager", "Retry"}));
    }
}

TEST(DownloadOutcomeMessageTest, TheFailureTitleComesFromTheCategoryThenTheText) {
    const std::string recovery =
        "Recovery: check provider authentication, network status, repository storage, then retry or open "
        "Diagnostics.";
    const std::string other_source = "Choose another supported symbol or select another available data source.";
    struct Case {
        const char* message;
        const char* category;
        const char* title;
        std::string informative;
    };
    const Case cases[] = {
        {"Kite rejected the request: Expired ACCESS TOKEN.", "authentication", "Provider Authentication Failed",
         recovery},
        {"Session expired; log in again.", "", "Provider Authentication Failed", recovery},
        {"Invalid API key for this app.", "", "Provider Authentication Failed", recovery},
        {"Connection reset by peer while fetching 2024-01-02 10:00.", "network", "Download Failed", recovery},
        {"XAUEUR is not currently available from Dukascopy. Refresh the Dukascopy instrument list or choose another "
         "available symbol/provider.",
         "symbol_unavailable", "Symbol Not Available", other_source},
        {"Unsupported Dukascopy symbol: ABCXYZ", "validation", "Symbol Not Available", other_source},
    };
    for (const Case& c : cases) {
        const DownloadOutcomeMessage box = download_failure_message(c.message, c.category);
        EXPECT_EQ(box.title, c.title) << c.message;
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.informative_text, c.informative) << c.message;
        EXPECT_EQ(box.actions, (std::vector<std::string>{"Retry", "Open Diagnostics"}));
    }
}

}  // namespace
}  // namespace tav::providers
