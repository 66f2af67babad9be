// Placement mode and live level edits of open positions: the tick-adjusted
// preview, the confirmation and its answers, cancelling, the position line's
// menu, breakeven within the market-side rule, properties and the chart keys.
#include <gtest/gtest.h>

#include <qnamespace.h>

#include <algorithm>

#include "TradingWorkspaceFixtures.hpp"

namespace tav::trading_ui {
namespace {

using testing::WorkspaceRig;

std::string last_status(const WorkspaceRig& rig) {
    return rig.services.messages.empty() ? std::string() : rig.services.messages.back().first;
}

std::vector<std::string> texts(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.separator() ? "-" : e.text + (e.enabled ? "" : " (off)"));
    return out;
}

TEST(LiveEdits, TickPlacementPreviewsAtTheExecutableSideAndCommitsOnYes) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    rig.view.tick_mode = true;
    rig.view.tick = ReplayTickQuote{testing::minute(0), 1.1000, 1.1002, 1.1001, std::nullopt};
    const auto trade = rig.open_buy(1.0);
    ASSERT_TRUE(trade);
    rig.drawing.mode = "trendline";

    ws.begin_live_trade_level_edit(trade->trade_id, "sl");
    EXPECT_EQ(ws.placement_mode(), PLACEMENT_LIVE_SL);
    EXPECT_EQ(last_status(rig), "Click chart to place Live Stop Loss. Esc or right-click cancels.");
    EXPECT_TRUE(rig.chart.cross_cursor);
    EXPECT_EQ(rig.drawing.mode, "") << "drawing stops while placing";

    ws.update_placement_price(1.0950);
    ASSERT_TRUE(ws.live_trade_edit_session());
    // Mouse price plus (ask - mid), on the grid.
    EXPECT_DOUBLE_EQ(*ws.live_trade_edit_session()->preview_price(), 1.0951);
    ASSERT_EQ(rig.chart.trade_overlays.size(), 1U);
    EXPECT_EQ(rig.chart.trade_overlays[0].preview_level, std::optional<std::string>("sl"));
    EXPECT_DOUBLE_EQ(rig.chart.trade_overlays[0].preview_price.value_or(0.0), 1.0951);
    EXPECT_FALSE(rig.chart.trade_overlays[0].stop_loss) << "the level itself does not move during a preview";
    EXPECT_EQ(ws.trading_panel_mode(), TRADING_PANEL_LIVE_PREVIEW);

    rig.prompts.question_answer = true;
    ws.finish_placement(1.0950);
    ASSERT_EQ(rig.prompts.question_titles.size(), 1U);
    EXPECT_EQ(rig.prompts.question_titles[0], "Modify Stop Loss");
    EXPECT_EQ(rig.prompts.questions[0], "Change Stop Loss from Not set to 1.09510?");
    EXPECT_DOUBLE_EQ(trade->stop_loss.value_or(0.0), 1.0951);
    EXPECT_EQ(last_status(rig), "Live Stop Loss set to 1.09510");
    EXPECT_EQ(ws.placement_mode(), PLACEMENT_NONE);
    EXPECT_FALSE(ws.live_trade_edit_session());
    EXPECT_FALSE(rig.chart.cross_cursor);
    EXPECT_EQ(rig.drawing.mode, "trendline") << "the drawing mode comes back";
    EXPECT_FALSE(rig.chart.trade_overlays[0].preview_level);
}

