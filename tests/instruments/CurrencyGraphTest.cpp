// tests/instruments/CurrencyGraphTest.cpp
//
// Deterministic routes of the currency graph and its refusals.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instruments/ConversionContextError.hpp"
#include "instruments/ForexCurrencyGraph.hpp"
#include "instruments/ConversionTestSupport.hpp"

namespace tav::instruments::testing {
namespace {

const std::vector<std::string> CANONICAL{"AUDUSD", "EURUSD", "GBPUSD", "NZDUSD", "USDCAD", "USDCHF", "USDJPY"};

std::string labels(const ConversionPath& path) {
    std::string text;
    for (const auto& step : path.steps()) {
        text += (text.empty() ? "" : "|") + step.label();
    }
    return text;
}

TEST(CurrencyGraph, RoutesAreDeterministic) {
    std::vector<std::string> with_eurgbp = CANONICAL;
    with_eurgbp.push_back("eur/gbp");
    struct Case {
        std::vector<std::string> symbols;
        const char* source;
        const char* target;
        const char* route;
        const char* classification;
    };
    const std::vector<Case> cases{
        {CANONICAL, "USD", "EUR", "EURUSD:inverse", "inverse"},
        {CANONICAL, "JPY", "EUR", "USDJPY:inverse|EURUSD:inverse", "triangulated"},
        {CANONICAL, "EUR", "EUR", "", "identity"},
        {CANONICAL, "CHF", "JPY", "USDCHF:inverse|USDJPY:direct", "triangulated"},
        {with_eurgbp, "GBP", "EUR", "EURGBP:inverse", "inverse"},
        {with_eurgbp, "GBP", "JPY", "GBPUSD:direct|USDJPY:direct", "triangulated"},
        {{"EURUSD", "USDEUR"}, "EUR", "USD", "EURUSD:direct", "direct"},
        {{"EURUSD", "USDEUR"}, "USD", "EUR", "USDEUR:direct", "direct"},
        // Two equally short routes: the first intermediate currency alphabetically wins.
        {{"AAAUSD", "AAAEUR", "ZZZUSD", "ZZZEUR"}, "USD", "EUR", "AAAUSD:inverse|AAAEUR:direct", "triangulated"},
    };
    for (const auto& c : cases) {
        const ForexCurrencyGraph graph(c.symbols);
        const auto path = graph.route(c.source, c.target);
        EXPECT_EQ(labels(path), c.route) << c.source << "->" << c.target;
        EXPECT_EQ(path.classification(), c.classification);
        EXPECT_EQ(ConversionPath::from_json(path.to_json()), path);
    }
}

TEST(CurrencyGraph, MissingRoutesAndInvalidInput) {
    const ForexCurrencyGraph graph(CANONICAL);
    try {
        (void)graph.route("INR", "USD");
        FAIL();
    } catch (const ConversionRouteUnavailable& error) {
        EXPECT_STREQ(error.what(),
                     "Unable to prepare historical account-currency conversion context for this simulation. No "
                     "supported conversion route exists for INR to USD.");
        EXPECT_EQ(error.source_currency(), "INR");
    }
    const ForexCurrencyGraph one_hop(CANONICAL, 1);
    EXPECT_EQ(labels(one_hop.route("USD", "EUR")), "EURUSD:inverse");
    EXPECT_THROW((void)one_hop.route("JPY", "EUR"), ConversionRouteUnavailable);
    // A four-currency chain needs three hops.
    const ForexCurrencyGraph chain({"AAABBB", "BBBCCC", "CCCDDD", "DDDEEE"});
    EXPECT_EQ(chain.route("AAA", "DDD").steps().size(), 3U);
    EXPECT_THROW((void)chain.route("AAA", "EEE"), ConversionRouteUnavailable);

    for (const char* bad : {"EUREUR", "EURUS", "EUR1SD"}) {
        EXPECT_EQ(message_of<ConversionContextError>([&] { ForexCurrencyGraph({bad}); }),
                  std::string("Invalid supported Forex pair: '") + bad + "'.");
    }
    EXPECT_EQ(message_of<ConversionContextError>([&] { (void)graph.route("US", "EUR"); }),
              "Invalid currency code: 'US'.");
    EXPECT_EQ(message_of<ConversionContextError>([] { ConversionGraphStep("EUR", "USD", "USDEUR", "direct"); }),
              "Invalid currency graph step.");
    EXPECT_EQ(ForexCurrencyGraph({"usdjpy", "EURUSD", "USDJPY"}).symbols(),
              (std::vector<std::string>{"EURUSD", "USDJPY"}));
    const auto matrix = ForexCurrencyGraph({"EURUSD"}).matrix({"USD", "usd", "INR"});
    ASSERT_EQ(matrix.size(), 2U);
    EXPECT_EQ(matrix[0].first, "EUR");
    EXPECT_EQ(matrix[0].second, (std::vector<std::pair<std::string, std::string>>{{"USD", "direct"}, {"INR", "unsupported"}}));
}

}  // namespace
}  // namespace tav::instruments::testing
