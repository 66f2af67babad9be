// Closes, partial closes, valuation and level exits through the trade engine
// adapter: a USD 10000 account at 1:100 with a commission of 7 per lot per
// side on EURUSD, as the workspace wires it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/NumberText.hpp"
#include "instruments/CurrencyConversionError.hpp"
#include "trading/CommissionEngine.hpp"
#include "trading/LeverageEngine.hpp"
#include "trading/MarginEngine.hpp"
#include "trading/PositionManager.hpp"
#include "trading/SwapEngine.hpp"
#include "trading/TradeCostAllocation.hpp"
#include "trading/adapter/TradeEngineAdapter.hpp"

namespace tav::trading {
namespace {

MarketSnapshot candle(double high, double low, double close, const char* time = "2024-01-02T10:01:00+00:00") {
    return MarketSnapshot::candle(time, close, high, low, close);
}

MarketSnapshot trade_engine_adapter_close_tick(double bid, double ask, const char* time = "2024-01-02T10:01:00+00:00") {
    return MarketSnapshot::tick(time, bid, ask);
}

struct CandleExitCase {
    const char* direction;
    double high;
    double low;
    std::optional<double> price;
    const char* reason;
};

bool has(std::span<const std::string> ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

class TradeEngineAdapterCloseTest : public ::testing::Test {
protected:
    TradeEngineAdapterCloseTest() {
        account.set_account_currency("USD");
        adapter.set_margin_engine(margin);
        adapter.set_commission_engine(commission);
        adapter.set_snapshot_provider([this] { return current; });
        adapter.add_lifecycle_listener(make_lifecycle_listener(
            [this](const TradeLifecycleEvent& event) { heard.push_back(std::string(event.type_text())); }));
    }

    std::shared_ptr<Trade> open(std::string_view direction, double lots, std::optional<double> stop_loss = std::nullopt,
                                std::optional<double> take_profit = std::nullopt) {
        MarketTradeOptions options;
        options.lot_size = lots;
        options.stop_loss = stop_loss;
        options.take_profit = take_profit;
        const auto event = adapter.open_market_trade(direction, options);
        EXPECT_TRUE(event && event->is(LifecycleEventType::OPENED)) << (event ? event->rejection_reason : "none");
        return event ? event->trade : nullptr;
    }

    //! Each case on a new position with stop 1.0950 and target 1.1100 (BUY)
    //! or 1.1050 and 1.0900 (SELL), evaluated on one candle closing at 1.1;
    //! one that does not exit is closed by hand.
    void expect_candle_exits(std::span<const CandleExitCase> cases, bool with_context) {
        for (const CandleExitCase& c : cases) {
            SCOPED_TRACE(std::string(c.direction) + " " + std::to_string(c.high) + "/" + std::to_string(c.low));
            const bool buy = std::string_view(c.direction) == "BUY";
            const auto trade = open(c.direction, 0.10, buy ? 1.0950 : 1.1050, buy ? 1.1100 : 1.0900);
            ASSERT_TRUE(trade);
            const MarketSnapshot bar = candle(c.high, c.low, 1.1);
            const auto events = with_context ? adapter.evaluate_exit_levels(*adapter.prepare_replay_trade_context(bar))
                                              : adapter.evaluate_exit_levels(bar);
            if (!c.price) {
                EXPECT_TRUE(events.empty());
                ASSERT_TRUE(adapter.close_trade(trade));
                continue;
            }
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].close_reason, c.reason);
            EXPECT_DOUBLE_EQ(*trade->close_price, *c.price);
        }
    }

    void refuse_conversion() {
        account.set_account_currency("EUR");
        adapter.set_currency_conversion_resolver(
            [](const std::string& source, const std::string& target, core::UtcTime at,
               const instruments::Instrument& instrument, double) -> instruments::CurrencyConversionResult {
                throw instruments::CurrencyConversionUnavailable(source, target, core::UtcTimeNs(at),
                                                                 instrument.symbol());
            });
    }