TEST(LiveEdits, DecliningOrCancellingLeavesThePositionAsItWas) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    rig.reveal(1.1000, 1.1002, 1.0999, 1.1000);
    const auto trade = rig.open_buy(1.0, 1.0950, 1.1100);
    ASSERT_TRUE(trade);
    rig.drawing.mode = "ray";

    ws.begin_live_trade_level_edit(trade->trade_id, "sl");
    ws.begin_live_trade_level_edit(trade->trade_id, "sl");  // the same edit again does nothing
    EXPECT_EQ(rig.services.count_prefix("Click chart to place"), 1U);
    rig.prompts.question_answer = false;
    ws.finish_placement(1.0960);
    EXPECT_EQ(rig.prompts.questions.back(), "Change Stop Loss from 1.09500 to 1.09600?");
    EXPECT_EQ(last_status(rig), "Live Stop Loss modification cancelled");
    EXPECT_DOUBLE_EQ(trade->stop_loss.value_or(0.0), 1.0950);
    EXPECT_EQ(ws.placement_mode(), PLACEMENT_NONE);
    EXPECT_EQ(rig.drawing.mode, "ray");

    // Escape during a take-profit placement.
    ws.begin_live_trade_level_edit(trade->trade_id, "tp");
    ws.update_placement_price(1.1200);
    EXPECT_TRUE(ws.workspace_chart_key_pressed(Qt::Key_Escape));
    EXPECT_EQ(last_status(rig), "Live Take Profit placement cancelled");
    EXPECT_DOUBLE_EQ(trade->take_profit.value_or(0.0), 1.1100);
    EXPECT_FALSE(ws.live_trade_edit_session());
    EXPECT_FALSE(rig.chart.trade_overlays.at(0).preview_level) << "the preview line goes";

    // A refused level keeps the validation's message; no success follows.
    ws.begin_live_trade_level_edit(trade->trade_id, "sl");
    rig.prompts.question_answer = true;
    ws.finish_placement(1.1050);  // above the bid of a BUY
    EXPECT_EQ(last_status(rig), "Buy Stop Loss must be below the current market price.");
    EXPECT_EQ(rig.services.count_prefix("Live Stop Loss set to"), 0U);
    EXPECT_DOUBLE_EQ(trade->stop_loss.value_or(0.0), 1.0950);
    EXPECT_EQ(ws.placement_mode(), PLACEMENT_NONE);
    EXPECT_FALSE(rig.chart.trade_overlays.at(0).preview_level);
}

TEST(LiveEdits, APositionClosedUnderTheQuestionIsNotChanged) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    rig.reveal(1.1000, 1.1002, 1.0999, 1.1000);
    const auto trade = rig.open_buy(1.0, 1.0950);
    ws.begin_live_trade_level_edit(trade->trade_id, "sl");
    rig.prompts.question_answer = true;
    rig.prompts.during_question = [&] { rig.reveal(1.0960, 1.0961, 1.0940, 1.0945); };  // stopped out meanwhile
    ws.finish_placement(1.0970);
    EXPECT_EQ(rig.workspace->position_manager().open_position_count(), 0U);
    EXPECT_EQ(rig.services.count_prefix("Live Stop Loss set to"), 0U);
    EXPECT_EQ(ws.placement_mode(), PLACEMENT_NONE);
}

