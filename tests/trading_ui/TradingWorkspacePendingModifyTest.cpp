// Changing an existing pending order: the validating command, chart drags
// that only preview, the scripted modify dialog with its Confirm action, and
// the edit guard that keeps an order under modification from triggering.
#include <gtest/gtest.h>

#include "TradingWorkspaceFixtures.hpp"

namespace tav::trading_ui {
namespace {

using testing::WorkspaceRig;
using trading::PendingOrderType;

struct PendingRig : WorkspaceRig {
    PendingOrderPtr order;
    PendingRig(std::optional<double> stop_loss = 1.0900, std::optional<double> take_profit = std::nullopt) {
        reveal(1.1000, 1.1002, 1.0999, 1.1000);
        order = workspace->pending_order_manager().add(trading::PendingOrder::create(
            PendingOrderType::BUY_LIMIT, 1.0950, 0.10, testing::minute(0), stop_loss, take_profit, 1.0, {}, {},
            "10007"));
    }
    [[nodiscard]] bool guarded() const {
        return workspace->pending_order_manager().editing_order_ids().contains(order->order_id());
    }
    [[nodiscard]] bool journal_has_prefix(const std::string& prefix) const {
        for (const auto& line : workspace->journal_messages()) {
            if (line.find(prefix) != std::string::npos) return true;
        }
        return false;
    }
};

TEST(PendingModify, AnInvalidEntryWarnsAndKeepsTheDialogOpenAndTheOrderCannotTrigger) {
    PendingRig rig;
    auto& ws = *rig.workspace;
    ASSERT_TRUE(ws.begin_pending_order_drag(rig.order->order_id(), "entry", 1.0960));
    EXPECT_TRUE(rig.guarded());
    ASSERT_TRUE(ws.pending_order_modification_session());
    ASSERT_FALSE(rig.chart.pending.empty());
    EXPECT_TRUE(rig.chart.pending[0].editing);
    EXPECT_DOUBLE_EQ(rig.chart.pending[0].entry_price, 1.0960) << "the chart shows the candidate";
    EXPECT_DOUBLE_EQ(rig.order->entry_price, 1.0950) << "the order itself waits for the dialog";
    ASSERT_TRUE(ws.update_pending_order_drag(1.1050));

    bool kept_open = false;
    rig.modify.script = [&](testing::ScriptedModifyPrompt& dialog) {
        dialog.confirm();  // 1.1050 lies above the ask: no Buy Limit there
        kept_open = !dialog.open->accepted && dialog.open->confirm_enabled;
        // The market crosses the order's entry while the dialog is open.
        rig.reveal(1.0960, 1.0962, 1.0930, 1.0940);
    };
    ASSERT_TRUE(ws.finish_pending_order_drag());
    ASSERT_EQ(rig.modify.requests.size(), 1U);
    EXPECT_EQ(rig.modify.requests[0].confirm_text, "Confirm");
    EXPECT_EQ(rig.modify.requests[0].confirm_description, "Confirm pending-order drag modification");
    EXPECT_DOUBLE_EQ(rig.modify.requests[0].values.entry_price, 1.1050);
    ASSERT_EQ(rig.prompts.warnings.size(), 1U);
    EXPECT_EQ(rig.prompts.warnings[0].first, "Modify Pending Order");
    EXPECT_EQ(rig.prompts.warnings[0].second.rfind("Invalid Buy Limit", 0), 0U) << rig.prompts.warnings[0].second;
    EXPECT_TRUE(kept_open);
    EXPECT_EQ(rig.order->state, trading::PendingOrderState::PENDING) << "no trigger under modification";
    EXPECT_DOUBLE_EQ(rig.order->entry_price, 1.0950);
    // Cancelled: nothing reported, everything released.
    EXPECT_FALSE(rig.journal_has_prefix("Pending Order Edit Rejected"));
    EXPECT_EQ(rig.services.count_prefix("Buy Limit entry set to"), 0U);
    EXPECT_FALSE(ws.pending_order_modification_session());
    EXPECT_FALSE(ws.pending_order_drag_key());
    EXPECT_FALSE(rig.guarded());
    EXPECT_FALSE(ws.chart_trade_interaction().active());
    EXPECT_FALSE(rig.chart.pending.at(0).editing);

    rig.reveal(1.0960, 1.0962, 1.0930, 1.0940);
    EXPECT_EQ(rig.order->state, trading::PendingOrderState::TRIGGERED) << "triggers again afterwards";
}

TEST(PendingModify, ConfirmingADraggedStopLossAppliesItAndASecondClickMeanwhileIsIgnored) {
    PendingRig rig;
    auto& ws = *rig.workspace;
    ASSERT_TRUE(ws.begin_pending_order_drag(rig.order->order_id(), "sl", 1.0910));
    ASSERT_TRUE(ws.update_pending_order_drag(1.0920));
    rig.modify.script = [&](testing::ScriptedModifyPrompt& dialog) {
        // A second click arrives while the first one's warning is open.
        rig.prompts.during_warning = [&] { dialog.confirm(); };
        dialog.confirm({{"risk_percent", -1.0}});
        rig.prompts.during_warning = nullptr;
        dialog.confirm({{"risk_percent", 1.0}});
    };
    ASSERT_TRUE(ws.finish_pending_order_drag());
    ASSERT_EQ(rig.prompts.warnings.size(), 1U) << "the click during the first confirmation is ignored";
    EXPECT_EQ(rig.prompts.warnings[0].second, "Risk % must be zero or greater.");
    EXPECT_DOUBLE_EQ(rig.order->stop_loss.value_or(0.0), 1.0920);
    EXPECT_DOUBLE_EQ(rig.order->entry_price, 1.0950);
    EXPECT_EQ(rig.services.count("Buy Limit Stop Loss set to 1.09200"), 1U);
    EXPECT_TRUE(rig.journal_has_prefix("Buy Limit modified | Order Number: 10007 | Entry: 1.09500"));
    EXPECT_FALSE(rig.guarded());
    EXPECT_FALSE(ws.pending_order_modification_session());
}

// The dialog that follows a drag may confirm another price than the one
// dragged to: the status names the price the order now has.
TEST(PendingModify, TheDragsStatusNamesThePriceTheDialogConfirmed) {
    PendingRig rig;
    auto& ws = *rig.workspace;
    ASSERT_TRUE(ws.begin_pending_order_drag(rig.order->order_id(), "entry", 1.0960));
    ASSERT_TRUE(ws.update_pending_order_drag(1.0976));
    rig.modify.script = [](testing::ScriptedModifyPrompt& dialog) { dialog.confirm({{"entry_price", 1.0970}}); };
    ASSERT_TRUE(ws.finish_pending_order_drag());
    EXPECT_DOUBLE_EQ(rig.order->entry_price, 1.0970);
    EXPECT_EQ(rig.services.count("Buy Limit entry set to 1.09700"), 1U);
    EXPECT_EQ(rig.services.count_prefix("Buy Limit entry set to 1.0976"), 0U);

    ASSERT_TRUE(ws.begin_pending_order_drag(rig.order->order_id(), "sl", 1.0900));
    ASSERT_TRUE(ws.update_pending_order_drag(1.0910));
    rig.modify.script = [](testing::ScriptedModifyPrompt& dialog) { dialog.confirm({{"stop_loss", nullptr}}); };
    ASSERT_TRUE(ws.finish_pending_order_drag());
    EXPECT_FALSE(rig.order->stop_loss);
    EXPECT_EQ(rig.services.count("Buy Limit Stop Loss removed"), 1U);
}

TEST(PendingModify, DragsThatCannotStartOrLoseTheirOrder) {
    PendingRig rig(1.0900, std::nullopt);
    auto& ws = *rig.workspace;
    EXPECT_FALSE(ws.begin_pending_order_drag(rig.order->order_id(), "tp", 1.1000)) << "no take profit to drag";
    EXPECT_FALSE(rig.guarded());
    EXPECT_FALSE(ws.pending_order_modification_session());
    EXPECT_FALSE(ws.begin_pending_order_drag(rig.order->order_id(), "volume", 1.0));

    ASSERT_TRUE(ws.begin_pending_order_drag(rig.order->order_id(), "entry", 1.0940));
    EXPECT_FALSE(ws.begin_pending_order_drag(rig.order->order_id(), "sl", 1.0910)) << "one modification at a time";
    EXPECT_FALSE(ws.modify_pending_order_interactively(rig.order->order_id()));
    (void)ws.pending_order_manager().cancel(rig.order->order_id());
    ASSERT_TRUE(ws.finish_pending_order_drag());
    EXPECT_TRUE(rig.modify.requests.empty());
    EXPECT_EQ(rig.services.count("Pending order is no longer active."), 1U);
    EXPECT_TRUE(rig.journal_has_prefix("Pending Order Edit Rejected: Pending order is no longer active."));
    EXPECT_FALSE(ws.finish_pending_order_drag()) << "nothing in progress any more";
}

TEST(PendingModify, InteractiveModificationWithAZeroStopLossRemovesIt) {
    PendingRig rig;
    auto& ws = *rig.workspace;
    rig.modify.script = [](testing::ScriptedModifyPrompt& dialog) {
        EXPECT_EQ(dialog.requests.back().values.stop_loss, std::optional(1.0900));
        dialog.confirm({{"stop_loss", nullptr}, {"take_profit", 1.1100}});  // the dialog reads 0 as absent
    };
    EXPECT_TRUE(ws.modify_pending_order_interactively(rig.order->order_id()));
    EXPECT_FALSE(rig.order->stop_loss);
    EXPECT_EQ(rig.order->take_profit, std::optional(1.1100));
    EXPECT_EQ(rig.services.count("Buy Limit modified"), 1U);
    EXPECT_FALSE(rig.guarded());

    rig.modify.script = nullptr;  // closed without Confirm
    EXPECT_FALSE(ws.modify_pending_order_interactively(rig.order->order_id()));
    EXPECT_EQ(rig.order->take_profit, std::optional(1.1100));
    EXPECT_FALSE(rig.guarded());
}

TEST(PendingModify, TheValidatingCommandRefusesWithOneSentence) {
    PendingRig rig;
    auto& ws = *rig.workspace;
    const std::string id = rig.order->order_id();
    const auto base = core::Json{{"entry_price", 1.0940}, {"lot_size", 0.10}, {"risk_percent", 1.0}};
    const auto with = [&](const char* key, core::Json value) {
        core::Json payload = base;
        payload[key] = std::move(value);
        return payload;
    };
    struct Case {
        std::string order_id;
        core::Json payload;
        std::string message;
    };
    const std::vector<Case> cases{
        {"unknown", base, "Pending order is no longer active."},
        {id, core::Json::object(), "Entry price is required."},
        {id, with("entry_price", 0.0), "Entry price must be greater than zero."},
        {id, with("lot_size", "abc"), "Pending order values must be numeric."},
        {id, with("risk_percent", -1.0), "Risk % must be zero or greater."},
        {id, with("stop_loss", -1.0), "Stop Loss must be greater than zero."},
        {id, with("take_profit", "x"), "Take Profit must be a finite numeric price."},
    };
    for (const auto& c : cases) {
        const PendingModifyAnswer answer = ws.modify_pending_order_by_id(c.order_id, c.payload);
        ASSERT_TRUE(std::holds_alternative<std::string>(answer)) << c.message;
        EXPECT_EQ(std::get<std::string>(answer), c.message);
    }
    EXPECT_DOUBLE_EQ(rig.order->entry_price, 1.0950);
    EXPECT_TRUE(pending_modify_applied(ws.modify_pending_order_by_id(id, base)));
    EXPECT_DOUBLE_EQ(rig.order->entry_price, 1.0940);
    EXPECT_EQ(rig.order->stop_loss, std::optional(1.0900)) << "a missing key keeps the order's level";
}

}  // namespace
}  // namespace tav::trading_ui
