// Position record: construction rules, exact twins, level metrics and R.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "core/Errors.hpp"
#include "trading/Trade.hpp"
#include "trading/TradeLevelMetrics.hpp"

namespace tav::trading {
namespace {

using namespace std::chrono;
using instruments::PositionQuantity;

const core::UtcTime TRADE_TEST_T0 = sys_days{2024y / 1 / 2} + 10h;

Trade minimal(std::string direction = "BUY", double entry = 1.1) {
    Trade t;
    t.direction = std::move(direction);
    t.entry_time = TRADE_TEST_T0;
    t.entry_price = entry;
    return t;
}

TEST(TradeConstruction, MinimalRecordHasDefaultVolumeEverywhere) {
    const Trade t = Trade::from_fields(minimal());
    EXPECT_EQ(t.trade_id.size(), 32U);
    EXPECT_EQ(t.trade_id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_DOUBLE_EQ(t.initial_volume, 0.01);
    EXPECT_DOUBLE_EQ(t.current_volume, 0.01);
    EXPECT_DOUBLE_EQ(t.lot_size, 0.01);
    EXPECT_EQ(t.quantity, PositionQuantity("0.01"));
    EXPECT_EQ(t.quantity_display_value, "0.01 lot");
    EXPECT_EQ(t.original_quantity_exact, "0.01");
    EXPECT_EQ(t.remaining_quantity_exact, "0.01");
    EXPECT_EQ(t.closed_quantity_exact, "0");
    EXPECT_EQ(t.position_state, "open");
    EXPECT_EQ(t.trading_policy_id, "FOREX_STANDARD_POLICY");
    EXPECT_DOUBLE_EQ(t.contract_multiplier, 100000.0);
    EXPECT_NE(t.serial, 0U);
    EXPECT_NE(Trade::from_fields(minimal()).trade_id, t.trade_id);
    EXPECT_NE(Trade::from_fields(minimal()).serial, t.serial);
}

TEST(TradeConstruction, ClosedRecordFromSavedFieldsKeepsZeroVolume) {
    Trade saved = minimal();
    saved.trade_id = "abc";
    saved.status = "CLOSED";
    saved.position_state = "";
    saved.lot_size = 0.5;
    saved.initial_volume = 0.5;
    saved.current_volume = 0.0;
    const Trade t = Trade::from_fields(saved);
    EXPECT_EQ(t.trade_id, "abc");
    EXPECT_DOUBLE_EQ(t.current_volume, 0.0);
    EXPECT_EQ(t.remaining_quantity_exact, "0");
    EXPECT_EQ(t.closed_quantity_exact, "0.5");
    EXPECT_EQ(t.position_state, "closed");
    EXPECT_TRUE(t.remaining_quantity().is_zero());
    EXPECT_EQ(t.closed_quantity(), PositionQuantity("0.5"));

    // Only an empty state is derived from the status.
    saved.position_state = "open";
    EXPECT_EQ(Trade::from_fields(saved).position_state, "open");
}

TEST(TradeConstruction, NormalisesFieldsOnce) {
    Trade f = minimal();
    f.lot_size = 0.10;
    f.stop_loss = 1.095;
    f.contract_multiplier = 0.0;
    f.applied_lifecycle_event_ids = {"a", "b", "a"};
    f.margin_currency = "usd";
    f.exposure_currency = "USD";
    f.trading_policy_id = "";
    const Trade t = Trade::from_fields(f);
    EXPECT_DOUBLE_EQ(t.contract_multiplier, 100000.0);
    EXPECT_EQ(t.initial_stop_loss, 1.095);
    EXPECT_NEAR(t.initial_risk_amount, 50.0, 1e-9);
    EXPECT_EQ(t.applied_lifecycle_event_ids, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(t.margin_currency, "USD");
    EXPECT_EQ(t.cost_currency, "USD");
    EXPECT_EQ(t.trading_policy_id, "FOREX_STANDARD_POLICY");
    EXPECT_EQ(t.quantity_display_value, "0.10 lot");
}

TEST(TradeConstruction, RemainingAboveOpeningIsRefused) {
    Trade f = minimal();
    f.initial_volume = 0.5;
    f.current_volume = 0.7;
    f.lot_size = 0.7;
    try {
        (void)Trade::from_fields(f);
        FAIL() << "expected a quantity error";
    } catch (const core::ValueError& e) {
        EXPECT_STREQ(e.what(), "Position quantity cannot be negative.");
    }
}

TEST(TradeQuantity, SynchronizeKeepsExactTextsAndRefusesWithoutChange) {
    Trade t = Trade::from_fields([] {
        Trade f = minimal();
        f.lot_size = 0.3;
        return f;
    }());
    t.synchronize_quantity(0.2);
    EXPECT_EQ(t.remaining_quantity_exact, "0.2");
    EXPECT_EQ(t.closed_quantity_exact, "0.1");
    EXPECT_EQ(t.quantity_display_value, "0.20 lot");

    const Trade before = t;
    EXPECT_THROW(t.synchronize_quantity(0.4), core::ValueError);
    EXPECT_EQ(t.remaining_quantity_exact, before.remaining_quantity_exact);
    EXPECT_EQ(t.quantity, before.quantity);
    EXPECT_THROW(t.synchronize_quantity(std::numeric_limits<double>::infinity()), core::ValueError);

    const auto model = t.position_model();
    EXPECT_EQ(model.entry_quantity(), PositionQuantity("0.3"));
    EXPECT_EQ(model.remaining_quantity(), PositionQuantity("0.2"));
    EXPECT_EQ(model.closed_quantity(), PositionQuantity("0.1"));
}

TEST(TradeQuantity, ContractAndValueModelAreRebuiltFromTheRecord) {
    Trade f = minimal();
    f.lot_size = 0.25;
    f.contract_specification_id = "SHARE_1X";
    f.contract_unit = "shares";
    f.contract_multiplier = 1.0;
    f.contract_precision = 0;
    f.exposure_currency = "USD";
    f.exposure_metadata = core::Json{{"quantity", "0.25"}};
    f.exposure_display_metadata = core::Json{{"display_format", "{quantity} shares"}};
    const Trade t = Trade::from_fields(f);

    const auto contract = t.contract_specification();
    EXPECT_EQ(contract.specification_id(), "SHARE_1X");
    EXPECT_EQ(contract.contract_unit(), instruments::ContractUnit::SHARES);
    EXPECT_EQ(contract.multiplier_text(), "1");
    EXPECT_EQ(contract.currency_metadata(), (core::Json{{"exposure_currency", "USD"}}));

    const auto model = t.position_value_model(core::Decimal("187.5"));
    EXPECT_EQ(model.quantity(), PositionQuantity("0.25"));
    EXPECT_EQ(model.currency(), "USD");
    EXPECT_EQ(model.exposure().exposure_precision, 0);
    EXPECT_EQ(model.exposure().display_format, "{quantity} shares");
    EXPECT_EQ(model.exposure().notional_metadata, (core::Json{{"quantity", "0.25"}}));

    // A unit text the library does not know cannot become a contract.
    Trade odd = t;
    odd.contract_unit = "bushels";
    EXPECT_THROW((void)odd.contract_specification(), core::ValueError);
}

TEST(TradeLevels, ResolveStopTakeProfit) {
    struct Case {
        const char* direction;
        std::optional<double> stop, target;
        StopTakeProfit expected;
    };
    const Case cases[] = {
        {"BUY", 1.2, 1.0, {1.0, 1.2}},
        {"buy", 1.0, 1.2, {1.0, 1.2}},
        {"SELL", 1.0, 1.2, {1.2, 1.0}},
        {"BUY", 1.2, 1.3, {1.2, 1.3}},  // both above the entry: unchanged
        {"BUY", std::nullopt, 1.0, {std::nullopt, 1.0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolve_stop_take_profit(c.direction, 1.1, c.stop, c.target), c.expected) << c.direction;
    }
}

TEST(TradeLevels, MetricsForRiskRewardAndLockedProfit) {
    Trade f = minimal();
    f.lot_size = 0.10;
    f.exposure_metadata = core::Json{{"account_conversion_rate", "2.0"}};
    const Trade t = Trade::from_fields(f);

    const auto m = calculate_trade_level_metrics(t, 1.095, 1.11);
    EXPECT_NEAR(m.signed_risk_amount, 100.0, 1e-9);  // 0.005 × 10000 × 2
    EXPECT_NEAR(m.reward_amount, 200.0, 1e-9);
    EXPECT_NEAR(*m.stop_pips, 50.0, 1e-9);
    EXPECT_NEAR(*m.rr, 2.0, 1e-9);
    EXPECT_DOUBLE_EQ(m.locked_profit, 0.0);

    const auto locked = calculate_trade_level_metrics(t, 1.102, std::nullopt, 0.0);
    EXPECT_LT(locked.signed_risk_amount, 0.0);
    EXPECT_DOUBLE_EQ(locked.locked_profit, -locked.signed_risk_amount);
    EXPECT_FALSE(locked.stop_pips);
    EXPECT_FALSE(locked.rr);

    Trade bad_rate = t;
    for (const core::Json& rate : {core::Json("x"), core::Json(-1.0), core::Json(0)}) {
        bad_rate.exposure_metadata = core::Json{{"account_conversion_rate", rate}};
        EXPECT_NEAR(calculate_trade_level_metrics(bad_rate, 1.095).signed_risk_amount, 50.0, 1e-9);
    }
}

TEST(TradeLevels, ClosedTradeR) {
    Trade f = minimal();
    f.lot_size = 0.10;
    Trade t = Trade::from_fields(f);
    t.profit = 25.0;
    EXPECT_FALSE(calculate_closed_trade_result_r(t));  // no risk, no stop
    t.stop_loss = 1.095;
    EXPECT_NEAR(*calculate_closed_trade_result_r(t), 0.5, 1e-9);
    t.initial_risk_amount = 100.0;
    EXPECT_NEAR(*calculate_closed_trade_result_r(t), 0.25, 1e-12);
}

// Every view shows an R multiple by one rule: its decimal value to two
// decimals, ties to the even digit, whether it comes as a double (the
// journal's) or as a decimal (the history's). A double's binary value never
// decides a tie: -1.035 is stored just above -1.035, yet reads -1.04R as the
// decimal -1.035 does, not -1.03R as "%.2f" gives.
TEST(TradeLevels, OneRuleForShowingAnRMultiple) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{-1.035, "-1.04R"}, {0.965, "0.96R"}, {0.678, "0.68R"}, {1.5, "1.50R"},  {2.675, "2.68R"},
                 {-0.004, "0.00R"},  {0.0, "0.00R"},   {12.345, "12.34R"}, {-2.0, "-2.00R"}};
    for (const auto& c : cases) {
        EXPECT_EQ(r_multiple_text(c.value), c.text) << c.value;
        EXPECT_EQ(r_multiple_text(core::Decimal::from_double(c.value)), c.text) << c.value;
    }
    EXPECT_EQ(r_multiple_digits(-1.035), "-1.04");
    EXPECT_EQ(r_multiple_text(std::numeric_limits<double>::quiet_NaN()), "");
    EXPECT_EQ(r_multiple_text(std::numeric_limits<double>::infinity()), "");
    EXPECT_EQ(r_multiple_text(core::Decimal("1E+40")), "10000000000000000000000000000000000000000R");
}

}  // namespace
}  // namespace tav::trading
