// Pending orders: the trigger rule, entry validation against the quotes, the
// persisted form, and the manager's edits, guard, cache and trigger pass.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "storage/replay_timezone.hpp"
#include "support/ExceptionMessage.hpp"
#include "trading/orders/PendingOrderManager.hpp"
#include "trading/orders/pending_order_validation.hpp"

namespace tav::trading {
namespace {

using test_support::message_of;

constexpr const char* PENDING_ORDER_TEST_T0 = "2024-01-02T10:00:00+00:00";

PendingOrder order_of(PendingOrderType type, double entry, std::string id,
                      std::optional<double> stop_loss = std::nullopt, std::optional<double> take_profit = std::nullopt) {
    return PendingOrder::create(type, entry, 0.1, PENDING_ORDER_TEST_T0, stop_loss, take_profit, 1.0, id, {}, "10001");
}

TradeLifecycleEvent opened() {
    TradeLifecycleEvent event;
    event.event_type = LifecycleEventType::OPENED;
    event.trade = std::make_shared<Trade>();
    return event;
}

TEST(PendingOrderTest, TriggerRuleIsInclusiveOnTheEntry) {
    struct Case {
        PendingOrderType type;
        double price;
        bool triggers;
    };
    const Case cases[] = {
        {PendingOrderType::BUY_LIMIT, 1.10000, true},  {PendingOrderType::BUY_LIMIT, 1.09990, true},
        {PendingOrderType::BUY_LIMIT, 1.10010, false}, {PendingOrderType::BUY_STOP, 1.10000, true},
        {PendingOrderType::BUY_STOP, 1.09990, false},  {PendingOrderType::SELL_LIMIT, 1.10000, true},
        {PendingOrderType::SELL_LIMIT, 1.09990, false}, {PendingOrderType::SELL_STOP, 1.10000, true},
        {PendingOrderType::SELL_STOP, 1.10010, false},
    };
    for (const auto& c : cases) {
        const auto order = order_of(c.type, 1.10000, "a");
        EXPECT_EQ(order.should_trigger(c.price), c.triggers) << core::enum_text(c.type) << " at " << c.price;
    }
}

TEST(PendingOrderTest, ValidationRefusesEntriesAtOrOnTheWrongSideOfTheQuote) {
    EXPECT_EQ(pending_order_validation_message("SELL_LIMIT", 1.1, 1.1, 1.1002),
              "Invalid Sell Limit\nSell Limit entry must be above the current Bid price.\n"
              "Entry: 1.10000\nCurrent Bid: 1.10000");
    EXPECT_EQ(pending_order_validation_message(PendingOrderType::BUY_STOP, 1.0999, 1.0998, 1.1),
              "Invalid Buy Stop\nBuy Stop entry must be above the current Ask price.\n"
              "Entry: 1.09990\nCurrent Ask: 1.10000");
    EXPECT_EQ(pending_order_validation_message(PendingOrderType::BUY_LIMIT, 1.1, 1.0998, 1.1),
              "Invalid Buy Limit\nBuy Limit entry must be below the current Ask price.\n"
              "Entry: 1.10000\nCurrent Ask: 1.10000");
    EXPECT_EQ(pending_order_validation_message(PendingOrderType::SELL_STOP, 1.2, 1.1, 1.1002),
              "Invalid Sell Stop\nSell Stop entry must be below the current Bid price.\n"
              "Entry: 1.20000\nCurrent Bid: 1.10000");
    EXPECT_EQ(pending_order_validation_message(PendingOrderType::BUY_LIMIT, 1.09, 1.0998, 1.1), "");
    EXPECT_EQ(pending_order_validation_message(PendingOrderType::SELL_STOP, 1.09, 1.1, 1.1002), "");
    EXPECT_EQ(pending_order_validation_message(PendingOrderType::BUY_LIMIT, 1.09, 1.1, std::nullopt),
              "No Ask price available");
    EXPECT_EQ(pending_order_validation_message(PendingOrderType::SELL_LIMIT, 1.2, std::nullopt, 1.1),
              "No Bid price available");
    EXPECT_EQ(buy_pending_validation_message(PendingOrderType::SELL_LIMIT, 0.5, 1.1), "");
    EXPECT_EQ(message_of<core::ValueError>([] { (void)pending_order_validation_message("BUY", 1.0, 1.0, 1.0); }),
              "'BUY' is not a valid PendingOrderType");
}

TEST(PendingOrderTest, CreateFillsIdentityNumberAndDerivedNames) {
    const auto order = PendingOrder::create("SELL_STOP", 1.2, 0.5, "2024-01-02T10:00:00.75Z");
    EXPECT_EQ(order.trade_id.size(), 32u);
    EXPECT_EQ(order.trade_id.find('-'), std::string::npos);
    EXPECT_EQ(order.uuid(), order.trade_id);
    EXPECT_FALSE(order.visible_trade_id.empty());
    EXPECT_EQ(order.direction(), "SELL");
    EXPECT_EQ(order.label(), "Sell Stop");
    EXPECT_EQ(order.state, PendingOrderState::PENDING);
    EXPECT_EQ(order.selection_state, PendingOrderSelectionState::ACTIVE);
    EXPECT_EQ(order.risk_percent, 0.0);
    EXPECT_EQ(PendingOrder::create("BUY_LIMIT", 1, 1, PENDING_ORDER_TEST_T0, {}, {}, {}, "", "given").trade_id, "given");
    EXPECT_THROW((void)PendingOrder::create("BUY_LIMIT", 1, 1, "not a time"), storage::CanonicalTimestampError);
}

TEST(PendingOrderTest, PersistedFormRoundTripsAndReadsSparseRecords) {
    auto order = order_of(PendingOrderType::BUY_LIMIT, 1.1, "abc", 1.09, std::nullopt);
    order.linked_trade_id = "something else";
    const core::Json stored = order.to_dict();
    EXPECT_EQ(stored.dump(),
              R"({"uuid":"abc","trade_id":"abc","order_id":"abc","visible_trade_id":"10001","order_type":"BUY_LIMIT",)"
              R"("entry_price":1.1,"stop_loss":1.09,"take_profit":null,"lot_size":0.1,"risk_percent":1.0,)"
              R"("creation_time":"2024-01-02T10:00:00+00:00","current_state":"PENDING","triggered_at":"",)"
              R"("rejected_reason":"","linked_trade_id":"abc"})");

    const auto back = PendingOrder::from_dict(stored);
    EXPECT_EQ(back.to_dict(), stored);

    const auto sparse = PendingOrder::from_dict(
        core::Json{{"order_id", "o-1"}, {"order_type", "SELL_LIMIT"}, {"entry_price", 1.3}, {"stop_loss", ""}});
    EXPECT_EQ(sparse.trade_id, "o-1");
    EXPECT_EQ(sparse.linked_trade_id, "o-1");
    EXPECT_EQ(sparse.lot_size, 0.01);
    EXPECT_EQ(sparse.risk_percent, 0.0);
    EXPECT_EQ(sparse.state, PendingOrderState::PENDING);
    EXPECT_FALSE(sparse.stop_loss.has_value());
    EXPECT_FALSE(sparse.visible_trade_id.empty());
    EXPECT_FALSE(sparse.triggered_at.has_value());

    auto finished = stored;
    finished["current_state"] = "EXPIRED";
    finished["triggered_at"] = "2024-01-02T11:00:00Z";
    const auto expired = PendingOrder::from_dict(finished);
    EXPECT_EQ(expired.state, PendingOrderState::EXPIRED);
    EXPECT_EQ(expired.to_dict()["triggered_at"], "2024-01-02T11:00:00+00:00");

    EXPECT_EQ(message_of<core::ValueError>([] { (void)PendingOrder::from_dict({{"order_type", "MARKET"}}); }),
              "'MARKET' is not a valid PendingOrderType");
    EXPECT_EQ(message_of<core::ValueError>([] { (void)PendingOrder::from_dict({{"state", "OPEN"}}); }),
              "'OPEN' is not a valid PendingOrderState");
    EXPECT_THROW((void)PendingOrder::from_dict({{"creation_time", "yesterday"}}), storage::CanonicalTimestampError);
}

class PendingOrderManagerTest : public ::testing::Test {
protected:
    PendingOrderManagerTest() {
        manager.add(order_of(PendingOrderType::BUY_LIMIT, 1.10000, "buy-limit", 1.095, 1.11));
        manager.add(order_of(PendingOrderType::SELL_LIMIT, 1.10500, "sell-limit"));
        manager.add(order_of(PendingOrderType::BUY_STOP, 1.10800, "buy-stop"));
    }

