// Pending orders from the workspace: a pending draft confirmed through the
// card, the entry check against the quotes, single and batch cancellation
// with their questions and summaries.
#include <gtest/gtest.h>

#include <QLabel>

#include "OrderFlowRig.hpp"
#include "core/NumberText.hpp"

namespace tav::trading_ui {
namespace {

using testing::OrderFlowRig;
using trading::PendingOrderType;

PendingOrderPtr place(OrderFlowRig& rig, PendingOrderType type, double price) {
    const auto* draft = rig.workspace->start_pending_order_draft(type, price);
    EXPECT_NE(draft, nullptr);
    rig.card->confirm_button()->click();
    const auto& orders = rig.workspace->pending_order_manager().all_orders();
    return orders.empty() ? nullptr : orders.back();
}

TEST(PendingFlows, BuyLimitDraftBecomesAnOrderAndTriggers) {
    OrderFlowRig rig;
    const auto* draft = rig.workspace->start_pending_order_draft(PendingOrderType::BUY_LIMIT, 1.0950);
    ASSERT_NE(draft, nullptr);
    EXPECT_EQ(rig.last_status(), "Draft Buy Limit ready at 1.09500");
    EXPECT_TRUE(rig.card_visible());
    const auto* side = rig.card->findChild<QLabel*>("DraftSideValue");
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->text(), "BUY LIMIT") << "the card names the order type";
    EXPECT_EQ(side->property("tradeSide").toString(), "BUY");
    EXPECT_EQ(rig.replay.pauses, 1);

    rig.card->confirm_button()->click();
    const auto& orders = rig.workspace->pending_order_manager().all_orders();
    ASSERT_EQ(orders.size(), 1U);
    const auto order = orders[0];
    EXPECT_EQ(rig.last_status(), "Buy Limit pending at 1.09500");
    EXPECT_TRUE(rig.journal_has("Buy Limit pending at 1.09500"));
    EXPECT_EQ(order->order_number(), "10001");
    EXPECT_EQ(order->created_at, testing::minute(0));  // the snapshot's time, not the wall clock
    EXPECT_TRUE(order->stop_loss && order->take_profit);
    EXPECT_GT(order->lot_size, 0.0);
    // The owned creation resets the draft and hides the card.
    EXPECT_FALSE(rig.workspace->pending_order_pricing_entry());
    EXPECT_TRUE(rig.workspace->draft_order().is_market());
    EXPECT_FALSE(rig.card_visible());

