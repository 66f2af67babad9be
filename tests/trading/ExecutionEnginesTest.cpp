// Spread and slippage engines: fill prices by mode, symbol and direction.
#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "trading/SlippageEngine.hpp"
#include "trading/SpreadEngine.hpp"

namespace tav::trading {
namespace {

SpreadEngine spread(std::optional<std::string> mode, core::Json pips = nullptr, std::string symbol = "EURUSD") {
    SpreadConfig c;
    c.spread_mode = std::move(mode);
    c.fixed_spread = std::move(pips);
    c.symbol = std::move(symbol);
    return SpreadEngine(c);
}

SnapshotPrices tick(double bid, double ask, std::optional<double> last = std::nullopt) {
    SnapshotPrices s;
    s.bid = bid;
    s.ask = ask;
    s.last = last;
    return s;
}

SnapshotPrices candle(double close) {
    SnapshotPrices s;
    s.last = close;
    s.close = close;
    return s;
}

TEST(SpreadEngine, QuotesByMode) {
    SnapshotPrices bid_only;
    bid_only.bid = 1.1;
    struct Case {
        const char* name;
        SpreadEngine engine;
        SnapshotPrices snapshot;
        double bid, ask;
    };
    const Case cases[] = {
        {"fixed 20 EURUSD", spread("Fixed", 20), tick(1.1, 1.103, 1.1015), 1.1, 1.102},
        {"fixed 20 USDJPY", spread("Fixed", "20", "usdjpy"), tick(150.0, 150.04), 150.0, 150.2},
        {"fixed negative", spread("Fixed", -3), tick(1.1, 1.103), 1.1, 1.1},
        {"fixed unreadable", spread("Fixed", "abc"), tick(1.1, 1.103), 1.1, 1.1},
        {"fixed on candle", spread("fixed", 10), candle(1.234), 1.234, 1.235},
        {"zero padded", spread(" zero ", 5, "USDJPY"), tick(150.0, 150.04), 150.02, 150.02},
        {"variable tick", spread("Variable"), tick(1.1, 1.1002, 1.1001), 1.1, 1.1002},
        {"variable candle", spread("Variable"), candle(1.234), 1.234, 1.234},
        {"unknown mode", spread("Wide"), tick(1.1, 1.1002), 1.1, 1.1002},
        {"no config", SpreadEngine(), tick(1.1, 1.1002), 1.1, 1.1002},
        {"variable bid only", spread("Variable"), bid_only, 1.1, 1.1},
        {"zero bid only", spread("Zero"), bid_only, 1.1, 1.1},
    };
    // One engine given each case's settings in turn quotes as the case's own:
    // the mode and spread it reads once follow every new setting.
    SpreadEngine reconfigured(SpreadConfig{"Fixed", 50, "USDJPY"});
    for (const auto& c : cases) {
        const ExecutionQuote q = c.engine.quote(c.snapshot);
        EXPECT_NEAR(q.bid, c.bid, 1e-12) << c.name;
        EXPECT_NEAR(q.ask, c.ask, 1e-12) << c.name;
        reconfigured.set_config(c.engine.config());
        const ExecutionQuote again = reconfigured.quote(c.snapshot);
        EXPECT_EQ(again.bid, q.bid) << c.name;
        EXPECT_EQ(again.ask, q.ask) << c.name;
        EXPECT_EQ(reconfigured.spread_mode(), c.engine.spread_mode()) << c.name;
    }
}

TEST(SpreadEngine, DirectionalPricesAndMissingReference) {
    const SpreadEngine fixed = spread("Fixed", 20);
    const auto t = tick(1.1, 1.103);
    EXPECT_NEAR(fixed.entry_price("BUY", t), 1.102, 1e-12);
    EXPECT_NEAR(fixed.entry_price("buy", t), 1.102, 1e-12);
    EXPECT_DOUBLE_EQ(fixed.entry_price("SELL", t), 1.1);
    EXPECT_DOUBLE_EQ(fixed.exit_price("BUY", t), 1.1);
    EXPECT_NEAR(fixed.floating_price("SELL", t), 1.102, 1e-12);
    EXPECT_DOUBLE_EQ(fixed.entry_price("HOLD", t), 1.1);  // anything else takes the sell side
    EXPECT_EQ(fixed.spread_mode(), "fixed");
    EXPECT_EQ(spread("  Wide ").spread_mode(), "wide");
    EXPECT_EQ(spread("").spread_mode(), "variable");
    EXPECT_DOUBLE_EQ(fixed.fixed_spread_pips(), 20.0);
    EXPECT_DOUBLE_EQ(spread("Fixed", 1, "GBPJPY").pip_size(), 0.01);
    EXPECT_DOUBLE_EQ(SpreadEngine().pip_size(), 0.0001);

    SnapshotPrices empty;
    for (const char* mode : {"Zero", "Fixed", "Variable"}) {
        try {
            (void)spread(mode).quote(empty);
            ADD_FAILURE() << mode;
        } catch (const core::ValueError& e) {
            EXPECT_STREQ(e.what(), "Market snapshot is missing an execution reference price.");
        }
    }
}

struct CountingSource {
    int* draws;
    double fraction;
    double operator()(double low, double high) const {
        ++*draws;
        return low + (high - low) * fraction;
    }
};

SlippageSettings setup_record(bool enabled, core::Json mode, core::Json value, std::string symbol = "EURUSD") {
    SlippageSettings s;
    s.slippage_enabled = enabled;
    s.slippage_mode = std::move(mode);
    s.slippage_value = std::move(value);
    s.symbol = std::move(symbol);
    return s;
}

TEST(SlippageEngine, FixedSlippageIsAlwaysAdverse) {
    int draws = 0;
    SlippageEngine engine(setup_record(true, "Fixed", 10), CountingSource{&draws, 0.5});
    EXPECT_NEAR(engine.execution_price(1.1, "BUY", "entry"), 1.101, 1e-12);
    EXPECT_NEAR(engine.execution_price(1.1, "buy", "EXIT"), 1.099, 1e-12);
    EXPECT_NEAR(engine.execution_price(1.1, "SELL", ENTRY), 1.099, 1e-12);
    EXPECT_NEAR(engine.execution_price(1.1, "SELL", EXIT), 1.101, 1e-12);
    EXPECT_DOUBLE_EQ(engine.execution_price(1.1, "HOLD", "entry"), 1.1);
    EXPECT_EQ(draws, 0);

    engine.configure(setup_record(true, "fixed", "10", "USDJPY"));
    EXPECT_NEAR(engine.execution_price(150.0, "BUY", "entry"), 150.1, 1e-9);
}

TEST(SlippageEngine, OffOrZeroMakesNoDraw) {
    int draws = 0;
    SlippageEngine zero(setup_record(true, "Random", 0), CountingSource{&draws, 1.0});
    SlippageEngine off(setup_record(false, "Random", 5), CountingSource{&draws, 1.0});
    SlippageEngine negative(setup_record(true, "Random", -2), CountingSource{&draws, 1.0});
    SlippageEngine defaults(std::nullopt, CountingSource{&draws, 1.0});
    for (SlippageEngine* e : {&zero, &off, &negative, &defaults}) {
        EXPECT_DOUBLE_EQ(e->execution_price(1.1, "BUY", "entry"), 1.1);
    }
    EXPECT_EQ(draws, 0);
}

TEST(SlippageEngine, RandomDrawsEveryCallWithinTheValue) {
    int draws = 0;
    SlippageEngine engine(setup_record(true, " RANDOM ", 2), CountingSource{&draws, 0.25});
    EXPECT_NEAR(engine.execution_price(1.1, "BUY", "entry"), 1.1 + 0.00005, 1e-12);
    EXPECT_NEAR(engine.execution_price(1.1, "SELL", "entry"), 1.1 - 0.00005, 1e-12);
    EXPECT_EQ(draws, 2);

    SlippageEngine seeded(setup_record(true, "Random", 2));
    for (int i = 0; i < 200; ++i) {
        const double buy = seeded.execution_price(1.1, "BUY", "entry");
        EXPECT_GE(buy, 1.1);
        EXPECT_LE(buy, 1.1 + 0.0002 + 1e-12);
        const double sell_exit = seeded.execution_price(1.1, "SELL", "exit");
        EXPECT_GE(sell_exit, 1.1);
    }
}

TEST(SlippageEngine, FirstPresentNameWins) {
    SlippageSettings s;
    s.enabled = true;
    s.slippage_enabled = false;
    s.value = 10;
    EXPECT_DOUBLE_EQ(SlippageEngine(s).execution_price(1.1, "BUY", "entry"), 1.1);

    // The engine's own config uses the second names.
    SlippageConfig own;
    own.enabled = true;
    own.value = 10;
    EXPECT_NEAR(SlippageEngine(SlippageSettings::from_config(own)).execution_price(1.1, "BUY", "entry"), 1.101,
                1e-12);
}

}  // namespace
}  // namespace tav::trading
