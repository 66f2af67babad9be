// The commission and swap engines on real positions of the book: per-side
// commission, idempotent booking, rollovers with the triple Wednesday, and
// the refusals that must leave the account and the position in step.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "support/ExceptionMessage.hpp"
#include "trading/CommissionEngine.hpp"
#include "trading/CostModelError.hpp"
#include "trading/PositionManager.hpp"
#include "trading/SwapEngine.hpp"
#include "trading/TradeCostAllocation.hpp"

namespace tav::trading {
namespace {

using namespace std::chrono;
using test_support::message_of;

const core::UtcTime MONDAY_15 = sys_days{2026y / 1 / 5} + 15h;
const core::UtcTime TUESDAY = sys_days{2026y / 1 / 6};
const core::UtcTime WEDNESDAY = sys_days{2026y / 1 / 7};
const core::UtcTime THURSDAY = sys_days{2026y / 1 / 8};

struct Desk : ::testing::Test {
    Desk() { account.set_account_currency("USD"); }

    std::shared_ptr<Trade> open(std::string direction, double lots, core::UtcTime at = MONDAY_15, double price = 1.1) {
        OpenPositionOptions o;
        o.lot_size = lots;
        o.cost_currency = "USD";
        return book.open_position(direction, at, price, o);
    }

    AccountManager account{10000.0};
    PositionManager book{account};
    CommissionEngine commission{{true, "Per Lot", 7.0}};
    SwapEngine swaps{{true, -2.5, 1.25}};
};

TEST_F(Desk, ScriptedRoundTripBooksEachCostOnceWithExactLedgerTexts) {
    const auto trade = open("BUY", 1.5);
    EXPECT_DOUBLE_EQ(commission.apply_entry(*trade, account), 10.5);
    EXPECT_DOUBLE_EQ(account.balance(), 9989.5);
    EXPECT_DOUBLE_EQ(commission.apply_entry(*trade, account), 10.5);
    EXPECT_DOUBLE_EQ(account.balance(), 9989.5);
    EXPECT_DOUBLE_EQ(trade->entry_commission, 10.5);

    const auto applied = swaps.apply_due_swaps(trade, THURSDAY, &account);
    ASSERT_EQ(applied.size(), 3U);
    EXPECT_EQ(applied[0].rollover_time, TUESDAY);
    EXPECT_DOUBLE_EQ(applied[0].swap_cost, 3.75);
    EXPECT_EQ(applied[1].rollover_time, WEDNESDAY);
    EXPECT_DOUBLE_EQ(applied[1].swap_cost, 11.25);
    EXPECT_DOUBLE_EQ(applied[2].swap_cost, 3.75);
    EXPECT_DOUBLE_EQ(applied[2].swap_rate, -2.5);
    EXPECT_EQ(applied[2].trade, trade);
    EXPECT_EQ(trade->swap_days, 5);
    EXPECT_DOUBLE_EQ(trade->accumulated_swap, 18.75);
    EXPECT_EQ(trade->swap_rollovers,
              (std::vector<std::string>{"2026-01-06 00:00", "2026-01-07 00:00", "2026-01-08 00:00"}));
    EXPECT_DOUBLE_EQ(account.balance(), 9970.75);
    EXPECT_TRUE(swaps.apply_due_swaps(trade, THURSDAY, &account).empty());
    EXPECT_DOUBLE_EQ(account.balance(), 9970.75);

    ASSERT_TRUE(book.close_position(THURSDAY + 1h, 1.1, trade, false));
    EXPECT_DOUBLE_EQ(commission.apply_exit(*trade, &account), 10.5);
    EXPECT_DOUBLE_EQ(account.balance(), 9960.25);
    EXPECT_EQ(trade->total_charges_exact, "21");
    EXPECT_EQ(trade->total_financing_exact, "18.75");
    EXPECT_EQ(trade->total_cost_exact, "39.75");
    EXPECT_DOUBLE_EQ(trade->total_costs, 39.75);
    EXPECT_EQ(trade->charge_profile_id, "LEGACY_FOREX_COMMISSION");
    EXPECT_EQ(trade->financing_profile_id, "LEGACY_FOREX_FINANCING");
    const auto& ids = trade->cost_allocation->applied_event_ids;
    EXPECT_TRUE(ids.contains(trade->trade_id + ":commission:open"));
    EXPECT_TRUE(ids.contains(trade->trade_id + ":commission:close"));
    EXPECT_TRUE(ids.contains(trade->trade_id + ":LEGACY_FOREX_FINANCING:2026-01-07T00:00:00+00:00"));
    EXPECT_EQ(ids.size(), 5U);
}

TEST_F(Desk, CommissionTypesPerSide) {
    struct Case {
        const char* type;
        double amount;
        double lots;
        double expected;
    };
    for (const Case c : {Case{"Per Lot", 7.0, 0.01, 0.07}, {"Per Lot", 7.0, 1.5, 10.5}, {"Fixed Per Trade", 5.0, 0.3, 5.0},
                         {" Per Trade ", 5.0, 0.3, 5.0}, {"per lot", 7.0, 1.0, 0.0}, {"Per Lot", -3.0, 1.0, 0.0},
                         {"Percentage", 0.1, 0.01, 0.9}}) {
        CommissionEngine engine({true, c.type, c.amount});
        const auto trade = open("SELL", c.lots, MONDAY_15, 0.9);
        EXPECT_DOUBLE_EQ(engine.apply_entry(*trade, account), c.expected) << c.type << " " << c.lots;
        EXPECT_DOUBLE_EQ(engine.calculate_for_volume(*trade, 0.9, c.lots), c.expected) << c.type;
        EXPECT_TRUE(trade->cost_allocation) << "the opening always creates the ledger";
    }
    // Only the notional of a percentage commission is converted into the account currency.
    auto trade = open("BUY", 0.01, MONDAY_15, 0.9);
    trade->exposure_currency = "CHF";
    EXPECT_DOUBLE_EQ(CommissionEngine({true, "Percentage", 0.1}).calculate_for_volume(*trade, 0.9, 0.01, 1.25), 1.13);
    EXPECT_DOUBLE_EQ(commission.calculate_for_volume(*trade, 0.9, 0.01, 1.25), 0.07);
    const auto breakdown = commission.breakdown_for_volume(*trade, 0.9, 0.01, ChargeTiming::ON_POSITION_OPEN, 1.25);
    EXPECT_EQ(breakdown.calculation_metadata["native_notional_currency"], "CHF");
    EXPECT_EQ(breakdown.calculation_metadata["account_conversion_rate"], "1.25");
}

TEST_F(Desk, ExitWithoutAccountAndPartialCloseBookings) {
    CommissionEngine fixed({true, "Per Trade", 5.0});
    const auto trade = open("BUY", 1.0);
    const double before = account.balance();
    trade->gross_profit = 40.0;
    trade->close_price = 1.2;
    EXPECT_DOUBLE_EQ(fixed.apply_exit(*trade), 5.0);
    EXPECT_DOUBLE_EQ(trade->exit_commission, 5.0);
    EXPECT_DOUBLE_EQ(trade->profit, 35.0);
    EXPECT_DOUBLE_EQ(account.balance(), before);
    EXPECT_DOUBLE_EQ(CommissionEngine::close_balance_delta(*trade), 35.0);

    const std::string id = CommissionEngine::partial_event_id(*trade, TUESDAY + 90min, 0.4);
    EXPECT_EQ(id, trade->trade_id + ":commission:partial:2026-01-06T01:30:00+00:00:0.4");
    EXPECT_DOUBLE_EQ(fixed.apply_partial(*trade, account, 1.15, 0.4, id), 5.0);
    EXPECT_DOUBLE_EQ(fixed.apply_partial(*trade, account, 1.15, 0.4, id), 5.0);
    EXPECT_DOUBLE_EQ(account.balance(), before - 5.0);
    EXPECT_DOUBLE_EQ(trade->entry_commission, 0.0);
}

TEST_F(Desk, ConfigurationRefusesWhatCouldNeverBeComputed) {
    // A percentage is refused at configuration, before any position depends on it.
    EXPECT_EQ(message_of<InvalidChargeRuleError>([&] { commission.configure({true, "Percentage", 150.0}); }),
              "Percentage commission cannot exceed 100%.");
    EXPECT_EQ(commission.config().commission_type, "Per Lot");
    EXPECT_THROW(CommissionEngine({true, "Percentage", 100.5}), InvalidChargeRuleError);
    EXPECT_NO_THROW(commission.configure({false, "Percentage", 150.0}));
    EXPECT_NO_THROW(commission.configure({true, "Percentage", 100.0}));
    EXPECT_THROW(commission.configure({true, "Per Lot", std::nan("")}), CostModelError);

    const auto trade = open("BUY", 1.0);
    const double balance = account.balance();
    EXPECT_EQ(message_of<core::ValueError>([&] { commission.apply_entry(*trade, account, 0.0); }),
              "Account-currency conversion rate must be finite and positive.");
    EXPECT_FALSE(trade->cost_allocation);
    EXPECT_DOUBLE_EQ(account.balance(), balance);
}

TEST_F(Desk, SwapCreditsEdgesOfTheRolloverAndRestoredKeys) {
    const auto sell = open("SELL", 1.0);
    const double balance = account.balance();
    const auto credits = swaps.apply_due_swaps(sell, TUESDAY + 12h, &account);
    ASSERT_EQ(credits.size(), 1U);
    EXPECT_DOUBLE_EQ(credits[0].swap_cost, -1.25);
    EXPECT_DOUBLE_EQ(account.balance(), balance + 1.25);
    EXPECT_DOUBLE_EQ(sell->long_swap_rate, -2.5);
    EXPECT_DOUBLE_EQ(sell->short_swap_rate, 1.25);

    // Opened exactly at a rollover: not charged for that instant, charged at the next.
    const auto midnight = open("BUY", 1.0, TUESDAY);
    EXPECT_TRUE(swaps.apply_due_swaps(midnight, TUESDAY, &account).empty());
    EXPECT_EQ(swaps.apply_due_swaps(midnight, WEDNESDAY, &account).size(), 1U);
    EXPECT_EQ(midnight->swap_days, 3);

    // A key restored with the position is never booked again.
    const auto restored = open("BUY", 1.0);
    restored->swap_rollovers = {"2026-01-06 00:00"};
    const auto rest = swaps.apply_due_swaps(restored, WEDNESDAY, &account);
    ASSERT_EQ(rest.size(), 1U);
    EXPECT_EQ(rest[0].rollover_time, WEDNESDAY);

    SwapEngine off;
    const double untouched = account.balance();
    EXPECT_TRUE(off.apply_due_swaps(restored, THURSDAY + days{30}, &account).empty());
    EXPECT_FALSE(off.is_rollover_due(THURSDAY));
    EXPECT_DOUBLE_EQ(account.balance(), untouched);
    EXPECT_DOUBLE_EQ(off.calculate(*restored), 0.0);
    EXPECT_DOUBLE_EQ(swaps.calculate(*restored), 2.5);
}

TEST_F(Desk, RolloverDueLooksBetweenTwoReplayTimes) {
    EXPECT_TRUE(swaps.is_rollover_due(WEDNESDAY, TUESDAY + 23h + 59min));
    EXPECT_FALSE(swaps.is_rollover_due(WEDNESDAY + 23h + 59min, WEDNESDAY));
    EXPECT_TRUE(swaps.is_rollover_due(WEDNESDAY + 1h));
    EXPECT_FALSE(swaps.is_rollover_due(WEDNESDAY, WEDNESDAY));
    EXPECT_FALSE(swaps.is_rollover_due(storage::TimeValue{}));
    EXPECT_TRUE(swaps.is_rollover_due("2026-01-07T00:00:00+00:00", "2026-01-06T23:59:00+00:00"));
    EXPECT_THROW((void)swaps.is_rollover_due("not a time"), core::ValueError);
}

TEST_F(Desk, ARefusedRolloverBookingLeavesThePositionAsTheAccountSeesIt) {
    const auto trade = open("BUY", 1.0);
    trade->cost_currency = "EUR";
    const double balance = account.balance();
    EXPECT_THROW(swaps.apply_due_swaps(trade, THURSDAY, &account), CurrencyConversionRequiredError);
    EXPECT_DOUBLE_EQ(account.balance(), balance);
    EXPECT_EQ(trade->swap_days, 0);
    EXPECT_DOUBLE_EQ(trade->accumulated_swap, 0.0);
    EXPECT_TRUE(trade->swap_rollovers.empty());
}

}  // namespace
}  // namespace tav::trading