    rig.reveal(1.0955, 1.0958, 1.0940, 1.0948);
    EXPECT_EQ(order->state, trading::PendingOrderState::TRIGGERED);
    ASSERT_EQ(rig.workspace->position_manager().open_position_count(), 1U);
    EXPECT_EQ(rig.workspace->position_manager().get_open_position()->order_number(), "10001");
    EXPECT_TRUE(rig.journal_has("Buy Limit triggered -> BUY opened at 1.09500"));
    EXPECT_EQ(rig.services.count("Buy Limit triggered at 1.09500"), 1U);
}

TEST(PendingFlows, ACandleTriggersOnItsRangeAndFillsAtTheLevel) {
    struct Case {
        const char* what;
        PendingOrderType type;
        double level;
        double open, high, low, close;
        std::optional<double> fill;  // absent: still pending
    };
    const Case cases[] = {
        {"sell stop touched by the low, closing above", PendingOrderType::SELL_STOP, 1.09541, 1.0960, 1.0962, 1.09538,
         1.0958, 1.09541},
        {"buy limit touched by the low", PendingOrderType::BUY_LIMIT, 1.0973, 1.0980, 1.0981, 1.0972, 1.0979, 1.0973},
        {"buy stop reached by the high", PendingOrderType::BUY_STOP, 1.1030, 1.1020, 1.1031, 1.1015, 1.1020, 1.1030},
        {"sell limit reached by the high", PendingOrderType::SELL_LIMIT, 1.1030, 1.1020, 1.1035, 1.1015, 1.1020,
         1.1030},
        {"a gap through the stop fills at the open", PendingOrderType::BUY_STOP, 1.1030, 1.1040, 1.1045, 1.1038,
         1.1042, 1.1040},
        {"a limit the candle opens beyond fills at the better open", PendingOrderType::BUY_LIMIT, 1.0973, 1.0970,
         1.0975, 1.0965, 1.0974, 1.0970},
        {"a range that stays short of the level", PendingOrderType::SELL_STOP, 1.0950, 1.0960, 1.0962, 1.0951,
         1.0955, std::nullopt},
    };
    for (const Case& c : cases) {
        OrderFlowRig rig;
        const auto order = place(rig, c.type, c.level);
        ASSERT_TRUE(order) << c.what;
        rig.reveal(c.open, c.high, c.low, c.close);
        if (!c.fill) {
            EXPECT_EQ(order->state, trading::PendingOrderState::PENDING) << c.what;
            continue;
        }
        EXPECT_EQ(order->state, trading::PendingOrderState::TRIGGERED) << c.what;
        const auto position = rig.workspace->position_manager().get_open_position();
        ASSERT_TRUE(position) << c.what;
        EXPECT_NEAR(position->entry_price, *c.fill, 1e-9) << c.what;
    }
}

TEST(PendingFlows, TriggerRejectedForMarginIsAStatusLineNotABox) {
    OrderFlowRig rig;
    rig.panel.fixed_sizing_radio()->click();
    rig.panel.lot_size_input()->setValue(50.0);
    const auto order = place(rig, PendingOrderType::SELL_STOP, 1.0950);
    ASSERT_TRUE(order);
    rig.reveal(1.0960, 1.0961, 1.0945, 1.0948);

    EXPECT_EQ(order->state, trading::PendingOrderState::REJECTED);
    EXPECT_EQ(rig.workspace->position_manager().open_position_count(), 0U);
    EXPECT_TRUE(rig.prompts.warnings.empty());
    EXPECT_EQ(rig.services.count_prefix("Order Rejected | "), 1U);
    const auto& lines = rig.workspace->journal_messages();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Pending Order Rejected: Order Rejected\n") != std::string::npos;
    }));
}

TEST(PendingFlows, EntriesOnTheWrongSideAreRefusedOnConfirm) {
    struct Case {
        PendingOrderType type;
        double entry;
        std::string first_line;
        std::string quote_line;
    };
    const std::vector<Case> cases{
        {PendingOrderType::BUY_LIMIT, 1.1050, "Invalid Buy Limit", "Current Ask: 1.10000"},
        {PendingOrderType::BUY_STOP, 1.0950, "Invalid Buy Stop", "Current Ask: 1.10000"},
        {PendingOrderType::SELL_LIMIT, 1.0950, "Invalid Sell Limit", "Current Bid: 1.10000"},
        {PendingOrderType::SELL_STOP, 1.1050, "Invalid Sell Stop", "Current Bid: 1.10000"},
    };
    for (const auto& c : cases) {
        OrderFlowRig rig;
        // The draft itself is accepted; the check belongs to the confirmation.
        ASSERT_NE(rig.workspace->start_pending_order_draft(c.type, c.entry), nullptr);
        rig.card->confirm_button()->click();
        EXPECT_TRUE(rig.workspace->pending_order_manager().all_orders().empty()) << c.first_line;
        ASSERT_EQ(rig.prompts.warnings.size(), 1U) << c.first_line;
        EXPECT_EQ(rig.prompts.warnings[0].first, "Order Rejected");
        const std::string& text = rig.prompts.warnings[0].second;
        EXPECT_EQ(text.substr(0, text.find('\n')), c.first_line);
        EXPECT_NE(text.find("\nEntry: " + core::format_fixed(c.entry, 5) + "\n"), std::string::npos) << text;
        EXPECT_EQ(text.substr(text.rfind('\n') + 1), c.quote_line);
        EXPECT_TRUE(rig.journal_has(lines_joined(text, " | ")));
        EXPECT_TRUE(rig.card_visible());  // kept for correction
        EXPECT_TRUE(rig.workspace->pending_order_pricing_entry());
    }
}