    AccountManager account{10000.0};
    PositionManager book{account};
    LeverageEngine leverage;
    std::shared_ptr<MarginEngine> margin = std::make_shared<MarginEngine>(leverage);
    std::shared_ptr<CommissionEngine> commission =
        std::make_shared<CommissionEngine>(CommissionConfig{true, std::string(COMMISSION_PER_LOT), 7.0});
    TradeEngineAdapter adapter{book, account};
    std::optional<MarketSnapshot> current = MarketSnapshot::candle("2024-01-02T10:00:00+00:00", 1.1, 1.1, 1.1, 1.1);
    std::vector<std::string> heard;
};

TEST_F(TradeEngineAdapterCloseTest, CandleStopLossClosesAtTheLevelAndTheRecordSaysSo) {
    const auto trade = open("BUY", 0.10, 1.099, 1.102);
    ASSERT_TRUE(trade);
    EXPECT_DOUBLE_EQ(account.balance(), 9999.30);

    // Inside both levels: nothing happens, nothing is converted or charged.
    EXPECT_TRUE(adapter.evaluate_exit_levels(candle(1.1015, 1.0995, 1.1010)).empty());
    EXPECT_TRUE(trade->is_open());

    // A candle spanning both levels: the stop wins and fills at the level.
    const auto events = adapter.evaluate_exit_levels(candle(1.1025, 1.0985, 1.1000));
    ASSERT_EQ(events.size(), 1u);
    const TradeLifecycleEvent& closed = events[0];
    EXPECT_EQ(closed.event_type, LifecycleEventType::CLOSED);
    EXPECT_EQ(closed.close_reason, "STOP_LOSS");
    EXPECT_EQ(closed.trade, trade);
    EXPECT_EQ(trade->close_price, 1.099);
    EXPECT_NEAR(trade->gross_profit, -10.0, 1e-9);
    EXPECT_DOUBLE_EQ(trade->exit_commission, 0.70);
    EXPECT_NEAR(trade->profit, -11.40, 1e-9);
    EXPECT_NEAR(account.balance(), 10000.0 - 0.70 - 0.70 - 10.0, 1e-9);
    EXPECT_EQ(account.equity(), account.balance());
    EXPECT_EQ(book.open_position_count(), 0u);

    // The stored record agrees with the event: reason, close event id and
    // no margin held by a closed trade.
    EXPECT_EQ(trade->close_reason, "stop_loss");
    EXPECT_TRUE(has(trade->applied_lifecycle_event_ids,
                    "position:" + trade->trade_id + ":close:stop_loss:2024-01-02T10:01:00+00:00"));
    EXPECT_EQ(trade->required_margin, 0.0);
    EXPECT_EQ(trade->released_margin, 110.0);
    ASSERT_TRUE(trade->margin_allocation);
    EXPECT_TRUE(trade->margin_allocation->remaining_quantity().is_zero());
    EXPECT_EQ(heard, (std::vector<std::string>{"OPENED", "CLOSED"}));
}

TEST_F(TradeEngineAdapterCloseTest, CandleExitTable) {
    // BUY and SELL with stop 50 points away and target 100 points away.
    const CandleExitCase cases[] = {
        {"BUY", 1.1010, 1.0950, 1.0950, "STOP_LOSS"},    // low equal to the stop
        {"BUY", 1.1100, 1.0990, 1.1100, "TAKE_PROFIT"},  // high equal to the target
        {"BUY", 1.1200, 1.0990, 1.1100, "TAKE_PROFIT"},  // a gap through the target fills at it
        {"BUY", 1.1099, 1.0951, std::nullopt, ""},
        {"SELL", 1.1050, 1.1000, 1.1050, "STOP_LOSS"},
        {"SELL", 1.1010, 1.0900, 1.0900, "TAKE_PROFIT"},
        {"SELL", 1.1100, 1.0800, 1.1050, "STOP_LOSS"},  // both touched: the stop wins
        {"SELL", 1.1049, 1.0901, std::nullopt, ""},
    };
    expect_candle_exits(cases, false);
}

// Candles are bid prices. Under a fixed spread of one pip a short, bought back
// at the ask, meets its levels one pip above the candle's range; a long,
// sold at the bid, meets them within it. Both fill at the level, with or
// without a prepared step context.
TEST_F(TradeEngineAdapterCloseTest, UnderASpreadAShortsCandleExitsTestTheAsksRange) {
    adapter.set_spread_engine(std::make_shared<SpreadEngine>(SpreadConfig{"Fixed", 1.0, "EURUSD"}));
    // Stops 50 points away and targets 100 points away from 1.1000 (a short
    // opens at the bid, the close; a long at the ask, a pip above it).
    const CandleExitCase cases[] = {
        {"SELL", 1.1049, 1.0950, 1.1050, "STOP_LOSS"},    // the ask's high reaches the stop
        {"SELL", 1.10489, 1.0950, std::nullopt, ""},       // the ask stays a point below it
        {"SELL", 1.1000, 1.0900, std::nullopt, ""},        // the bid touches the target, the ask does not
        {"SELL", 1.1000, 1.0899, 1.0900, "TAKE_PROFIT"},  // the ask's low reaches the target
        {"BUY", 1.1050, 1.0951, std::nullopt, ""},         // a long's exits stay on the bid's range
        {"BUY", 1.1050, 1.0950, 1.0950, "STOP_LOSS"},
        {"BUY", 1.1100, 1.0990, 1.1100, "TAKE_PROFIT"},
    };
    for (const bool with_context : {false, true}) {
        SCOPED_TRACE(with_context ? "in a step context" : "without a context");
        expect_candle_exits(cases, with_context);
    }
}

TEST_F(TradeEngineAdapterCloseTest, TickExitsFillAtTheMarketPrice) {
    current = trade_engine_adapter_close_tick(1.1000, 1.1001, "2024-01-02T10:00:00+00:00");
    const auto sell = open("SELL", 0.10, 1.105);
    const auto buy = open("BUY", 0.10, std::nullopt, 1.110);
    ASSERT_TRUE(sell && buy);

    // The sell's stop is judged and filled on the ask, gapping past the level.
    auto events = adapter.evaluate_exit_levels(trade_engine_adapter_close_tick(1.1058, 1.1060));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].trade, sell);
    EXPECT_EQ(events[0].close_reason, "STOP_LOSS");
    EXPECT_DOUBLE_EQ(*sell->close_price, 1.106);
    EXPECT_NEAR(sell->gross_profit, -60.0, 1e-9);
    EXPECT_NEAR(account.balance(), 10000.0 - 0.70 - 0.70 - 0.70 - 60.0, 1e-9);
    EXPECT_TRUE(buy->is_open());

    // The buy's target is judged on the bid and fills at the better price.
    events = adapter.evaluate_exit_levels(trade_engine_adapter_close_tick(1.1120, 1.1121, "2024-01-02T10:02:00+00:00"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].close_reason, "TAKE_PROFIT");
    EXPECT_DOUBLE_EQ(*buy->close_price, 1.112);
    EXPECT_NEAR(account.balance(), 10000.0 - 4 * 0.70 - 60.0 + 119.0, 1e-9);
    EXPECT_EQ(buy->close_reason, "take_profit");
}

