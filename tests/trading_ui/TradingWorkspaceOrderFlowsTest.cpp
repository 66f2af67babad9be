// Market orders through the draft: the panel's BUY and SELL, the card's
// Confirm and Cancel, the market order with its rejection notice, and the
// refusals that leave everything as it was.
#include <gtest/gtest.h>

#include "OrderFlowRig.hpp"

namespace tav::trading_ui {
namespace {

using testing::OrderFlowRig;

TEST(OrderFlows, BuyThroughDraftOpensAtConfirm) {
    OrderFlowRig rig;
    rig.panel.buy_button()->click();

    auto& draft = rig.workspace->draft_order();
    EXPECT_EQ(rig.last_status(), "BUY draft ready at 1.10000");
    EXPECT_EQ(draft.type, trading::DraftOrderType::MARKET_BUY);
    ASSERT_TRUE(draft.pending_sl && draft.pending_tp);
    EXPECT_NEAR(*draft.pending_sl, 1.098, 1e-9);
    EXPECT_NEAR(*draft.pending_tp, 1.102, 1e-9);
    EXPECT_EQ(rig.replay.pauses, 1);
    EXPECT_TRUE(rig.card_visible());

    rig.card->confirm_button()->click();
    EXPECT_EQ(rig.last_status(), "BUY opened at 1.10000");
    EXPECT_TRUE(rig.journal_has("BUY opened at 1.10000"));
    EXPECT_TRUE(rig.journal_has("SL/TP updated"));
    const auto open = rig.workspace->position_manager().get_open_positions();
    ASSERT_EQ(open.size(), 1U);
    EXPECT_EQ(open[0]->order_number(), "10001");
    EXPECT_NEAR(*open[0]->stop_loss, 1.098, 1e-9);
    EXPECT_EQ(rig.workspace->active_trade_id(), open[0]->trade_id);
    EXPECT_FALSE(rig.card_visible());
    EXPECT_FALSE(draft.pending_sl);
    EXPECT_FALSE(rig.workspace->draft_entry_snapshot());
}

TEST(OrderFlows, TheChosenSizingModeOutlivesTheOrder) {
    OrderFlowRig rig;
    rig.panel.fixed_sizing_radio()->click();
    rig.panel.lot_size_input()->setValue(0.3);
    emit rig.panel.lot_size_input()->editingFinished();

    for (int order = 0; order < 2; ++order) {
        rig.panel.buy_button()->click();
        rig.card->confirm_button()->click();
        EXPECT_TRUE(rig.panel.fixed_sizing_radio()->isChecked()) << "after order " << order;
        EXPECT_EQ(rig.workspace->draft_order().sizing_mode, "fixed");
        EXPECT_DOUBLE_EQ(rig.panel.lot_size_input()->value(), 0.3);
    }
    const auto open = rig.workspace->position_manager().get_open_positions();
    ASSERT_EQ(open.size(), 2U);
    for (const auto& position : open) EXPECT_DOUBLE_EQ(position->lot_size, 0.3);
}

TEST(OrderFlows, DraftConfirmedAfterReplayMovedExecutesAtCurrentMarket) {
    OrderFlowRig rig;
    rig.panel.sell_button()->click();
    EXPECT_EQ(rig.last_status(), "SELL draft ready at 1.10000");
    // The trader resumes, the market moves, the trader pauses and confirms.
    rig.reveal(1.1, 1.1012, 1.0995, 1.1010);
    rig.card->confirm_button()->click();

    EXPECT_EQ(rig.last_status(), "SELL opened at 1.10100");
    const auto open = rig.workspace->position_manager().get_open_positions();
    ASSERT_EQ(open.size(), 1U);
    EXPECT_NEAR(open[0]->entry_price, 1.1010, 1e-9);
    EXPECT_EQ(open[0]->direction, "SELL");
}

TEST(OrderFlows, MarginRejectionShowsFourLinesAndConsumesTheNumber) {
    OrderFlowRig rig;
    rig.panel.fixed_sizing_radio()->click();
    rig.panel.lot_size_input()->setValue(50.0);
    rig.panel.buy_button()->click();
    ASSERT_TRUE(rig.card_visible());
    rig.card->confirm_button()->click();

    EXPECT_EQ(rig.workspace->position_manager().open_position_count(), 0U);
    ASSERT_EQ(rig.prompts.warnings.size(), 1U);
    EXPECT_EQ(rig.prompts.warnings[0].first, "Order Rejected");
    const std::string& text = rig.prompts.warnings[0].second;
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 4U) << text;
    EXPECT_EQ(lines[0], "Order Rejected");
    EXPECT_EQ(lines[2].rfind("Required Margin: 55,000.00", 0), 0U) << lines[2];
    EXPECT_EQ(lines[3].rfind("Free Margin: 10,000.00", 0), 0U) << lines[3];
    // One status line joined by " | ", shown for 15 s.
    ASSERT_EQ(rig.services.count(lines_joined(text, " | ")), 1U);
    EXPECT_EQ(rig.services.messages.back().second, 15000);
    // The journal names the adapter's reason, not a fixed margin text.
    EXPECT_TRUE(rig.journal_has("Order Rejected: " + lines[1]));
    // The draft is discarded and the refused order used number 10001.
    EXPECT_FALSE(rig.card_visible());
    EXPECT_FALSE(rig.workspace->draft_order().pending_sl);
    EXPECT_EQ(rig.workspace->trade_id_generator()->next_id(), 10002);
}

TEST(OrderFlows, RejectionTextWithoutReasonOrMargin) {
    trading::TradeLifecycleEvent event;
    EXPECT_EQ(format_order_rejection_message(event), "Order Rejected\nInsufficient margin.");
    event.rejection_reason = "Market closed.";
    event.margin_snapshot = trading::MarginSnapshot{1234567.891, 0.0, -5.5, 0.0, 0.0};
    EXPECT_EQ(format_order_rejection_message(event),
              "Order Rejected\nMarket closed.\nRequired Margin: 1,234,567.89\nFree Margin: -5.50");
}

TEST(OrderFlows, RefusalsChangeNothing) {
    {  // No revealed bar: no draft, the replay is not paused.
        OrderFlowRig rig;
        rig.view.candle.reset();
        rig.panel.buy_button()->click();
        EXPECT_EQ(rig.last_status(), "No market price available");
        EXPECT_EQ(rig.replay.pauses, 0);
        EXPECT_FALSE(rig.card_visible());
    }
    {  // A challenge that refuses opening: nothing at all happens.
        OrderFlowRig rig;
        rig.gate.refused.insert("OPEN_TRADE");
        const auto before = rig.services.messages.size();
        rig.panel.buy_button()->click();
        EXPECT_EQ(rig.services.messages.size(), before);
        EXPECT_EQ(rig.replay.pauses, 0);
        EXPECT_FALSE(rig.card_visible());
        EXPECT_EQ(rig.gate.asked.back(), "OPEN_TRADE");
    }
    {  // A draft without its take profit cannot be confirmed; the card stays.
        OrderFlowRig rig;
        rig.panel.buy_button()->click();
        rig.workspace->draft_order().set_level("tp", std::nullopt);
        rig.card->confirm_button()->click();
        EXPECT_EQ(rig.last_status(), "Create and adjust Draft SL/TP before confirming");
        EXPECT_EQ(rig.workspace->position_manager().open_position_count(), 0U);
        EXPECT_TRUE(rig.card_visible());
        EXPECT_EQ(rig.workspace->trade_id_generator()->next_id(), 10001);
    }
}

TEST(OrderFlows, CancelDiscardsTheDraftAndKeepsThePause) {
    OrderFlowRig rig;
    rig.panel.buy_button()->click();
    rig.card->cancel_button()->click();
    EXPECT_EQ(rig.last_status(), "Draft cancelled");
    EXPECT_FALSE(rig.card_visible());
    EXPECT_FALSE(rig.workspace->draft_order().pending_sl);
    EXPECT_FALSE(rig.workspace->pending_order_pricing_entry());
    EXPECT_EQ(rig.workspace->position_manager().open_position_count(), 0U);
    EXPECT_EQ(rig.replay.pauses, 1);
}

TEST(OrderFlows, ParseOptionalPrice) {
    OrderFlowRig rig;
    EXPECT_FALSE(rig.workspace->parse_optional_price("   ", "Stop Loss"));
    EXPECT_NEAR(*rig.workspace->parse_optional_price(" 1.09800 ", "Stop Loss"), 1.098, 1e-12);
    EXPECT_THROW((void)rig.workspace->parse_optional_price("abc", "Stop Loss"), core::ValueError);
    EXPECT_THROW((void)rig.workspace->parse_optional_price("-1", "Stop Loss"), core::ValueError);
}

}  // namespace
}  // namespace tav::trading_ui
