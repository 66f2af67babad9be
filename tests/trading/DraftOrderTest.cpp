// The order draft: type and direction, risk sizing, the first draft levels of
// an instrument and moving a draft level onto an open position.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/Errors.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/TradingProduct.hpp"
#include "support/ExceptionMessage.hpp"
#include "trading/AccountManager.hpp"
#include "trading/PositionManager.hpp"
#include "trading/orders/DraftOrder.hpp"
#include "trading/orders/draft_levels.hpp"

namespace tav::trading {
namespace {

using core::Decimal;
using test_support::message_of;

TEST(DraftOrderTest, TypeAndDirectionAreReconciled) {
    const DraftOrder sell(DraftOrderType::MARKET_BUY, "sell");
    EXPECT_EQ(sell.type, DraftOrderType::MARKET_SELL);
    EXPECT_EQ(sell.direction, "SELL");
    const DraftOrder limit("BUY_LIMIT", "SELL");
    EXPECT_EQ(limit.type, DraftOrderType::BUY_LIMIT);
    EXPECT_EQ(limit.direction, "BUY");
    EXPECT_EQ(limit.title(), "Draft Buy Limit");
    EXPECT_TRUE(limit.is_pending());

    DraftOrder draft(DraftOrderType::BUY_STOP);
    draft.set_direction("SELL");
    EXPECT_EQ(draft.type, DraftOrderType::MARKET_SELL);
    EXPECT_TRUE(draft.is_market());
    draft.set_type("SELL_STOP");
    EXPECT_EQ(draft.direction, "SELL");
    EXPECT_EQ(message_of<core::ValueError>([&] { draft.set_type("MARKET"); }),
              "'MARKET' is not a valid DraftOrderType");
    EXPECT_EQ(message_of<core::ValueError>([&] { draft.set_level("entry", 1.0); }), "Unknown draft level: entry");

    draft.set_level("sl", 1.2);
    draft.sizing_mode = "fixed";
    draft.reset();
    EXPECT_EQ(draft.type, DraftOrderType::MARKET_BUY);
    EXPECT_FALSE(draft.pending_sl.has_value());
    EXPECT_EQ(draft.sizing_mode, "risk");
    EXPECT_NEAR(draft.set_default_level("sl", 1.1), 1.098, 1e-12);
    EXPECT_NEAR(draft.default_level("tp", 1.1), 1.102, 1e-12);
}

TEST(DraftOrderTest, RiskSizingOfTheWorkedExample) {
    DraftOrder draft;
    draft.set_level("sl", 1.098);
    draft.set_level("tp", 1.104);
    draft.recalculate(1.1, 10000.0, 1.0);
    EXPECT_DOUBLE_EQ(draft.risk_target_amount, 100.0);
    EXPECT_NEAR(*draft.stop_pips, 20.0, 1e-9);
    EXPECT_NEAR(*draft.raw_calculated_lots, 0.5, 1e-9);
    EXPECT_EQ(*draft.calculated_lots, 0.5);
    EXPECT_NEAR(draft.risk_amount, 100.0, 1e-9);
    EXPECT_NEAR(draft.reward_amount(1.1), 200.0, 1e-9);
    EXPECT_NEAR(*draft.rr, 2.0, 1e-9);
    EXPECT_EQ(draft.execution_lots(), 0.5);
    EXPECT_TRUE(draft.calculation_error.empty());
}

TEST(DraftOrderTest, SizedQuantityIsRoundedDownAndCapped) {
    // risk per unit = stop distance 0.5 * multiplier 2 = 1 exactly, so the
    // raw quantity is the risk target itself.
    struct Case {
        double target;
        double minimum;
        std::optional<double> maximum;
        bool fractions;
        double expected;
    };
    const Case cases[] = {
        {0.004, 0.01, 100.0, true, 0.004},  // below the minimum: kept as it is
        {0.125, 0.01, 100.0, true, 0.12},   // down to the step: the risk stays within the budget
        {0.135, 0.01, 100.0, true, 0.13},   // also above a half step
        {0.3, 0.01, 100.0, true, 0.3},      // a whole number of steps stays (0.3 / 0.01 is 29.999...)
        {3.7, 1.0, 100.0, false, 3.0},      // whole numbers only
        {250.0, 0.01, 100.0, true, 100.0},  // capped
        {250.0, 0.01, std::nullopt, true, 250.0},
    };
    for (const auto& c : cases) {
        DraftOrder draft;
        draft.set_level("sl", 0.5);
        draft.recalculate(1.0, c.target * 100.0, 1.0, 0.0001, 2.0, c.minimum, c.maximum, 2, c.fractions);
        ASSERT_TRUE(draft.calculated_lots.has_value()) << c.target;
        EXPECT_NEAR(*draft.calculated_lots, c.expected, 1e-12) << c.target;
        EXPECT_FALSE(draft.rr.has_value()) << "no take profit";
    }
    EXPECT_EQ(round_half_even_double(2.675, 2), 2.67);
}

// 1 % of 10,176.70 is 101.767; a 20-pip stop risks 200 per lot, so the raw
// size is 0.508835 lots. Every draft type sizes down to 0.50 lots and risks
// 100.00, never the 102.00 of 0.51 lots; a quantity step of 0.05 sizes to 0.50
// too, and one of 0.1 to 0.5.
TEST(DraftOrderTest, RiskSizingNeverRisksMoreThanTheBudget) {
    const struct {
        DraftOrderType type;
        double entry;
        double stop;
    } drafts[] = {
        {DraftOrderType::MARKET_BUY, 1.1, 1.098},  {DraftOrderType::MARKET_SELL, 1.1, 1.102},
        {DraftOrderType::BUY_LIMIT, 1.09, 1.088},  {DraftOrderType::SELL_LIMIT, 1.11, 1.112},
        {DraftOrderType::BUY_STOP, 1.11, 1.108},   {DraftOrderType::SELL_STOP, 1.09, 1.092},
    };
    for (const auto& d : drafts) {
        for (const auto& [step, lots] : {std::pair<std::optional<double>, double>{std::nullopt, 0.50}, {0.05, 0.50},
                                         {0.1, 0.5}}) {
            SCOPED_TRACE(std::string(draft_order_label(d.type)) + " step " + (step ? std::to_string(*step) : "none"));
            DraftOrder draft(d.type);
            draft.set_level("sl", d.stop);
            draft.recalculate(d.entry, 10176.70, 1.0, 0.0001, 100000.0, 0.01, 100.0, 2, true, 1.0, step);
            EXPECT_NEAR(*draft.raw_calculated_lots, 0.508835, 1e-9);
            EXPECT_EQ(*draft.calculated_lots, lots);
            EXPECT_NEAR(draft.risk_amount, 100.0, 1e-6);
            EXPECT_LE(draft.risk_amount, draft.risk_target_amount);
        }
    }
}

TEST(DraftOrderTest, NothingIsSizedWithoutAUsableStopOrRate) {
    DraftOrder draft;
    draft.set_level("sl", 1.101);  // above a buy entry
    draft.set_level("tp", 1.104);
    draft.recalculate(1.1, 10000.0);
    EXPECT_FALSE(draft.calculated_lots || draft.stop_pips || draft.rr);
    EXPECT_EQ(draft.risk_amount, 0.0);

    for (const double rate : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        draft.set_level("sl", 1.098);
        draft.recalculate(1.1, 10000.0, std::nullopt, 0.0001, 100000.0, 0.01, 100.0, 2, true, rate);
        EXPECT_EQ(draft.calculation_error, "Account-currency conversion rate is unavailable.");
        EXPECT_FALSE(draft.calculated_lots.has_value());
    }

    DraftOrder unsized;
    unsized.fixed_lots = 0.3;
    unsized.recalculate(1.1, 10000.0);
    EXPECT_EQ(unsized.execution_lots(), 0.3) << "risk mode without a stop falls back to the fixed quantity";

    DraftOrder fixed;
    fixed.sizing_mode = "fixed";
    fixed.fixed_lots = 0.2;
    fixed.set_level("sl", 1.098);
    fixed.recalculate(1.1, 10000.0);
    EXPECT_FALSE(fixed.calculated_lots.has_value());
    EXPECT_NEAR(fixed.risk_amount, 40.0, 1e-9);
}

instruments::Instrument instrument(core::MarketId market, core::InstrumentType type, std::optional<double> tick,
                                   core::Json metadata = core::Json::object(), int precision = 5) {
    instruments::InstrumentFields fields;
    fields.symbol = "TEST";
    fields.market_id = market;
    fields.instrument_type = type;
    fields.tick_size = tick;
    fields.price_precision = precision;
    fields.contract_metadata = std::move(metadata);
    return instruments::Instrument(std::move(fields));
}

TEST(DraftLevelsTest, FirstLevelsFollowTheInstrumentGrid) {
    const auto eurusd = instrument(core::MarketId::FOREX, core::InstrumentType::CURRENCY_PAIR, std::nullopt,
                                   {{"pip_size", "0.0001"}});
    const auto pair = initialize_draft_levels(eurusd, "BUY", 1.1);
    EXPECT_EQ(pair.stop_loss, Decimal("1.098"));
    EXPECT_EQ(pair.take_profit, Decimal("1.102"));
    EXPECT_EQ(pair.distance_unit, Decimal("0.0001"));
    EXPECT_EQ(pair.distance_units, Decimal(20));
    EXPECT_EQ(pair.terminology, "Pip");
    const auto sell = initialize_draft_levels(eurusd, "sell", 1.1);
    EXPECT_EQ(sell.stop_loss, Decimal("1.102"));
    EXPECT_EQ(sell.take_profit, Decimal("1.098"));

    const auto gold = instrument(core::MarketId::FOREX, core::InstrumentType::COMMODITY, 0.01,
                                 {{"asset_class", "Metal"}}, 2);
    const auto metal = initialize_draft_levels(gold, "BUY", 2000);
    EXPECT_EQ(metal.distance, Decimal("1.00"));
    EXPECT_EQ(metal.stop_loss, Decimal(1999));
    EXPECT_EQ(metal.take_profit, Decimal(2001));

    const auto nse = instrument(core::MarketId::NSE, core::InstrumentType::EQUITY, 0.05, core::Json::object(), 2);
    const auto equity = initialize_draft_levels(nse, "BUY", 2500);
    EXPECT_EQ(equity.distance, Decimal(10));
    EXPECT_EQ(equity.stop_loss, Decimal(2490));
}

TEST(DraftLevelsTest, ConfiguredDistancesAndRefusals) {
    // The first non-empty key decides: an unreadable one means no configured units.
    const auto junk = instrument(core::MarketId::US_STOCKS, core::InstrumentType::EQUITY, 0.01,
                                 {{"default_draft_distance_units", "abc"}, {"default_stop_distance_units", 30}}, 2);
    EXPECT_EQ(initialize_draft_levels(junk, "BUY", 100).distance, Decimal("0.20"));
    const auto units = instrument(core::MarketId::US_STOCKS, core::InstrumentType::EQUITY, 0.01,
                                  {{"default_draft_distance_units", ""}, {"default_stop_distance_units", 30}}, 2);
    EXPECT_EQ(initialize_draft_levels(units, "BUY", 100).distance, Decimal("0.30"));

    const auto plain = instrument(core::MarketId::US_STOCKS, core::InstrumentType::EQUITY, 0.01,
                                  core::Json::object(), 2);
    const instruments::TradingProduct product("P", "Product", instruments::TradingProductCategory::CASH_EQUITY, "1.0",
                                              {}, {}, {}, {{"default_stop_distance", "1.5"}});
    EXPECT_EQ(initialize_draft_levels(plain, "BUY", 100, &product).distance, Decimal("1.50"));

    EXPECT_EQ(message_of<core::ValueError>([&] { (void)initialize_draft_levels(plain, "BUY", 0.1); }),
              "Draft levels require positive prices.");
    EXPECT_EQ(message_of<core::ValueError>([&] { (void)initialize_draft_levels(plain, "BUY", "x"); }),
              "Price must be numeric.");
}

TEST(DraftLevelsTest, ConvertMovesTheDraftLevelOntoTheOpenPosition) {
    AccountManager account;
    PositionManager book{account};
    const auto trade = book.open_position("BUY", "2024-01-02T10:00:00Z", 1.1);
    DraftOrder draft;
    draft.set_level("sl", 1.095);

    EXPECT_EQ(convert_pending_level_to_trade(draft, book, "tp", trade->trade_id), nullptr);
    EXPECT_EQ(convert_pending_level_to_trade(draft, book, "sl", "unknown"), nullptr);
    EXPECT_TRUE(draft.pending_sl.has_value()) << "kept when the book has no such position";

    EXPECT_EQ(convert_pending_level_to_trade(draft, book, "sl", trade->trade_id), trade);
    EXPECT_EQ(trade->stop_loss, 1.095);
    EXPECT_FALSE(draft.pending_sl.has_value());

    draft.set_level("tp", 1.2);
    EXPECT_EQ(message_of<core::ValueError>([&] { (void)convert_pending_level_to_trade(draft, book, "x", "t"); }),
              "Unknown pending level: x");
}

}  // namespace
}  // namespace tav::trading