TEST(PendingFlows, CreationRefusals) {
    OrderFlowRig rig;
    EXPECT_FALSE(rig.workspace->create_pending_order(PendingOrderType::BUY_LIMIT, std::nullopt));
    EXPECT_EQ(rig.last_status(), "No pending order entry price selected");
    EXPECT_EQ(rig.workspace->start_pending_order_draft(PendingOrderType::BUY_LIMIT, -1.0), nullptr);
    EXPECT_EQ(rig.last_status(), "Invalid pending order entry price");
    rig.gate.refused.insert("PLACE_PENDING_ORDER");
    EXPECT_EQ(rig.workspace->start_pending_order_draft(PendingOrderType::BUY_LIMIT, 1.0950), nullptr);
    EXPECT_FALSE(rig.workspace->create_pending_order(PendingOrderType::BUY_LIMIT, 1.0950));
    EXPECT_TRUE(rig.workspace->pending_order_manager().all_orders().empty());
    EXPECT_EQ(rig.workspace->trade_id_generator()->next_id(), 10001);
}

TEST(PendingFlows, SingleCancelAsksFirst) {
    OrderFlowRig rig;
    const auto order = place(rig, PendingOrderType::SELL_LIMIT, 1.1050);
    ASSERT_TRUE(order);
    rig.prompts.question_answer = false;
    EXPECT_FALSE(rig.workspace->cancel_pending_order_by_id(order->order_id()));
    EXPECT_EQ(rig.prompts.question_titles.back(), "Cancel Pending Order");
    EXPECT_EQ(rig.prompts.questions.back(), "Cancel Sell Limit 10001?");
    EXPECT_TRUE(order->is_pending());

    rig.prompts.question_answer = true;
    EXPECT_TRUE(rig.workspace->cancel_pending_order_by_id(order->order_id()));
    EXPECT_EQ(order->state, trading::PendingOrderState::CANCELLED);
    EXPECT_EQ(rig.last_status(), "Sell Limit cancelled");
    EXPECT_TRUE(rig.journal_has("Sell Limit cancelled at 1.10500"));

    EXPECT_FALSE(rig.workspace->cancel_pending_order_by_id(order->order_id()));
    EXPECT_EQ(rig.last_status(), "Pending order is no longer active");
}

TEST(PendingFlows, CancelSelectedWhileOneTriggersMeanwhile) {
    OrderFlowRig rig;
    const auto near = place(rig, PendingOrderType::BUY_LIMIT, 1.0950);
    const auto far = place(rig, PendingOrderType::BUY_LIMIT, 1.0900);
    ASSERT_TRUE(near && far);
    rig.prompts.question_answer = true;
    // The replay runs while the question is open and fills the near order.
    rig.prompts.during_question = [&rig] { rig.reveal(1.0990, 1.0991, 1.0945, 1.0950); };

    const auto result = rig.workspace->cancel_selected_pending_orders(
        {near->order_id(), far->order_id(), far->order_id()});
    ASSERT_TRUE(result);
    EXPECT_EQ(rig.prompts.questions.back(),
              "Cancel 3 selected pending order(s)? Results are applied per order.");
    EXPECT_EQ(result->succeeded, std::vector<std::string>{far->order_id()});
    EXPECT_TRUE(result->failed.empty());
    ASSERT_EQ(result->skipped.size(), 1U);
    EXPECT_EQ(result->skipped[0].second, "Order is triggered.");
    EXPECT_EQ(far->state, trading::PendingOrderState::CANCELLED);

    ASSERT_EQ(rig.prompts.informations.size(), 1U);
    EXPECT_EQ(rig.prompts.informations[0].first, "Cancel Selected Pending Orders");
    // The summary names the order by its number, never its internal identity.
    EXPECT_EQ(rig.prompts.informations[0].second,
              "Succeeded: 1\nFailed: 0\nSkipped: 1\nSkipped 10001: Order is triggered.");
}