TEST(LiveEdits, TheLineMenuOffersTheLevelEntriesOnlyOnLevelLines) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    rig.reveal(1.1000, 1.1002, 1.0999, 1.1000);
    const auto trade = rig.open_buy(1.0, 1.0950);
    ws.live_trade_level_context_requested(trade->trade_id, "entry");
    ws.live_trade_level_context_requested(trade->trade_id, "sl");
    ASSERT_EQ(rig.prompts.menus.size(), 2U);
    const std::vector<std::string> entry{"Close Trade",      "-", "Partial Close...",     "-",
                                         "Move SL to Breakeven", "-", "Trade Properties",
                                         "Trailing Stop (off)",  "Reverse Position (off)"};
    EXPECT_EQ(texts(rig.prompts.menus[0]), entry);
    const std::vector<std::string> stop{"Close Trade",     "-",
                                        "Partial Close...", "-",
                                        "Move SL to Breakeven", "Move Stop Loss",
                                        "Delete Stop Loss", "-",
                                        "Trade Properties", "Trailing Stop (off)",
                                        "Reverse Position (off)"};
    EXPECT_EQ(texts(rig.prompts.menus[1]), stop);

    rig.prompts.menu_answer = "Delete Stop Loss";
    ws.live_trade_level_context_requested(trade->trade_id, "sl");
    EXPECT_FALSE(trade->stop_loss);

    rig.prompts.menu_answer = "Move Take Profit";
    ws.live_trade_level_context_requested(trade->trade_id, "tp");
    EXPECT_EQ(ws.placement_mode(), PLACEMENT_LIVE_TP);
    ws.cancel_placement();

    rig.prompts.menu_answer = "Trade Properties";
    ws.live_trade_level_context_requested(trade->trade_id, "entry");
    ASSERT_EQ(rig.prompts.informations.size(), 1U);
    EXPECT_EQ(rig.prompts.informations[0].first, "Trade Properties");
    const std::string& text = rig.prompts.informations[0].second;
    EXPECT_NE(text.find("Direction: BUY\nEntry Time: 2024-01-02 00:00\nEntry Price: 1.10000\n"
                        "Position Size: 1.00\nStop Loss: \nTake Profit: \nFloating P/L: "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\nStatus: OPEN\nOrder Number: 10001"), std::string::npos) << text;

    rig.prompts.menu_answer = "Close Trade";
    ws.live_trade_level_context_requested(trade->trade_id, "entry");
    EXPECT_EQ(rig.workspace->position_manager().open_position_count(), 0U);
    ws.live_trade_level_context_requested(trade->trade_id, "entry");
    EXPECT_EQ(last_status(rig), "No open trade available");
}

TEST(LiveEdits, BreakevenKeepsToTheMarketSide) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    rig.reveal(1.1000, 1.1002, 1.0999, 1.1000);
    const auto trade = rig.open_buy(1.0, 1.0950);
    ASSERT_TRUE(trade);

    // A losing BUY: a stop at the entry would sit above the market and close at a price it is not at.
    rig.reveal(1.0995, 1.0996, 1.0985, 1.0990);
    EXPECT_FALSE(ws.move_trade_stop_to_breakeven(trade->trade_id));
    EXPECT_EQ(last_status(rig), "Buy Stop Loss must be below the current market price.");
    EXPECT_DOUBLE_EQ(trade->stop_loss.value_or(0.0), 1.0950);
    rig.reveal(1.0990, 1.0992, 1.0988, 1.0991);
    EXPECT_EQ(rig.workspace->position_manager().open_position_count(), 1U) << "the position stays open";

    rig.reveal(1.1005, 1.1012, 1.1004, 1.1010);
    EXPECT_TRUE(ws.move_trade_stop_to_breakeven(trade->trade_id));
    EXPECT_EQ(trade->stop_loss, std::optional(trade->entry_price)) << "exactly the entry";
    EXPECT_EQ(last_status(rig), "Stop Loss moved to breakeven");

    rig.gate.refused.insert("MODIFY_SL_TP");
    EXPECT_FALSE(ws.move_trade_stop_to_breakeven(trade->trade_id));
    ws.begin_live_trade_level_edit(trade->trade_id, "tp");
    EXPECT_EQ(ws.placement_mode(), PLACEMENT_NONE) << "a refused gate enters no placement";
}

TEST(LiveEdits, ChartKeys) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    rig.reveal(1.1000, 1.1002, 1.0999, 1.1000);
    const auto trade = rig.open_buy(1.0, 1.0950);

    EXPECT_TRUE(ws.workspace_chart_key_pressed(Qt::Key_Left)) << "handled, with no action";
    EXPECT_TRUE(ws.workspace_chart_key_pressed(Qt::Key_Right));
    EXPECT_EQ(rig.replay.next_candles, 1);
    EXPECT_FALSE(ws.workspace_chart_key_pressed(Qt::Key_A));

    ws.begin_live_trade_level_edit(trade->trade_id, "sl");
    EXPECT_FALSE(ws.workspace_chart_key_pressed(Qt::Key_Left)) << "placement leaves other keys to the chart";
    EXPECT_FALSE(ws.workspace_chart_key_pressed(Qt::Key_Right));
    EXPECT_EQ(rig.replay.next_candles, 1);

    // Escape while a chart interaction runs ends it and the placement.
    ws.chart_trade_interaction().begin(
        ws.chart_trade_identity(trading::ChartTradeObjectType::POSITION, trade->trade_id,
                                trading::ChartTradeLevelType::STOP_LOSS),
        instruments::PriceInput(1.0950), instruments::PriceInput(1.0960), ws.chart_price_input_adapter(),
        ws.current_chart_interaction_context());
    EXPECT_TRUE(ws.workspace_chart_key_pressed(Qt::Key_Escape));
    EXPECT_EQ(last_status(rig), "Chart modification cancelled");
    EXPECT_FALSE(ws.chart_trade_interaction().active());
    EXPECT_EQ(ws.placement_mode(), PLACEMENT_NONE);
    EXPECT_FALSE(ws.live_trade_edit_session());
}

}  // namespace
}  // namespace tav::trading_ui
