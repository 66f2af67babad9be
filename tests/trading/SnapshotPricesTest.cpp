// Snapshot price safety: unreadable prices count as absent.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "trading/snapshot_prices.hpp"

namespace tav::trading {
namespace {

using namespace std::chrono;

const core::UtcTime SNAPSHOT_PRICES_TEST_T0 = sys_days{2024y / 1 / 2} + 10h;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

MarketSnapshot tick(std::optional<double> bid, std::optional<double> ask, std::optional<double> last,
                    std::optional<double> close = std::nullopt) {
    return MarketSnapshot::restore(true, SNAPSHOT_PRICES_TEST_T0, std::nullopt, std::nullopt, std::nullopt, close, bid, ask, last,
                                   std::nullopt);
}

TEST(SnapshotPrices, OptionalFiniteNumberTakesOnlyUsableNumbers) {
    EXPECT_EQ(optional_finite_number(core::Json(1.5)), 1.5);
    EXPECT_EQ(optional_finite_number(core::Json(2)), 2.0);
    EXPECT_EQ(optional_finite_number(core::Json("1.25")), 1.25);
    for (const core::Json& absent : {core::Json(nullptr), core::Json(true), core::Json("abc"), core::Json("nan"),
                                     core::Json("1e999"), core::Json::array(), core::Json(NaN)}) {
        EXPECT_FALSE(optional_finite_number(absent)) << core::dump_json(absent);
    }
    EXPECT_FALSE(optional_finite_number(std::optional<double>(INF)));
}

TEST(SnapshotPrices, LastPriceSpreadAndActionability) {
    const auto nan_last = tick(std::nullopt, std::nullopt, NaN, 1.1);
    EXPECT_EQ(snapshot_last_price(&nan_last), 1.1);
    const auto crossed = tick(1.2, 1.1, std::nullopt);
    ASSERT_TRUE(snapshot_spread(&crossed));
    EXPECT_DOUBLE_EQ(*snapshot_spread(&crossed), 1.1 - 1.2);
    EXPECT_FALSE(snapshot_has_actionable_price(&crossed));
    const auto one_sided = tick(1.1, INF, 1.1);
    EXPECT_EQ(snapshot_bid_ask(&one_sided), BidAsk(1.1, std::nullopt));
    EXPECT_FALSE(snapshot_spread(&one_sided));
    EXPECT_TRUE(snapshot_has_actionable_price(&one_sided));

    const std::optional<MarketSnapshot> none;
    EXPECT_FALSE(snapshot_has_actionable_price(none));
    EXPECT_FALSE(snapshot_spread(none));
    EXPECT_FALSE(snapshot_last_price(none));
    EXPECT_EQ(snapshot_bid_ask(none), BidAsk(std::nullopt, std::nullopt));
    const auto candle = MarketSnapshot::candle(SNAPSHOT_PRICES_TEST_T0, 1.0, 1.2, 0.9, 1.1);
    EXPECT_EQ(snapshot_last_price(std::optional<MarketSnapshot>(candle)), 1.1);
}

}  // namespace
}  // namespace tav::trading