    //! Buy types compare the ask, sell types the bid, as the workspace does.
    std::vector<PendingOrderTriggerResult> evaluate_at(double bid, double ask) {
        const auto snapshot = MarketSnapshot::tick("2024-01-02T10:05:00+00:00", bid, ask);
        return manager.evaluate(
            snapshot, 0.0,
            [this](const PendingOrder& order) {
                executed.push_back(order.trade_id);
                return execute_result;
            },
            [bid, ask](const PendingOrder& order) -> std::optional<double> {
                return order.direction() == "BUY" ? ask : bid;
            });
    }

    PendingOrderManager manager;
    std::vector<std::string> executed;
    std::optional<TradeLifecycleEvent> execute_result = opened();
};

TEST_F(PendingOrderManagerTest, EvaluateTriggersAtTheAskAndRecordsTheOpening) {
    const auto results = evaluate_at(1.09980, 1.10000);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].triggered);
    EXPECT_FALSE(results[0].rejected);
    const auto& order = *results[0].order;
    EXPECT_EQ(order.trade_id, "buy-limit");
    EXPECT_EQ(order.state, PendingOrderState::TRIGGERED);
    EXPECT_EQ(order.linked_trade_id, "buy-limit");
    EXPECT_EQ(storage::canonical_utc_iso(*order.triggered_at), "2024-01-02T10:05:00+00:00");
    EXPECT_EQ(manager.pending().size(), 2u);
    EXPECT_EQ(manager.all_orders().size(), 3u);
    EXPECT_TRUE(evaluate_at(1.09980, 1.10000).empty()) << "a triggered order never triggers again";
}

