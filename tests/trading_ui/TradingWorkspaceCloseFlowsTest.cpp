// Closing positions: the panel's CLOSE, the close with a question, the
// partial close through its dialog and the batch closes, with the replay
// moving on while a question or dialog is open.
#include <gtest/gtest.h>

#include "OrderFlowRig.hpp"

namespace tav::trading_ui {
namespace {

using testing::OrderFlowRig;

TEST(CloseFlows, PanelCloseClosesTheActivePositionOrSaysThereIsNone) {
    OrderFlowRig rig;
    rig.panel.close_trade_button()->click();
    EXPECT_EQ(rig.last_status(), "No open position");
    EXPECT_TRUE(rig.journal_has("No open position"));

    const auto trade = rig.open_buy(1.0);
    rig.reveal(1.1, 1.1012, 1.0999, 1.1010);
    rig.panel.close_trade_button()->click();
    EXPECT_EQ(rig.last_status(), "Position closed at 1.10100");
    EXPECT_TRUE(rig.journal_has("Position closed at 1.10100"));
    EXPECT_FALSE(trade->is_open());
    ASSERT_EQ(rig.workspace->history()->records().size(), 1U);
    EXPECT_EQ(rig.workspace->history()->records().front().trade_id, trade->trade_id);
    EXPECT_TRUE(rig.workspace->session_trade_ids().contains(trade->trade_id));
}

TEST(CloseFlows, TerminalCloseAsksFirst) {
    OrderFlowRig rig;
    const auto trade = rig.open_buy(1.0);
    rig.prompts.question_answer = false;
    EXPECT_FALSE(rig.workspace->confirm_close_trade_by_id(trade->trade_id));
    EXPECT_EQ(rig.prompts.question_titles.back(), "Close Position");
    EXPECT_EQ(rig.prompts.questions.back(), "Close the remaining position 10001?");
    EXPECT_TRUE(trade->is_open());

    rig.prompts.question_answer = true;
    EXPECT_TRUE(rig.workspace->confirm_close_trade_by_id(trade->trade_id));
    EXPECT_FALSE(trade->is_open());
    EXPECT_FALSE(rig.workspace->confirm_close_trade_by_id(trade->trade_id));
    EXPECT_EQ(rig.last_status(), "Position is already closed or unavailable");

    rig.gate.refused.insert("CLOSE_TRADE");
    const auto other = rig.open_buy(1.0);
    EXPECT_FALSE(rig.workspace->close_trade_by_id(other->trade_id));
    EXPECT_TRUE(other->is_open());
}

TEST(CloseFlows, PartialCloseThenTheRemainder) {
    OrderFlowRig rig;
    const auto trade = rig.open_buy(1.0);
    rig.prompts.partial_close_answer = "0.30";
    ASSERT_TRUE(rig.workspace->partial_close_trade_by_id(trade->trade_id));
    EXPECT_EQ(rig.last_status(), "Partial close 0.30 Lots; remaining 0.70 Lots");
    EXPECT_TRUE(rig.journal_has("Partial close 0.30 Lots; remaining 0.70 Lots"));
    EXPECT_TRUE(trade->is_open());
    EXPECT_EQ(rig.workspace->active_trade_id(), trade->trade_id);
    EXPECT_EQ(rig.prompts.offered_last_volumes.front(), std::nullopt);
    EXPECT_EQ(rig.workspace->history()->records().size(), 0U);  // partial closes live on the position

    // The next dialog offers the last accepted volume; taking the whole rest closes it.
    rig.prompts.partial_close_answer = "0.70";
    ASSERT_TRUE(rig.workspace->partial_close_trade_by_id(trade->trade_id));
    ASSERT_EQ(rig.prompts.offered_last_volumes.size(), 2U);
    ASSERT_TRUE(rig.prompts.offered_last_volumes[1]);
    EXPECT_DOUBLE_EQ(*rig.prompts.offered_last_volumes[1], 0.30);
    EXPECT_EQ(rig.last_status(), "Position closed at 1.10000");
    EXPECT_FALSE(trade->is_open());
    EXPECT_EQ(rig.workspace->history()->records().size(), 1U);
    EXPECT_DOUBLE_EQ(*rig.workspace->last_partial_close_volume(), 0.70);
}

TEST(CloseFlows, PartialCloseRefusals) {
    {  // A remainder below the minimum is refused against the fresh position.
        OrderFlowRig rig;
        const auto trade = rig.open_buy(1.0);
        rig.prompts.partial_close_answer = "0.995";
        EXPECT_FALSE(rig.workspace->partial_close_trade_by_id(trade->trade_id));
        ASSERT_EQ(rig.prompts.warnings.size(), 1U);
        EXPECT_EQ(rig.prompts.warnings[0].first, "Partial Close Failed");
        EXPECT_FALSE(rig.prompts.warnings[0].second.empty());
        EXPECT_FALSE(rig.workspace->last_partial_close_volume());
    }
    {  // The stop loss is hit while the dialog is open.
        OrderFlowRig rig;
        const auto trade = rig.open_buy(1.0, 1.0980);
        rig.prompts.partial_close_answer = "0.30";
        rig.prompts.during_partial_close = [&rig] { rig.reveal(1.0990, 1.0992, 1.0970, 1.0975); };
        EXPECT_FALSE(rig.workspace->partial_close_trade_by_id(trade->trade_id));
        EXPECT_FALSE(trade->is_open());
        EXPECT_EQ(rig.last_status(), "Position is already closed or unavailable");
        EXPECT_TRUE(rig.prompts.warnings.empty());
    }
    {  // Cancelled dialog, unknown position, refused by the challenge.
        OrderFlowRig rig;
        const auto trade = rig.open_buy(1.0);
        rig.prompts.partial_close_answer.reset();
        EXPECT_FALSE(rig.workspace->partial_close_trade_by_id(trade->trade_id));
        EXPECT_FALSE(rig.workspace->partial_close_trade_by_id("missing"));
        EXPECT_EQ(rig.last_status(), "No open trade available");
        rig.gate.refused.insert("PARTIAL_CLOSE");
        rig.prompts.partial_close_answer = "0.30";
        EXPECT_FALSE(rig.workspace->partial_close_trade_by_id(trade->trade_id));
        EXPECT_EQ(rig.prompts.partial_close_positions.size(), 1U);
        EXPECT_TRUE(trade->is_open());
    }
}

TEST(CloseFlows, CloseAllWhileOnePositionHitsItsTarget) {
    OrderFlowRig rig;
    const auto first = rig.open_buy(1.0);
    const auto target_hit = rig.open_buy(1.0, std::nullopt, 1.1010);
    const auto third = rig.open_buy(1.0);
    rig.prompts.question_answer = true;
    rig.prompts.during_question = [&rig] { rig.reveal(1.1, 1.1015, 1.0999, 1.1005); };

    const auto result = rig.workspace->close_all_eligible_positions();
    ASSERT_TRUE(result);
    EXPECT_EQ(rig.prompts.question_titles.back(), "Close All Positions");
    EXPECT_EQ(rig.prompts.questions.back().rfind("Close 3 eligible ", 0), 0U);
    EXPECT_EQ(result->succeeded, (std::vector<std::string>{first->trade_id, third->trade_id}));
    ASSERT_EQ(result->skipped.size(), 1U);
    EXPECT_EQ(result->skipped[0].first, target_hit->trade_id);
    EXPECT_EQ(result->skipped[0].second, "Position is already closed or unavailable.");
    EXPECT_EQ(rig.workspace->position_manager().open_position_count(), 0U);
    ASSERT_EQ(rig.prompts.informations.size(), 1U);
    EXPECT_EQ(rig.prompts.informations[0].second,
              "Succeeded: 2\nFailed: 0\nSkipped: 1\nSkipped 10002: Position is already closed or unavailable.");
}

TEST(CloseFlows, CloseSelectedCountsFailuresAndDuplicates) {
    OrderFlowRig rig;
    EXPECT_FALSE(rig.workspace->close_selected_positions({}));
    EXPECT_EQ(rig.last_status(), "No positions selected");
    EXPECT_FALSE(rig.workspace->close_all_eligible_positions());
    EXPECT_EQ(rig.last_status(), "No eligible open positions");

    const auto a = rig.open_buy(1.0);
    const auto b = rig.open_buy(1.0);
    rig.prompts.question_answer = true;
    // Each close asks the challenge itself: a refusal is a failure of that position.
    rig.prompts.during_question = [&rig] { rig.gate.refused.insert("CLOSE_TRADE"); };
    const auto result = rig.workspace->close_selected_positions({a->trade_id, a->trade_id, b->trade_id});
    ASSERT_TRUE(result);
    EXPECT_EQ(rig.prompts.questions.back(), "Close 3 selected position(s)? Results are applied per position.");
    EXPECT_EQ(rig.prompts.question_titles.back(), "Close Selected Positions");
    EXPECT_TRUE(result->succeeded.empty());
    ASSERT_EQ(result->failed.size(), 2U);
    EXPECT_EQ(result->failed[0].second, "Close command was rejected.");
    EXPECT_EQ(rig.prompts.informations.back().second,
              "Succeeded: 0\nFailed: 2\nSkipped: 0\nFailed 10001: Close command was rejected.\n"
              "Failed 10002: Close command was rejected.");
    EXPECT_TRUE(a->is_open() && b->is_open());
}

TEST(CloseFlows, PositionDetails) {
    OrderFlowRig rig;
    const auto trade = rig.open_buy(1.0);
    EXPECT_TRUE(rig.workspace->show_position_details_by_id(trade->trade_id));
    EXPECT_EQ(rig.prompts.position_details_shown, 1);
    EXPECT_FALSE(rig.workspace->show_position_details_by_id("missing"));
    EXPECT_EQ(rig.last_status(), "Position is already closed or unavailable");
}

}  // namespace
}  // namespace tav::trading_ui
