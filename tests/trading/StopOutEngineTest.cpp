// The stop-out engine: the margin-call latch and the worst-first close loop.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "trading/PositionManager.hpp"
#include "trading/margin_model.hpp"

namespace tav::trading {
namespace {

using namespace std::chrono;
using core::Json;

const core::UtcTime STOP_OUT_ENGINE_TEST_T0 = sys_days{2024y / 1 / 2} + 10h;

struct StopOut : ::testing::Test {
    LeverageEngine leverage;
    MarginEngine margin{leverage};
    StopOutEngine engine{margin};
    AccountManager account;
    PositionManager book{account};
    std::vector<std::string> closed_ids;

    // A position whose margin is stored as a plain figure. Opening revalues
    // every open position, so floating profits are set once all are open.
    std::shared_ptr<Trade> position(const char* id, double required) {
        OpenPositionOptions options;
        options.trade_id = id;
        auto trade = book.open_position("BUY", STOP_OUT_ENGINE_TEST_T0, 1.1, options);
        trade->required_margin = required;
        return trade;
    }

    void set_equity(double equity) { account.restore(10000.0, equity, equity, 0.0); }

    StopOutResult evaluate(const StopOutCloseCallback& close) {
        return engine.evaluate(account, book.get_open_positions(), "EURUSD", close);
    }

    StopOutCloseCallback closer() {
        return [this](const std::shared_ptr<Trade>& trade) {
            closed_ids.push_back(trade->trade_id);
            return book.close_position(STOP_OUT_ENGINE_TEST_T0 + 1h, 1.1, trade, false);
        };
    }
};

TEST_F(StopOut, MarginCallOncePerEpisode) {
    position("a", 1000.0);
    set_equity(1000.0);  // level exactly 100
    const auto first = evaluate(closer());
    EXPECT_TRUE(first.margin_call_triggered);
    EXPECT_FALSE(first.stop_out_triggered);
    EXPECT_TRUE(engine.margin_call_active());
    EXPECT_FALSE(evaluate(closer()).margin_call_triggered);

    set_equity(1500.0);
    const auto recovered = evaluate(closer());
    EXPECT_TRUE(recovered.margin_call_recovered);
    EXPECT_FALSE(recovered.margin_call_triggered);
    set_equity(900.0);
    EXPECT_TRUE(evaluate(closer()).margin_call_triggered);

    engine.reset();
    EXPECT_FALSE(engine.margin_call_active());
    EXPECT_TRUE(evaluate(closer()).margin_call_triggered);
    engine.configure(100.0, 50.0);
    EXPECT_FALSE(engine.margin_call_active());
    EXPECT_TRUE(closed_ids.empty());
}

TEST_F(StopOut, ClosesTheWorstFirstUntilTheLevelRecovers) {
    const auto older = position("older", 1250.0);
    const auto worse = position("worse", 1250.0);
    older->profit = -300.0;
    worse->profit = -500.0;
    set_equity(1000.0);  // used 2500: level 40
    const auto result = evaluate(closer());
    EXPECT_TRUE(result.margin_call_triggered);
    EXPECT_TRUE(result.stop_out_triggered);
    EXPECT_EQ(closed_ids, (std::vector<std::string>{"worse"}));
    ASSERT_EQ(result.closed_trades.size(), 1U);
    EXPECT_EQ(result.closed_trades.front()->trade_id, "worse");
    ASSERT_TRUE(result.final_snapshot);
    EXPECT_DOUBLE_EQ(result.final_snapshot->margin_level, 80.0);
    EXPECT_FALSE(result.margin_call_recovered);
    EXPECT_EQ(book.open_position_count(), 1U);
}

TEST_F(StopOut, EqualProfitsCloseInOpeningOrderAndAllMayGo) {
    const auto first = position("first", 1000.0);
    const auto second = position("second", 1000.0);
    first->profit = -100.0;
    second->profit = -100.0;
    set_equity(500.0);  // level 25: after one close 50, still at the stop-out level
    const auto result = evaluate(closer());
    EXPECT_EQ(closed_ids, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(result.stop_out_triggered);
    EXPECT_TRUE(result.margin_call_triggered);
    EXPECT_TRUE(result.margin_call_recovered);
    EXPECT_TRUE(std::isinf(result.final_snapshot->margin_level));
    EXPECT_FALSE(engine.margin_call_active());
}

TEST_F(StopOut, DecliningCallbackEndsTheLoop) {
    position("only", 1000.0)->profit = -10.0;
    set_equity(100.0);
    const auto result = evaluate([](const std::shared_ptr<Trade>&) { return std::shared_ptr<Trade>(); });
    EXPECT_TRUE(result.margin_call_triggered);
    EXPECT_FALSE(result.stop_out_triggered);
    EXPECT_TRUE(result.closed_trades.empty());
    EXPECT_DOUBLE_EQ(result.final_snapshot->margin_level, 10.0);
}

TEST_F(StopOut, LevelNormalisation) {
    engine.configure(Json("not a number"), Json(-5));
    EXPECT_EQ(engine.margin_call_level(), 100.0);
    EXPECT_EQ(engine.stop_out_level(), 50.0);
    engine.configure(Json("120.5"), Json(0));
    EXPECT_EQ(engine.margin_call_level(), 120.5);
    EXPECT_EQ(engine.stop_out_level(), 0.0);
    engine.configure(Json(std::nan("")), Json(250.0));
    EXPECT_EQ(engine.margin_call_level(), 100.0);
    EXPECT_EQ(engine.stop_out_level(), 250.0);
    EXPECT_EQ(STOP_OUT_CLOSE_REASON, "STOP_OUT");
}

}  // namespace
}  // namespace tav::trading