TEST(PendingFlows, CancelAllAndItsRefusals) {
    OrderFlowRig rig;
    EXPECT_FALSE(rig.workspace->cancel_selected_pending_orders({}));
    EXPECT_EQ(rig.last_status(), "No pending orders selected");
    EXPECT_FALSE(rig.workspace->cancel_all_eligible_pending_orders());
    EXPECT_EQ(rig.last_status(), "No eligible pending orders");

    place(rig, PendingOrderType::SELL_STOP, 1.0950);
    place(rig, PendingOrderType::BUY_STOP, 1.1050);
    rig.prompts.question_answer = false;
    EXPECT_FALSE(rig.workspace->cancel_all_eligible_pending_orders());
    EXPECT_EQ(rig.workspace->pending_order_manager().pending().size(), 2U);

    rig.prompts.question_answer = true;
    const auto result = rig.workspace->cancel_all_eligible_pending_orders();
    ASSERT_TRUE(result);
    EXPECT_EQ(rig.prompts.question_titles.back(), "Cancel All Pending Orders");
    EXPECT_EQ(rig.prompts.questions.back(), "Cancel 2 eligible pending order(s) in this workspace?");
    EXPECT_EQ(result->succeeded.size(), 2U);
    EXPECT_FALSE(rig.workspace->pending_order_manager().has_pending());
    EXPECT_EQ(rig.prompts.informations.back().second, "Succeeded: 2\nFailed: 0\nSkipped: 0");
}

TEST(PendingFlows, SelectedOrderIsEditedThroughTheDraft) {
    OrderFlowRig rig;
    const auto order = place(rig, PendingOrderType::BUY_LIMIT, 1.0950);
    ASSERT_TRUE(order);
    EXPECT_FALSE(rig.workspace->clear_pending_order_draft());

    ASSERT_EQ(rig.workspace->select_pending_order_draft(order->order_id()), order);
    EXPECT_EQ(rig.workspace->draft_order().type, trading::DraftOrderType::BUY_LIMIT);
    EXPECT_EQ(rig.workspace->pending_order_pricing_entry(), 1.0950);
    EXPECT_TRUE(rig.card_visible());

    rig.workspace->set_pending_order_pricing_entry(1.0940);
    rig.card->confirm_button()->click();
    EXPECT_EQ(rig.workspace->pending_order_manager().size(), 1U);
    EXPECT_DOUBLE_EQ(order->entry_price, 1.0940);
    EXPECT_EQ(rig.last_status(), "Buy Limit modified");
    EXPECT_TRUE(rig.journal_has("Buy Limit modified | Order Number: 10001 | Entry: 1.09400"));
    EXPECT_FALSE(rig.workspace->pending_order_manager().draft_order());
    EXPECT_FALSE(rig.card_visible());

    // A selection can be dropped again, which discards the loaded draft.
    rig.workspace->select_pending_order_draft(order->order_id());
    EXPECT_TRUE(rig.workspace->clear_pending_order_draft());
    EXPECT_FALSE(rig.workspace->pending_order_pricing_entry());
    EXPECT_FALSE(rig.card_visible());
}

TEST(PendingFlows, Details) {
    OrderFlowRig rig;
    const auto order = place(rig, PendingOrderType::SELL_LIMIT, 1.1050);
    EXPECT_TRUE(rig.workspace->show_pending_order_details_by_id(order->order_id()));
    EXPECT_EQ(rig.prompts.pending_details_shown, 1);
    EXPECT_FALSE(rig.workspace->show_pending_order_details_by_id("missing"));
    EXPECT_EQ(rig.last_status(), "Pending order is no longer active");
}

}  // namespace
}  // namespace tav::trading_ui