TEST_F(TradeEngineAdapterCloseTest, TwoExitsInOneEvaluationShareOneSwapList) {
    // Monday to Tuesday: one plain rollover (Wednesday's counts three times).
    SwapConfig swaps;
    swaps.enabled = true;
    swaps.long_swap = -2.0;
    swaps.short_swap = -1.0;
    adapter.set_swap_engine(std::make_shared<SwapEngine>(swaps));
    current = MarketSnapshot::candle("2024-01-01T10:00:00+00:00", 1.1, 1.1, 1.1, 1.1);
    const auto first = open("BUY", 0.10, 1.099);
    const auto second = open("BUY", 0.20, 1.0995);
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(adapter.evaluate_exit_levels(candle(1.1, 1.0996, 1.1, "2024-01-01T12:00:00+00:00")).empty());

    const double before = account.balance();
    const auto events = adapter.evaluate_exit_levels(candle(1.1, 1.0980, 1.0990, "2024-01-02T08:00:00+00:00"));
    ASSERT_EQ(events.size(), 2u);
    ASSERT_EQ(events[0].swap_applications.size(), 2u);
    EXPECT_EQ(events[0].swap_applications[0].trade, first);
    EXPECT_EQ(events[0].swap_applications[1].trade, second);
    EXPECT_DOUBLE_EQ(events[0].swap_applications[0].swap_cost, 0.20);
    EXPECT_DOUBLE_EQ(events[0].swap_applications[1].swap_cost, 0.40);
    EXPECT_EQ(events[1].swap_applications.size(), 2u);
    EXPECT_EQ(events[1].swap_applications[0].trade, events[0].swap_applications[0].trade);
    EXPECT_EQ(adapter.swap_applications_count(), 2u);
    // Swaps, both exit commissions and both gross losses reach the balance.
    EXPECT_NEAR(account.balance(), before - 0.60 - 0.70 - 1.40 - 10.0 - 10.0, 1e-9);
    EXPECT_EQ(first->swap_rollovers.size(), 1u);
}