TEST_F(PendingOrderManagerTest, EvaluateRecordsRefusalsAndMissingTrades) {
    TradeLifecycleEvent refusal;
    refusal.event_type = LifecycleEventType::REJECTED;
    refusal.rejection_reason = "Insufficient margin";
    execute_result = refusal;
    auto results = evaluate_at(1.1060, 1.1062);  // the sell limit only
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].rejected);
    EXPECT_EQ(results[0].order->state, PendingOrderState::REJECTED);
    EXPECT_EQ(results[0].order->rejected_reason, "Insufficient margin");
    ASSERT_TRUE(results[0].event.has_value());

    for (const auto& absent : {std::optional<TradeLifecycleEvent>{}, std::optional(TradeLifecycleEvent{})}) {
        manager.add(order_of(PendingOrderType::BUY_STOP, 1.2, "far-stop"));
        execute_result = absent;
        if (absent) {
            execute_result->event_type = LifecycleEventType::OPENED;  // an opening without a trade
        }
        results = evaluate_at(1.3, 1.3);
        ASSERT_EQ(results.size(), 2u);  // both buy stops
        for (const auto& result : results) {
            EXPECT_TRUE(result.rejected);
            EXPECT_EQ(result.order->rejected_reason, "Pending order execution did not create a trade.");
        }
        manager.clear();
        manager.add(order_of(PendingOrderType::BUY_STOP, 1.10800, "buy-stop"));
    }
}

TEST_F(PendingOrderManagerTest, GuardedOrdersWaitUntilTheModificationEnds) {
    ASSERT_NE(manager.begin_modification("buy-limit"), nullptr);
    EXPECT_TRUE(evaluate_at(1.0990, 1.0992).empty());
    EXPECT_TRUE(executed.empty());
    manager.end_modification("buy-limit");
    EXPECT_EQ(evaluate_at(1.0990, 1.0992).size(), 1u);
    EXPECT_EQ(executed, std::vector<std::string>{"buy-limit"});
}

TEST_F(PendingOrderManagerTest, WithoutTriggerPriceFunctionTheAskServesEveryOrder) {
    const auto snapshot = MarketSnapshot::tick(PENDING_ORDER_TEST_T0, 1.0, 1.106);
    const auto results = manager.evaluate(snapshot, 1.106, [](const PendingOrder&) { return opened(); });
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].order->trade_id, "sell-limit");
}

