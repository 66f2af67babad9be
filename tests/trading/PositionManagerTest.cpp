// Account and position book: valuation, both final-close paths, refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>

#include "core/Log.hpp"
#include "instruments/contract_specifications.hpp"
#include "storage/replay_timezone.hpp"
#include "trading/PositionManager.hpp"

namespace tav::trading {
namespace {

using namespace std::chrono;
using instruments::PositionQuantity;

const core::UtcTime T0 = sys_days{2024y / 1 / 2} + 10h;

OpenPositionOptions lots(double volume) {
    OpenPositionOptions o;
    o.lot_size = volume;
    return o;
}

struct Book : ::testing::Test {
    AccountManager account;
    PositionManager book{account};
};

// Money is valued in doubles, unrounded (1.101 - 1.1 is not 0.001 in binary),
// so the scripted figures hold to far below a cent, not bit for bit.
TEST_F(Book, ScriptedOpenPartialAndFinalClose) {
    auto trade = book.open_position("buy", T0, 1.10000, lots(1.0));
    trade->entry_commission = 7.0;
    EXPECT_EQ(trade->direction, "BUY");
    EXPECT_NEAR(book.update_floating_pnl(1.10100), 100.0, 1e-9);
    EXPECT_NEAR(trade->profit, 100.0, 1e-9);
    EXPECT_NEAR(account.equity(), 10100.0, 1e-9);

    const auto partial = book.partial_close_position(trade, T0 + 1h, 1.10200, 0.40, {2.0, true, 0.01, 1.0});
    ASSERT_TRUE(partial);
    EXPECT_FALSE(partial->trade_closed);
    EXPECT_NEAR(partial->event.gross_profit, 80.0, 1e-9);
    EXPECT_NEAR(partial->event.allocated_entry_commission, 2.8, 1e-12);
    EXPECT_NEAR(partial->event.balance_delta, 78.0, 1e-9);
    EXPECT_NEAR(partial->event.realized_commission(), 4.8, 1e-12);
    EXPECT_NEAR(trade->entry_commission, 4.2, 1e-12);
    EXPECT_NEAR(account.balance(), 10078.0, 1e-9);
    EXPECT_EQ(trade->remaining_quantity_exact, "0.6");
    EXPECT_EQ(trade->closed_quantity_exact, "0.4");
    EXPECT_EQ(trade->position_state, "partially_closed");
    EXPECT_NEAR(trade->profit, 120.0, 1e-9);
    EXPECT_NEAR(account.equity(), 10198.0, 1e-9);

    const auto final_close = book.partial_close_position(trade, T0 + 2h, 1.10300, 0.60, {3.0, true, 0.01, 1.0});
    ASSERT_TRUE(final_close);
    EXPECT_TRUE(final_close->trade_closed);
    EXPECT_NEAR(final_close->event.gross_profit, 180.0, 1e-9);
    EXPECT_EQ(final_close->event.remaining_volume, 0.0);
    EXPECT_NEAR(trade->gross_profit, 260.0, 1e-9);
    EXPECT_NEAR(trade->total_commission, 12.0, 1e-12);
    EXPECT_NEAR(trade->profit, 248.0, 1e-9);
    EXPECT_NEAR(trade->net_profit, 248.0, 1e-9);
    EXPECT_NEAR(account.balance(), 10255.0, 1e-9);
    EXPECT_NEAR(account.equity(), 10255.0, 1e-9);
    EXPECT_EQ(trade->lot_size, 1.0);
    EXPECT_EQ(trade->current_volume, 0.0);
    EXPECT_EQ(trade->status, "CLOSED");
    EXPECT_EQ(trade->position_state, "closed");
    EXPECT_EQ(trade->close_reason, "manual");
    EXPECT_EQ(trade->remaining_quantity_exact, "0");
    EXPECT_EQ(trade->closed_quantity_exact, "1");
    EXPECT_EQ(trade->partial_close_events.size(), 2U);
    EXPECT_EQ(book.open_position_count(), 0U);
    EXPECT_EQ(book.get_trades().size(), 1U);
}

TEST_F(Book, FloatingProfitBySideAndRevaluationOnOpen) {
    auto buy = book.open_position("BUY", T0, 1.1, lots(0.10));
    EXPECT_NEAR(book.update_floating_pnl(1.101), 10.0, 1e-9);
    auto sell = book.open_position("SELL", T0, 1.101, lots(0.10));
    // Opening revalues every position at the new entry price.
    EXPECT_NEAR(buy->profit, 10.0, 1e-9);
    EXPECT_DOUBLE_EQ(sell->profit, 0.0);
    EXPECT_NEAR(book.update_floating_pnl(1.1, 2.0), 20.0, 1e-9);
    EXPECT_NEAR(sell->profit, 20.0, 1e-9);
    EXPECT_NEAR(buy->profit, 0.0, 1e-9);
    EXPECT_EQ(book.get_open_position(), sell);
}

// The record takes its contract fields from the given specification and its
// exposure from the value model; a share's multiplier of one values each point
// at one unit of money per share.
TEST_F(Book, OpeningCarriesTheContractAndTheValueModelsExposure) {
    auto o = lots(5);
    o.quantity = PositionQuantity(core::Decimal(5));
    o.contract_specification = instruments::share_contract_specification("AAPL", "USD");
    instruments::PositionExposure exposure;
    exposure.exposure_currency = "EUR";
    exposure.notional_metadata = {{"quantity", "5"}};
    o.position_value_model = instruments::PositionValueModel(*o.quantity, *o.contract_specification,
                                                             core::Decimal(100), "USD", exposure);
    auto share = book.open_position("BUY", T0, 100.0, o);
    EXPECT_EQ(share->contract_specification_id, "SHARE_1X");
    EXPECT_EQ(share->contract_unit, "shares");
    EXPECT_DOUBLE_EQ(share->contract_multiplier, 1.0);
    EXPECT_EQ(share->contract_precision, 0);
    EXPECT_EQ(share->exposure_currency, "EUR");
    EXPECT_EQ(share->exposure_metadata, (core::Json{{"quantity", "5"}}));
    EXPECT_NEAR(book.update_floating_pnl(102.0), 10.0, 1e-9);

    // Without either, the standard forex lot.
    auto fx = book.open_position("BUY", T0, 1.1, lots(0.1));
    EXPECT_EQ(fx->contract_specification_id, "FOREX_STANDARD_LOT");
    EXPECT_EQ(fx->contract_unit, "base_units");
    EXPECT_DOUBLE_EQ(fx->contract_multiplier, 100000.0);
}

TEST_F(Book, ClosePositionLeavesVolumeAndMarginAndBooksNet) {
    auto first = book.open_position("BUY", T0, 1.1, lots(0.5));
    auto other = book.open_position("BUY", T0, 1.1, lots(0.2));
    first->entry_commission = 2.0;
    first->required_margin = 550.0;
    book.update_floating_pnl(1.102);

    auto closed = book.close_position(T0 + 1h, 1.102, first);
    ASSERT_EQ(closed, first);
    EXPECT_NEAR(first->gross_profit, 100.0, 1e-9);
    EXPECT_NEAR(first->profit, 98.0, 1e-9);
    EXPECT_EQ(first->current_volume, 0.5);
    EXPECT_EQ(first->lot_size, 0.5);
    EXPECT_EQ(first->required_margin, 550.0);
    EXPECT_EQ(first->remaining_quantity_exact, "0");
    EXPECT_TRUE(first->partial_close_events.empty());
    EXPECT_NEAR(account.balance(), 10098.0, 1e-9);
    // Closing zeroes the floating figures although another position is open.
    EXPECT_EQ(account.floating_pnl(), 0.0);
    EXPECT_EQ(account.equity(), account.balance());

    // A trade that is no longer open is refused even when named.
    EXPECT_EQ(book.close_position(T0 + 2h, 1.2, first), nullptr);
    EXPECT_EQ(book.close_position(T0 + 2h, 1.1), other);
    const double balance = account.balance();
    EXPECT_EQ(book.close_position(T0 + 3h, 1.2), nullptr);
    EXPECT_EQ(account.balance(), balance);
    EXPECT_EQ(book.get_trades().size(), 2U);
}

TEST_F(Book, PartialCloseRefusals) {
    auto trade = book.open_position("BUY", T0, 1.1, lots(0.3));
    core::LogCapture log;
    struct Case {
        instruments::QuantityInput volume;
        const char* reason;
    };
    const Case cases[] = {
        {"abc", "volume is structurally invalid."},
        {-0.1, "volume is structurally invalid."},
        {0.0, "volume is not positive."},
        {0.31, "volume exceeds trade volume."},
        {0.295, "remaining volume is below minimum lot size."},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(book.partial_close_position(trade, T0, 1.2, c.volume)) << c.reason;
        EXPECT_EQ(log.count_containing(std::string("Partial close rejected because ") + c.reason), 1U) << c.reason;
        log.clear();
    }
    EXPECT_EQ(trade->remaining_quantity_exact, "0.3");
    EXPECT_NEAR(account.balance(), 10000.0, 1e-9);

    const auto ok = book.partial_close_position(trade, T0, 1.1, 0.1);
    ASSERT_TRUE(ok);
    EXPECT_EQ(trade->remaining_quantity_exact, "0.2");
    EXPECT_EQ(trade->quantity, PositionQuantity("0.2"));

    AccountManager other_account;
    PositionManager other_book(other_account);
    auto foreign = other_book.open_position("BUY", T0, 1.1, lots(0.3));
    EXPECT_FALSE(book.partial_close_position(foreign, T0, 1.1, 0.1));
    EXPECT_FALSE(book.partial_close_position(nullptr, T0, 1.1, 0.1));
    EXPECT_THROW((void)book.partial_close_position(trade, "not a time", 1.1, 0.1),
                 storage::CanonicalTimestampError);
}

TEST_F(Book, PartialCloseScalesMarginAndBooksOffWhenAsked) {
    auto trade = book.open_position("SELL", T0, 1.1, lots(1.0));
    trade->required_margin = 1000.0;
    trade->accumulated_swap = -5.0;
    PartialCloseOptions off;
    off.apply_to_account = false;
    const auto r = book.partial_close_position(trade, T0, 1.099, 0.25, off);
    ASSERT_TRUE(r);
    EXPECT_NEAR(trade->required_margin, 750.0, 1e-9);
    EXPECT_NEAR(r->event.allocated_swap, -1.25, 1e-12);
    EXPECT_NEAR(trade->realized_profit, 25.0 + 1.25, 1e-9);
    EXPECT_NEAR(account.balance(), 10000.0, 1e-9);
}

TEST_F(Book, LevelEditsAndExitChecks) {
    auto a = book.open_position("BUY", T0, 1.1, lots(0.1));
    auto b = book.open_position("SELL", T0, 1.1, lots(0.1));
    EXPECT_EQ(book.update_stop_loss(1.09), b);  // no identity: the last opened
    EXPECT_EQ(book.update_stop_loss(1.095, a->trade_id), a);
    EXPECT_EQ(book.update_take_profit(1.12, a->trade_id), a);
    EXPECT_EQ(book.update_stop_loss(1.0, "nope"), nullptr);
    EXPECT_EQ(b->stop_loss, 1.09);
    EXPECT_EQ(book.update_stop_loss(std::nullopt, b->trade_id), b);
    EXPECT_FALSE(b->stop_loss);
    b->stop_loss = 1.105;
    b->take_profit = 1.09;

    EXPECT_EQ(PositionManager::exit_price_for_trade(*a, 1.13, 1.09), 1.095);  // stop wins
    EXPECT_EQ(PositionManager::exit_price_for_trade(*a, 1.13, 1.1), 1.12);
    EXPECT_EQ(PositionManager::exit_price_for_trade(*b, 1.104, 1.09), 1.09);
    EXPECT_FALSE(PositionManager::exit_price_for_trade(*b, 1.104, 1.091));

    const auto closed = book.check_exit_levels(T0 + 1h, 1.106, 1.099);
    ASSERT_EQ(closed.size(), 1U);
    EXPECT_EQ(closed[0], b);
    EXPECT_EQ(b->close_price, 1.105);
    EXPECT_NEAR(account.balance(), 10000.0 - 50.0, 1e-9);
}

// Whoever copies the figures of open records (the replay context) trusts the
// copy while the revision stays: every change the book makes to the open list
// or to an open record's levels, volume or status gives a new one; a refusal,
// a valuation and a lookup leave it. No two books share one.
TEST_F(Book, EveryChangeOfTheOpenBookTakesANewRevision) {
    AccountManager other_account;
    const PositionManager other{other_account};
    EXPECT_NE(other.revision(), book.revision());

    std::shared_ptr<Trade> trade;
    std::shared_ptr<Trade> second;
    struct Step {
        const char* what;
        std::function<void()> run;
        bool changes;
    };
    const Step steps[] = {
        {"open", [&] { trade = book.open_position("BUY", T0, 1.1, lots(0.5)); }, true},
        {"open another", [&] { second = book.open_position("SELL", T0, 1.1, lots(0.1)); }, true},
        {"stop loss", [&] { ASSERT_TRUE(book.update_stop_loss(1.09, trade->trade_id)); }, true},
        {"take profit", [&] { ASSERT_TRUE(book.update_take_profit(1.12, trade->trade_id)); }, true},
        {"clear a level", [&] { ASSERT_TRUE(book.update_take_profit(std::nullopt, trade->trade_id)); }, true},
        {"level of no trade", [&] { ASSERT_FALSE(book.update_stop_loss(1.0, "nope")); }, false},
        {"valuation", [&] { (void)book.update_floating_pnl(1.2); }, false},
        {"lookups", [&] { (void)book.get_open_positions(), (void)book.find_open_trade(trade->trade_id); }, false},
        {"refused partial close", [&] { ASSERT_FALSE(book.partial_close_position(trade, T0, 1.1, 0.495)); }, false},
        {"partial close", [&] { ASSERT_TRUE(book.partial_close_position(trade, T0, 1.1, 0.2)); }, true},
        {"partial close of the rest", [&] { ASSERT_TRUE(book.partial_close_position(trade, T0, 1.1, 0.3)); }, true},
        {"close of a closed trade", [&] { ASSERT_FALSE(book.close_position(T0, 1.1, trade)); }, false},
        {"stop loss of the other", [&] { ASSERT_TRUE(book.update_stop_loss(1.2, second->trade_id)); }, true},
        {"exit check closing", [&] { ASSERT_EQ(book.check_exit_levels(T0, 1.3, 1.0).size(), 1u); }, true},
        {"exit check closing nothing", [&] { ASSERT_TRUE(book.check_exit_levels(T0, 1.3, 1.0).empty()); }, false},
        {"reopen", [&] { trade = book.open_position("BUY", T0, 1.1, lots(0.1)); }, true},
        {"close", [&] { ASSERT_TRUE(book.close_position(T0, 1.1, trade)); }, true},
        {"restore", [&] { book.restore_trades({}, {trade}); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::uint64_t before = book.revision();
        step.run();
        if (step.changes) {
            EXPECT_NE(book.revision(), before);
            EXPECT_NE(book.revision(), other.revision());
        } else {
            EXPECT_EQ(book.revision(), before);
        }
    }
}

TEST_F(Book, RestoreReplacesListsInOrder) {
    auto open_trade = std::make_shared<Trade>(Trade::from_fields([] {
        Trade f;
        f.direction = "BUY";
        f.entry_time = T0;
        f.entry_price = 1.1;
        return f;
    }()));
    auto closed_trade = std::make_shared<Trade>(*open_trade);
    closed_trade->status = "CLOSED";
    closed_trade->serial = 0;
    *closed_trade = Trade::from_fields(*closed_trade);
    book.restore_trades({closed_trade}, {open_trade, nullptr});
    EXPECT_EQ(book.get_trades(), (std::vector<std::shared_ptr<Trade>>{closed_trade, open_trade}));
    EXPECT_EQ(book.get_open_positions(), (std::vector<std::shared_ptr<Trade>>{open_trade}));
    EXPECT_EQ(book.find_open_trade(open_trade->trade_id), open_trade);
    EXPECT_EQ(book.find_open_trade(""), nullptr);

    account.restore(5000.0, 5100.0, 5150.0, 100.0);
    EXPECT_EQ(account.floating_pnl(), 50.0);
    account.set_account_currency("eur");
    EXPECT_EQ(account.account_currency(), "EUR");
    account.set_account_currency("");
    EXPECT_EQ(account.account_currency(), "USD");
    account.apply_trade_cost(10.0);
    EXPECT_EQ(account.balance(), 5090.0);
    EXPECT_EQ(account.equity(), 5140.0);
    EXPECT_EQ(account.closed_pnl(), 90.0);
}

}  // namespace
}  // namespace tav::trading