TEST_F(TradeEngineAdapterCloseTest, CloseTradeStoresItsReasonAndASecondCloseChangesNothing) {
    const auto trade = open("SELL", 0.10);
    const auto other = open("BUY", 0.10);
    const auto event = adapter.close_trade(trade, candle(1.1, 1.1, 1.0990), "STOP_OUT");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->event_type, LifecycleEventType::CLOSED);
    EXPECT_EQ(event->close_reason, "STOP_OUT");
    EXPECT_EQ(trade->close_reason, "stop_out");
    EXPECT_TRUE(has(trade->applied_lifecycle_event_ids,
                    "position:" + trade->trade_id + ":close:stop_out:2024-01-02T10:01:00+00:00"));
    EXPECT_NEAR(trade->gross_profit, 10.0, 1e-9);
    EXPECT_EQ(trade->required_margin, 0.0);
    EXPECT_EQ(margin->used_margin(book.open_positions_view()), 110.0);
    EXPECT_NEAR(account.balance(), 10000.0 - 3 * 0.70 + 10.0, 1e-9);
    EXPECT_EQ(account.equity(), account.balance());

    const double balance = account.balance();
    const std::size_t ids = trade->applied_lifecycle_event_ids.size();
    EXPECT_FALSE(adapter.close_trade(trade, candle(1.1, 1.1, 1.2)));
    EXPECT_EQ(account.balance(), balance);
    EXPECT_EQ(trade->applied_lifecycle_event_ids.size(), ids);
    EXPECT_NEAR(trade->gross_profit, 10.0, 1e-9);

    // Without a trade the book's open position closes, "MANUAL" by default.
    const auto manual = adapter.close_trade();
    ASSERT_TRUE(manual);
    EXPECT_EQ(manual->trade, other);
    EXPECT_EQ(manual->close_reason, "MANUAL");
    EXPECT_EQ(other->close_reason, "manual");
    EXPECT_FALSE(adapter.close_trade());
    current.reset();
    EXPECT_FALSE(adapter.close_trade(trade));
}

TEST_F(TradeEngineAdapterCloseTest, PartialClosesCompareExactQuantities) {
    // Each pair leaves exactly the 0.01 minimum, which double arithmetic
    // puts a hair below it.
    const std::pair<double, double> exact[] = {{0.03, 0.02}, {0.15, 0.14}, {0.21, 0.20}, {1.13, 1.12}};
    for (const auto& [lots, volume] : exact) {
        SCOPED_TRACE(std::to_string(lots) + " - " + std::to_string(volume));
        const auto trade = open("BUY", lots);
        const double balance = account.balance();
        const auto event = adapter.partial_close_trade(trade, volume, candle(1.1, 1.1, 1.1010));
        ASSERT_TRUE(event);
        ASSERT_EQ(event->event_type, LifecycleEventType::PARTIAL_CLOSED) << event->rejection_reason;
        EXPECT_EQ(event->close_reason, "PARTIAL_CLOSE");
        EXPECT_EQ(trade->current_volume, 0.01);
        EXPECT_EQ(trade->remaining_quantity_exact, "0.01");
        // The partial commission is booked under its own event id.
        const std::string partial_id = trade->trade_id + ":commission:partial:2024-01-02T10:01:00+00:00:" +
                                       core::shortest_repr(volume);
        ASSERT_TRUE(trade->cost_allocation);
        EXPECT_TRUE(trade->cost_allocation->has_applied(partial_id));
        const double gross = 0.0010 * volume * 100000.0;
        EXPECT_NEAR(account.balance(), balance + gross - 7.0 * volume, 1e-9);
        EXPECT_NEAR(event->realized_money, gross - 7.0 * lots * (volume / lots) - 7.0 * volume, 1e-9);
        EXPECT_EQ(account.equity(), account.balance());
        // The allocation follows the remaining 0.01.
        EXPECT_NEAR(trade->required_margin, 11.0, 1e-9);
        ASSERT_TRUE(adapter.close_trade(trade));
    }
}

TEST_F(TradeEngineAdapterCloseTest, PartialCloseRefusals) {
    const auto trade = open("BUY", 0.03);
    for (const double volume : {0.0, -0.01, 0.04, 0.025, 0.029}) {
        SCOPED_TRACE(volume);
        const auto event = adapter.partial_close_trade(trade, volume);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->event_type, LifecycleEventType::REJECTED);
        EXPECT_EQ(event->rejection_reason, "Invalid partial close volume.");
        EXPECT_EQ(event->trade, trade);
    }
    EXPECT_EQ(trade->current_volume, 0.03);

    // 0.005 is no valid quantity for the product: the lifecycle model says so.
    const auto odd = adapter.partial_close_trade(trade, 0.015, std::nullopt, 0.001);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->event_type, LifecycleEventType::REJECTED);
    EXPECT_NE(odd->rejection_reason, "Invalid partial close volume.");

    refuse_conversion();
    const auto unconverted = adapter.partial_close_trade(trade, 0.01);
    ASSERT_EQ(unconverted->event_type, LifecycleEventType::REJECTED);
    EXPECT_EQ(unconverted->rejection_reason.rfind("currency_conversion_required", 0), 0u);
    EXPECT_EQ(trade->current_volume, 0.03);
}

