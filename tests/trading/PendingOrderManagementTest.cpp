// Acting on existing pending orders: the terminal's view and selection, the
// bulk cancellation and the modification session's transaction.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "support/ExceptionMessage.hpp"
#include "trading/orders/IdentitySelection.hpp"
#include "trading/orders/PendingOrderActionProjection.hpp"
#include "trading/orders/PendingOrderManager.hpp"
#include "trading/orders/PendingOrderModificationSession.hpp"
#include "trading/orders/pending_order_cancellation.hpp"

namespace tav::trading {
namespace {

using test_support::message_of;

instruments::TradeUiProjection eurusd_ui() {
    instruments::TradeUiProjection ui;
    ui.symbol = "EURUSD";
    ui.market = "Forex";
    ui.exchange = "Forex";
    ui.product_name = "Forex Standard";
    ui.quantity_label = "Lots";
    ui.quantity_step = 0.01;
    ui.quantity_minimum = 0.01;
    ui.quantity_precision = 2;
    ui.quantity_supports_fraction = true;
    ui.account_currency = "USD";
    return ui;
}

PendingOrder sell_stop(std::optional<double> stop_loss = std::nullopt) {
    return PendingOrder::create(PendingOrderType::SELL_STOP, 1.095, 0.25, "2024-01-02T10:00:00Z", stop_loss, 1.09,
                                0.5, "o1", {}, "10007");
}

TEST(PendingOrderActionProjectionTest, ActionsFollowTheOrderState) {
    auto order = sell_stop();
    const auto view = PendingOrderActionProjection::from_order(order, eurusd_ui());
    EXPECT_EQ(view.order_id, "o1");
    EXPECT_EQ(view.order_type, "Sell Stop");
    EXPECT_EQ(view.side, "SELL");
    EXPECT_EQ(view.product_type, "Forex Standard");
    EXPECT_EQ(view.quantity.to_string(), "0.25");
    EXPECT_EQ(view.quantity_step.to_string(), "0.01");
    EXPECT_EQ(view.format_quantity(), "0.25");
    EXPECT_EQ(view.trigger_state, "PENDING");
    EXPECT_EQ(view.validation_state, "ready");
    EXPECT_TRUE(view.can_modify);
    EXPECT_TRUE(view.can_cancel);
    EXPECT_FALSE(view.can_remove_sl);
    EXPECT_TRUE(view.can_remove_tp);
    EXPECT_FALSE(view.expiry.has_value());
    EXPECT_EQ(view.order_number, "10007");

    order.state = PendingOrderState::TRIGGERED;
    const auto done = PendingOrderActionProjection::from_order(order, eurusd_ui());
    EXPECT_EQ(done.validation_state, "terminal");
    EXPECT_FALSE(done.can_modify || done.can_cancel || done.can_remove_sl || done.can_remove_tp);

    order.lot_size = -1.0;
    EXPECT_THROW((void)PendingOrderActionProjection::from_order(order, eurusd_ui()), core::ValueError);
}

TEST(IdentitySelectionTest, SelectionIsKeptByIdentity) {
    PendingOrderSelectionModel selection;
    EXPECT_EQ(selection.replace({"a", "", "b"}), (IdentitySelection::Ids{"a", "b"}));
    EXPECT_EQ(selection.select(""), (IdentitySelection::Ids{"a", "b"}));
    EXPECT_EQ(selection.select("c"), (IdentitySelection::Ids{"a", "b", "c"}));
    EXPECT_EQ(selection.select("a", false), (IdentitySelection::Ids{"b", "c"}));
    EXPECT_EQ(selection.reconcile({"c", "d", ""}), (IdentitySelection::Ids{"c"}));
    EXPECT_TRUE(selection.reconcile({}).empty());
}

TEST(PendingCancellationTest, BulkCancelReportsEveryIdentityOnce) {
    PendingOrderManager manager;
    manager.add(sell_stop());
    auto second = sell_stop();
    second.trade_id = "o2";
    manager.add(second);
    manager.cancel("o2");
    auto third = sell_stop();
    third.trade_id = "o3";
    manager.add(third);

    std::vector<std::string> cancelled;
    const auto resolver = [&manager](std::string_view id) { return manager.find(id); };
    const auto result = cancel_pending_orders_by_identity(
        {"o1", "", "o2", "o1", "gone"}, resolver, [&](std::string_view id) {
            cancelled.emplace_back(id);
            return manager.cancel(id) != nullptr;
        });
    EXPECT_EQ(result.requested_ids, (std::vector<std::string>{"o1", "o2", "gone"}));
    EXPECT_EQ(result.succeeded, std::vector<std::string>{"o1"});
    EXPECT_TRUE(result.failed.empty());
    EXPECT_EQ(result.skipped, (std::vector<BatchActionResult::Outcome>{{"o2", "Order is cancelled."},
                                                                        {"gone", "Order is unavailable."}}));
    EXPECT_EQ(result.summary(), "Succeeded: 1\nFailed: 0\nSkipped: 2");
    EXPECT_EQ(cancelled, std::vector<std::string>{"o1"});

    // Failures: a refusal, an error with a message and one without; none stops the others.
    int calls = 0;
    const auto failing = cancel_pending_orders_by_identity({"o3", "o3b", "o3c"},
                                                           [&](std::string_view) { return manager.find("o3"); },
                                                           [&](std::string_view) -> bool {
                                                               ++calls;
                                                               if (calls == 1) return false;
                                                               if (calls == 2) throw core::KeyError("order vanished");
                                                               throw core::RuntimeError("");
                                                           });
    EXPECT_EQ(failing.failed, (std::vector<BatchActionResult::Outcome>{{"o3", "Cancellation was rejected."},
                                                                        {"o3b", "order vanished"},
                                                                        {"o3c", "RuntimeError"}}));
}

TEST(PendingOrderModificationTest, SessionCarriesCopiesOfTheValues) {
    const auto order = sell_stop(1.1);
    auto session = PendingOrderModificationSession::from_order(order);
    EXPECT_EQ(session.order_id(), "o1");
    EXPECT_EQ(session.order_number(), "10007");
    EXPECT_EQ(session.order_type(), "SELL_STOP");
    EXPECT_EQ(session.state(), PendingOrderModificationState::PREVIEW);
    EXPECT_EQ(session.proposed(), session.original());

    session.propose_level("sl", 1.2);
    EXPECT_EQ(session.proposed().stop_loss, 1.2);
    EXPECT_EQ(session.proposed().entry_price, 1.095);
    EXPECT_EQ(session.original().stop_loss, 1.1);
    EXPECT_EQ(message_of<core::ValueError>([&] { session.propose_level("volume", 1.0); }),
              "Unknown pending-order modification level: volume");

    session.replace_proposal({{"entry_price", 1.094}, {"stop_loss", ""}, {"lot_size", 0.3}, {"risk_percent", 1}});
    EXPECT_FALSE(session.proposed().stop_loss.has_value());
    EXPECT_EQ(session.proposed().to_payload().dump(),
              R"({"entry_price":1.094,"stop_loss":null,"take_profit":null,"lot_size":0.3,"risk_percent":1.0})");
    EXPECT_EQ(message_of<core::KeyError>(
                  [] { (void)PendingOrderModificationValues::from_mapping({{"entry_price", 1}, {"lot_size", 1}}); }),
              "'risk_percent'");
}

TEST(PendingOrderModificationTest, TransitionTable) {
    using S = PendingOrderModificationState;
    struct Step {
        std::function<void(PendingOrderModificationSession&)> operation;
        const char* name;
        S target;
    };
    const Step steps[] = {
        {[](PendingOrderModificationSession& s) { s.open_dialog(); }, "open_dialog", S::DIALOG_OPEN},
        {[](PendingOrderModificationSession& s) { s.begin_confirm(); }, "begin_confirm", S::CONFIRMING},
        {[](PendingOrderModificationSession& s) { s.confirmation_failed(); }, "confirmation_failed", S::DIALOG_OPEN},
        {[](PendingOrderModificationSession& s) { s.commit(); }, "commit", S::COMMITTED},
        {[](PendingOrderModificationSession& s) { s.cancel(); }, "cancel", S::CANCELLED},
    };
    // Where each state goes under each step; nullopt where the step is refused.
    struct Row {
        std::vector<const char*> path;  // steps leading to the state
        S state;
        std::optional<S> next[5];
    };
    const std::optional<S> no;
    const Row rows[] = {
        {{}, S::PREVIEW, {S::DIALOG_OPEN, no, no, no, S::CANCELLED}},
        {{"open_dialog"}, S::DIALOG_OPEN, {no, S::CONFIRMING, no, no, S::CANCELLED}},
        {{"open_dialog", "begin_confirm"}, S::CONFIRMING, {no, no, S::DIALOG_OPEN, S::COMMITTED, S::CANCELLED}},
        {{"open_dialog", "begin_confirm", "commit"}, S::COMMITTED, {no, no, no, no, no}},
        {{"cancel"}, S::CANCELLED, {no, no, no, no, no}},
    };
    const auto reach = [&](const Row& row) {
        auto session = PendingOrderModificationSession::from_order(sell_stop());
        for (const char* name : row.path) {
            for (const auto& step : steps) {
                if (std::string_view(step.name) == name) step.operation(session);
            }
        }
        return session;
    };
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < 5; ++i) {
            auto session = reach(row);
            ASSERT_EQ(session.state(), row.state);
            if (row.next[i]) {
                steps[i].operation(session);
                EXPECT_EQ(session.state(), *row.next[i]) << steps[i].name;
            } else {
                const std::string message = message_of<core::RuntimeError>([&] { steps[i].operation(session); });
                EXPECT_EQ(message, "Invalid pending-order modification transition: " +
                                       std::string(core::enum_text(row.state)) + " -> " +
                                       std::string(core::enum_text(steps[i].target)))
                    << steps[i].name;
                EXPECT_EQ(session.state(), row.state);
            }
        }
        auto closing = reach(row);
        closing.close();
        EXPECT_EQ(closing.state(), S::CLOSED);
        closing.close();
        EXPECT_EQ(closing.state(), S::CLOSED);
        EXPECT_FALSE(closing.active());
        EXPECT_EQ(message_of<core::RuntimeError>([&] { closing.propose_level("sl", 1.0); }),
                  "Pending-order modification session is no longer active.");
    }
    auto retry = reach(rows[2]);
    retry.confirmation_failed();
    retry.begin_confirm();
    EXPECT_EQ(retry.state(), S::CONFIRMING);
}

}  // namespace
}  // namespace tav::trading