TEST_F(PendingOrderManagerTest, EditsActOnlyOnPendingOrders) {
    auto order = manager.update("buy-limit", 1.099);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->entry_price, 1.099);
    EXPECT_FALSE(order->stop_loss.has_value()) << "an omitted level is removed";
    EXPECT_FALSE(order->take_profit.has_value());
    EXPECT_EQ(manager.update("buy-limit", std::nullopt, 1.09, 1.12, 0.3, 2.0)->lot_size, 0.3);
    EXPECT_EQ(order->risk_percent, 2.0);

    ASSERT_NE(manager.begin_modification("sell-limit"), nullptr);
    ASSERT_NE(manager.cancel("sell-limit"), nullptr);
    EXPECT_TRUE(manager.editing_order_ids().empty()) << "cancel leaves the guard";
    EXPECT_EQ(manager.cancel("sell-limit"), nullptr);
    EXPECT_EQ(manager.update("sell-limit", 2.0), nullptr);
    EXPECT_EQ(manager.begin_modification("sell-limit"), nullptr);
    EXPECT_EQ(manager.find("sell-limit")->state, PendingOrderState::CANCELLED);
    EXPECT_EQ(manager.find("nothing"), nullptr);

    std::vector<std::string> listed;
    for (const auto& overlay : manager.overlays()) {
        listed.push_back(overlay.order_id);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"buy-limit", "buy-stop"}));
}

TEST_F(PendingOrderManagerTest, DraftSelectionFollowsOnlyPendingOrders) {
    ASSERT_NE(manager.begin_edit("buy-stop"), nullptr);
    EXPECT_EQ(manager.draft_order_id(), "buy-stop");
    EXPECT_EQ(manager.editing_order_ids().count("buy-stop"), 1u);
    const auto overlays = manager.overlays();
    EXPECT_TRUE(overlays[2].editing);
    EXPECT_EQ(overlays[2].selection_state, "DRAFT");
    EXPECT_EQ(overlays[0].selection_state, "ACTIVE");

    manager.cancel("sell-limit");
    EXPECT_EQ(manager.select_draft("sell-limit"), nullptr);
    EXPECT_FALSE(manager.draft_order_id().has_value()) << "selecting a finished order clears the selection";
    EXPECT_EQ(manager.find("buy-stop")->selection_state, PendingOrderSelectionState::ACTIVE);
    manager.end_edit("buy-stop");
    EXPECT_TRUE(manager.editing_order_ids().empty());
}

TEST_F(PendingOrderManagerTest, AddReplacesInPlaceAndLoadSkipsNonMappings) {
    manager.add(order_of(PendingOrderType::SELL_STOP, 1.0, "buy-limit"));
    ASSERT_EQ(manager.all_orders().size(), 3u);
    EXPECT_EQ(manager.all_orders()[0]->order_type, PendingOrderType::SELL_STOP);

    const core::Json stored = manager.to_dicts();
    PendingOrderManager restored;
    core::Json with_noise = stored;
    with_noise.push_back(7);
    with_noise.push_back("text");
    restored.load(with_noise);
    EXPECT_EQ(restored.to_dicts(), stored);
    restored.load(nullptr);
    EXPECT_FALSE(restored.has_pending());

    core::Json broken = stored;
    broken[1]["current_state"] = "UNKNOWN";
    EXPECT_THROW(restored.load(broken), core::ValueError);
    EXPECT_EQ(restored.all_orders().size(), 1u) << "orders read before the bad record stay";
}

TEST_F(PendingOrderManagerTest, PendingCacheFollowsStateChanges) {
    const auto* first = &manager.pending();
    EXPECT_EQ(first->size(), 3u);
    manager.select_draft("buy-limit");
    EXPECT_TRUE(evaluate_at(1.0, 1.105).empty());
    EXPECT_EQ(manager.pending().size(), 3u);
    manager.cancel("buy-stop");
    EXPECT_EQ(manager.pending().size(), 2u);
    manager.clear();
    EXPECT_FALSE(manager.has_pending());
    EXPECT_TRUE(manager.editing_order_ids().empty());
}

TEST_F(PendingOrderManagerTest, ExecutionMayPlaceOrdersWhileTheWalkRuns) {
    const auto snapshot = MarketSnapshot::tick(PENDING_ORDER_TEST_T0, 1.2, 1.2);
    const auto results = manager.evaluate(snapshot, 1.2, [this](const PendingOrder& order) {
        manager.add(order_of(PendingOrderType::BUY_LIMIT, 0.5, "placed-by-" + order.trade_id));
        EXPECT_TRUE(manager.has_pending());
        return opened();
    });
    EXPECT_EQ(results.size(), 2u);  // the sell limit and the buy stop
    EXPECT_EQ(manager.pending().size(), 3u);
}

}  // namespace
}  // namespace tav::trading