TEST_F(TradeEngineAdapterCloseTest, PartialCloseOfTheRemainderIsAManualClose) {
    const auto trade = open("SELL", 0.05);
    ASSERT_EQ(adapter.partial_close_trade(trade, 0.02)->event_type, LifecycleEventType::PARTIAL_CLOSED);
    const auto event = adapter.partial_close_trade(trade, 0.03, candle(1.1, 1.1, 1.0990));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->event_type, LifecycleEventType::CLOSED);
    EXPECT_EQ(event->close_reason, "MANUAL");
    EXPECT_FALSE(trade->is_open());
    ASSERT_EQ(trade->partial_close_events.size(), 2u);
    EXPECT_EQ(trade->partial_close_events.back().remaining_volume, 0.0);
    EXPECT_EQ(trade->required_margin, 0.0);
    EXPECT_NEAR(event->realized_money, 0.0010 * 0.03 * 100000.0 - 7.0 * 0.03 - 7.0 * 0.03, 1e-9);
    EXPECT_EQ(book.open_position_count(), 0u);
    EXPECT_NEAR(account.balance(), 10000.0 - 0.35 - 0.35 + 3.0, 1e-9);
}

TEST_F(TradeEngineAdapterCloseTest, ValuationBooksFloatingProfitOrRefusesWithoutARate) {
    adapter.add_listener(make_lifecycle_listener(
        [this](const TradeLifecycleEvent& event) { heard.push_back("full:" + std::string(event.type_text())); }));
    const auto empty = adapter.update_floating_pnl();
    EXPECT_EQ(empty.event_type, LifecycleEventType::FLOATING_PNL);
    EXPECT_EQ(empty.floating_pnl, 0.0);
    EXPECT_EQ(heard, std::vector<std::string>{"full:FLOATING_PNL"});  // not the lifecycle-only listener

    const auto buy = open("BUY", 0.10);
    const auto sell = open("SELL", 0.20);
    current = trade_engine_adapter_close_tick(1.1010, 1.1012);
    const auto valued = adapter.update_floating_pnl();
    ASSERT_EQ(valued.event_type, LifecycleEventType::FLOATING_PNL);
    EXPECT_NEAR(buy->profit, 10.0, 1e-9);
    EXPECT_NEAR(sell->profit, -24.0, 1e-9);
    EXPECT_NEAR(valued.floating_pnl, -14.0, 1e-9);
    EXPECT_NEAR(account.equity(), account.balance() - 14.0, 1e-9);

    const double equity = account.equity();
    refuse_conversion();
    const auto refused = adapter.update_floating_pnl();
    EXPECT_EQ(refused.event_type, LifecycleEventType::REJECTED);
    EXPECT_FALSE(refused.trade);
    EXPECT_TRUE(refused.snapshot);
    EXPECT_EQ(refused.rejection_reason.rfind("currency_conversion_required", 0), 0u);
    EXPECT_EQ(account.equity(), equity);

    // Exit evaluation without a rate closes nothing and says so once.
    buy->stop_loss = 1.2;
    const auto exits = adapter.evaluate_exit_levels();
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0].event_type, LifecycleEventType::REJECTED);
    EXPECT_TRUE(buy->is_open());
    EXPECT_EQ(book.open_position_count(), 2u);
}

TEST_F(TradeEngineAdapterCloseTest, PendingOrdersOpenThroughTheMarketPath) {
    MarketTradeOptions options;
    options.lot_size = 0.20;
    options.quantity = std::string("5");  // not part of a pending execution
    options.stop_loss = 1.09;
    options.uuid = "0123456789abcdef0123456789abcdef";
    options.visible_trade_id = "10042";
    const auto event = adapter.execute_pending_buy_order(options);
    ASSERT_TRUE(event && event->is(LifecycleEventType::OPENED)) << event->rejection_reason;
    EXPECT_EQ(event->trade->direction, "BUY");
    EXPECT_EQ(event->trade->lot_size, 0.20);
    EXPECT_EQ(event->trade->stop_loss, 1.09);
    EXPECT_EQ(event->trade->trade_id, options.uuid);
    EXPECT_EQ(event->trade->visible_trade_id, "10042");
}

}  // namespace
}  // namespace tav::trading
