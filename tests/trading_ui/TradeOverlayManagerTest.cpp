// The chart's trade overlays and the native draft level lines.
#include <gtest/gtest.h>

#include "TradingWorkspaceFixtures.hpp"

namespace tav::trading_ui {
namespace {

TradePtr position(std::string id, std::string direction, std::optional<double> sl = std::nullopt,
                  std::string status = "OPEN") {
    auto trade = std::make_shared<trading::Trade>();
    trade->trade_id = std::move(id);
    trade->direction = std::move(direction);
    trade->entry_price = 1.1;
    trade->stop_loss = sl;
    trade->status = std::move(status);
    return trade;
}

TEST(TradeOverlayManager, RebuildsOpenPositionsWithTheirPreview) {
    TradeOverlayManager manager;
    auto a = position("a", "buy", 1.09);
    a->lot_size = 0.0;
    a->visible_trade_id = "10001";
    const std::vector<TradePtr> trades{a, position("", "BUY"), position("closed", "SELL", std::nullopt, "CLOSED"),
                                       position("b", "SELL"), nullptr};
    const trading::LiveTradeEditSession other("zz", "tp", 1.2);
    const auto& overlays = manager.sync_open_trades(trades, &other);
    ASSERT_EQ(overlays.size(), 2U);
    EXPECT_EQ(overlays[0].trade_id, "a");
    EXPECT_EQ(overlays[0].direction, "BUY");
    EXPECT_DOUBLE_EQ(overlays[0].lot_size, 0.01);
    EXPECT_EQ(overlays[0].stop_loss, std::optional(1.09));
    EXPECT_EQ(overlays[0].visible_trade_id, "10001");
    EXPECT_FALSE(overlays[0].preview_level) << "another trade's session adds nothing";
    EXPECT_TRUE(manager.changed());

    (void)manager.sync_open_trades(trades, &other);
    EXPECT_FALSE(manager.changed()) << "the same book gives the same records";

    trading::LiveTradeEditSession session("b", "sl", 1.15);
    const auto& previewed = manager.sync_open_trades(trades, &session);
    EXPECT_TRUE(manager.changed());
    EXPECT_EQ(previewed[1].preview_level, std::optional<std::string>("sl"));
    EXPECT_EQ(previewed[1].preview_price, std::optional(1.15));
    session.cancel();
    EXPECT_FALSE(manager.sync_open_trades(trades, &session)[1].preview_level) << "an inactive session previews nothing";

    // A repeated id keeps its first place and its last values.
    const auto again = position("a", "SELL");
    const auto& deduped = manager.sync_open_trades({a, position("b", "SELL"), again});
    ASSERT_EQ(deduped.size(), 2U);
    EXPECT_EQ(deduped[0].trade_id, "a");
    EXPECT_EQ(deduped[0].direction, "SELL");
    EXPECT_EQ(deduped[1].trade_id, "b");

    manager.clear();
    EXPECT_TRUE(manager.overlays().empty());
    EXPECT_TRUE(manager.changed());
}

TEST(PendingLevelLineManager, NativeLevelsLiveInTheChartAndDragThere) {
    testing::FakeChart chart;  // visible 1.0 .. 1.2 over 600 px: tolerance max(0.0024, 0.006)
    std::optional<double> sl;
    std::optional<double> tp;
    std::vector<std::pair<std::string, double>> changes;
    std::vector<std::string> menus;
    PendingLevelLineManager manager(
        &chart, [&](const std::string& level, double price) { changes.emplace_back(level, price); },
        [&](const std::string& level) { menus.push_back(level); },
        [&](const std::string& level) { return level == "sl" ? sl : tp; });
    ASSERT_TRUE(manager.native());
    sl = 1.09;
    tp = 1.13;
    manager.set_level("sl", 1.09);
    manager.set_level("tp", 1.13);
    manager.set_level("entry", 1.11);  // no chart level for it
    EXPECT_EQ(chart.draft_sl, std::optional(1.09));
    EXPECT_EQ(chart.draft_tp, std::optional(1.13));

    EXPECT_EQ(manager._hit_test(1.095), std::optional<std::string>("sl"));
    EXPECT_FALSE(manager._hit_test(1.11));
    EXPECT_TRUE(manager.handle_press(0, 1.128, "right"));
    EXPECT_EQ(menus, std::vector<std::string>{"tp"});
    EXPECT_FALSE(manager.handle_press(0, 1.11, "left"));

    ASSERT_TRUE(manager.handle_press(0, 1.092, "left"));
    EXPECT_EQ(chart.draft_sl, std::optional(1.09)) << "the press itself moves nothing";
    EXPECT_TRUE(manager.handle_move(0, 1.085));
    EXPECT_TRUE(manager.handle_move(0, -1.0));  // ignored, the drag goes on
    EXPECT_EQ(chart.draft_sl, std::optional(1.085));
    ASSERT_EQ(changes.size(), 1U);
    EXPECT_EQ(changes[0], std::make_pair(std::string("sl"), 1.085));
    EXPECT_TRUE(manager.handle_release());
    EXPECT_FALSE(manager.handle_release());
    EXPECT_FALSE(manager.handle_move(0, 1.08));

    manager.clear();
    EXPECT_FALSE(chart.draft_sl);
    EXPECT_FALSE(chart.draft_tp);
}

}  // namespace
}  // namespace tav::trading_ui
