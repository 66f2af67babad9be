// The leverage and margin engines: leverage parsing, flat and used margin,
// evaluation of openings, allocation, release, restore and migration.
#include <gtest/gtest.h>

#include <functional>
#include <span>

#include <chrono>
#include <cmath>
#include <limits>

#include "support/ExceptionMessage.hpp"
#include "trading/MarginTestSupport.hpp"
#include "trading/PositionManager.hpp"
#include "trading/margin_model.hpp"

namespace tav::trading {
namespace {

using namespace std::chrono;
using core::Decimal;
using core::Json;
using test_support::message_of;
using namespace margin_test;

const core::UtcTime T0 = sys_days{2024y / 1 / 2} + 10h;

TEST(LeverageEngineParsing, AcceptedAndRefusedForms) {
    LeverageEngine engine;
    EXPECT_EQ(engine.current_leverage(), 100);
    for (const auto& [value, expected] : std::vector<std::pair<Json, int>>{
             {Json("1:500"), 500}, {Json(" 200 "), 200}, {Json(50.0), 50}, {Json(" 1:30"), 30}, {Json(1000), 1000}}) {
        EXPECT_TRUE(engine.set_leverage(value)) << value.dump();
        EXPECT_EQ(engine.current_leverage(), expected);
    }
    for (const auto& refused : {Json("1:25"), Json(25), Json(2.5), Json("100.0"), Json(true), Json("2:100"),
                                Json("abc"), Json(nullptr), Json::array({100})}) {
        EXPECT_FALSE(engine.set_leverage(refused)) << refused.dump();
        EXPECT_FALSE(engine.validate_leverage(refused)) << refused.dump();
        EXPECT_EQ(engine.current_leverage(), 1000);
    }
    EXPECT_EQ(LeverageEngine(3).current_leverage(), 100);
    EXPECT_EQ(LeverageEngine("1:20").current_leverage(), 20);
}

TEST(LeverageEngineParsing, FlatMargins) {
    LeverageEngine leverage;
    EXPECT_DOUBLE_EQ(leverage.calculate_required_margin("EURUSD", 1.0, 1.1), 1100.0);
    EXPECT_DOUBLE_EQ(leverage.calculate_required_margin("EURUSD", 1.0, 1.1, 200), 550.0);
    EXPECT_EQ(leverage.calculate_required_margin("EURUSD", 1.0, 1.1, 25), 0.0);
    EXPECT_EQ(leverage.required_margin(MarginRequest{"EURUSD", 0.0, 1.1, 100000.0, nullptr}), 0.0);
    EXPECT_EQ(leverage.required_margin(MarginRequest{"EURUSD", 1.0, std::nan(""), 100000.0, nullptr}), 0.0);

    MarginEngine engine(leverage);
    EXPECT_EQ(engine.required_margin("EURUSD", 1.00, 1.1), 1100.0);
    EXPECT_EQ(engine.required_margin("EURUSD", 0.0, 1.1), 0.0);
    EXPECT_EQ(engine.required_margin("EURUSD", 1.0, 0.0), 0.0);
    EXPECT_EQ(engine.required_margin("EURUSD", 1.0, std::numeric_limits<double>::infinity()), 0.0);
    leverage.set_leverage(30);
    EXPECT_EQ(engine.required_margin("EURUSD", 0.01, 1.2), 40.0);
}

struct Engines : ::testing::Test {
    LeverageEngine leverage;
    MarginEngine engine{leverage};
    AccountManager account;
    PositionManager book{account};
    instruments::Instrument eurusd = instruments::legacy_forex_instrument("EURUSD");

    std::shared_ptr<Trade> open(double lots, double price, const char* direction = "BUY") {
        OpenPositionOptions options;
        options.lot_size = lots;
        return book.open_position(direction, T0, price, options);
    }

    MarginRequirement forex_requirement(const char* lots, double price) {
        const auto op = traded(eurusd, "FOREX_STANDARD", lots, price);
        auto evaluation = engine.evaluate_trade_operation(op->operation(), account, book.get_open_positions());
        return *evaluation.requirement;
    }
};

TEST_F(Engines, UsedMarginLevelAndSnapshot) {
    const auto allocated = open(1.0, 1.1);
    engine.allocate(*allocated, forex_requirement("1.00", 1.1));
    const auto stored = open(0.5, 1.1);
    stored->required_margin = 550.0;
    const auto flat = open(0.01, 1.2);
    EXPECT_EQ(engine.used_margin(book.get_open_positions()), 1662.0);

    account.restore(10000.0, 10000.0, 10000.0, 0.0);
    const auto positions = book.get_open_positions();
    const MarginSnapshot snapshot = engine.account_snapshot(account, positions, "EURUSD", -5.0);
    EXPECT_EQ(snapshot.required_margin, 0.0);
    EXPECT_EQ(snapshot.used_margin, 1662.0);
    EXPECT_EQ(snapshot.free_margin, 8338.0);
    EXPECT_DOUBLE_EQ(snapshot.margin_level, 10000.0 / 1662.0 * 100.0);
    EXPECT_EQ(engine.free_margin(account, positions), 8338.0);

    EXPECT_TRUE(std::isinf(MarginEngine::margin_level(1000.0, 0.0)));
    EXPECT_EQ(MarginEngine::margin_level(500.0, 1000.0), 50.0);
    EXPECT_TRUE(std::isinf(engine.account_snapshot(account, {}).margin_level));

    const auto [fits, with_required] = engine.can_open_trade(account, positions, "EURUSD", 1.0, 1.1);
    EXPECT_TRUE(fits);
    EXPECT_EQ(with_required.required_margin, 1100.0);
    EXPECT_FALSE(engine.can_open_trade(account, positions, "EURUSD", 10.0, 1.1).first);
}

TEST_F(Engines, EvaluatesOpeningsByProduct) {
    const auto forex = traded(eurusd, "FOREX_STANDARD", "0.01", 0.9);
    const MarginEvaluation accepted = engine.evaluate_trade_operation(forex->operation(), account, {});
    ASSERT_TRUE(accepted.requirement);
    EXPECT_EQ(accepted.requirement->initial_margin().to_string(), "9.00");
    EXPECT_EQ(accepted.profile_resolution.source, "account_leverage");
    EXPECT_TRUE(accepted.decision.accepted);
    EXPECT_EQ(accepted.account_state.free_margin, Decimal(10000));
    EXPECT_EQ(accepted.account_state.margin_currency, "USD");

    // The current leverage applies to later openings.
    leverage.set_leverage(30);
    const auto at_30 = traded(eurusd, "FOREX_STANDARD", "0.01", 1.2);
    EXPECT_EQ(engine.evaluate_trade_operation(at_30->operation(), account, {}).requirement->initial_margin(),
              Decimal(40));

    const auto big = traded(eurusd, "FOREX_STANDARD", "100", 1.2);
    const auto refused = engine.evaluate_trade_operation(big->operation(), account, {});
    EXPECT_EQ(refused.decision.rejection_code, MarginRejectionCode::INSUFFICIENT_FREE_MARGIN);
    EXPECT_EQ(refused.decision.shortfall->to_string(), "390000.00");

    account.set_account_currency("inr");
    const auto reliance = nse_equity();
    const auto mis = traded(reliance, "NSE_MIS", 10, 250.5);
    const auto intraday = engine.evaluate_trade_operation(mis->operation(), account, {});
    EXPECT_EQ(intraday.requirement->initial_margin().to_string(), "501.00");
    EXPECT_EQ(intraday.requirement->margin_currency(), "INR");
    EXPECT_TRUE(intraday.decision.accepted);

    const auto mtf = traded(reliance, "NSE_MTF", 10, 250.5);
    const auto external = engine.evaluate_trade_operation(mtf->operation(), account, {});
    EXPECT_FALSE(external.requirement);
    EXPECT_FALSE(external.decision.accepted);
    EXPECT_EQ(external.decision.rejection_code, MarginRejectionCode::EXTERNAL_MARGIN_REQUIRED);
    EXPECT_FALSE(external.decision.required_margin);
    EXPECT_FALSE(external.decision.shortfall);
    EXPECT_EQ(external.decision.message_metadata["policy_status"], "external_required");
    EXPECT_EQ(external.decision.message_metadata["technical_code"], "external_margin_not_enabled");
    EXPECT_EQ(external.decision.message_metadata["policy_source"], "product_default");

    // Enabled, the external profile has no calculator: still a rejection, never an error.
    const auto enabled =
        engine.evaluate_trade_operation(mtf->operation(), account, {}, Json{{"external_margin_enabled", true}});
    EXPECT_EQ(enabled.decision.rejection_code, MarginRejectionCode::EXTERNAL_MARGIN_REQUIRED);
    EXPECT_EQ(enabled.decision.message_metadata["margin_model_type"], "external_ruleset");

    // A configured profile the registry lacks, and a bad rate, are errors.
    EXPECT_THROW((void)engine.evaluate_trade_operation(forex->operation(), account, {},
                                                       Json{{"margin_profile_id", "GONE"}}),
                 UnknownMarginProfileError);
    EXPECT_EQ(message_of<MarginError>([&] {
                  (void)engine.evaluate_trade_operation(mis->operation(), account, {}, nullptr, -1);
              }),
              "Account-currency conversion rate must be positive.");
}

TEST_F(Engines, AllocationFollowsPartialAndFullCloses) {
    const auto trade = open(1.0, 1.1);
    const MarginRequirement requirement = forex_requirement("1.00", 1.1);
    const TradeMarginAllocation first = engine.allocate(*trade, requirement);
    EXPECT_EQ(first.active_initial_margin().to_string(), "1100.00");
    EXPECT_EQ(trade->required_margin, 1100.0);
    EXPECT_EQ(trade->margin_profile_id, "FOREX_STANDARD_MARGIN");
    EXPECT_EQ(trade->margin_model_type, "leverage_based");
    EXPECT_EQ(trade->margin_leverage, 100.0);
    EXPECT_EQ(trade->margin_currency, "USD");
    EXPECT_EQ(trade->margin_calculation_metadata->at("policy_source"), "account_configuration");
    ASSERT_TRUE(trade->margin_allocation);

    // A second allocation leaves the first in place, even at another leverage.
    leverage.set_leverage(500);
    EXPECT_EQ(engine.allocate(*trade, forex_requirement("1.00", 1.1)), first);
    EXPECT_EQ(trade->required_margin, 1100.0);

    ASSERT_TRUE(book.partial_close_position(trade, T0 + 1h, 1.1, 0.67));
    const auto partial = engine.release(*trade);
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->active_initial_margin().to_string(), "363.00");
    EXPECT_EQ(trade->required_margin, 363.0);
    EXPECT_EQ(trade->released_margin, 737.0);
    EXPECT_EQ(trade->maintenance_margin, 363.0);
    EXPECT_EQ(engine.used_margin(book.get_open_positions()), 363.0);

    ASSERT_TRUE(book.close_position(T0 + 2h, 1.1, trade));
    const auto closed = engine.release(*trade);
    EXPECT_EQ(closed->active_initial_margin().to_string(), "0.00");
    EXPECT_EQ(trade->released_margin, 1100.0);
    EXPECT_EQ(trade->required_margin, 0.0);

    Trade bare = Trade::from_fields(Trade{});
    EXPECT_FALSE(engine.release(bare));
}

// The stop-out watch reads the used margin kept for a book revision; every
// change the sum reads must make it sum again, each one a change the kept
// figure would miss.
TEST_F(Engines, KeptUsedMarginIsSummedAgainAfterEveryChangeItReads) {
    const auto allocated = open(1.0, 1.1);
    engine.allocate(*allocated, forex_requirement("1.00", 1.1));
    const auto flat = open(0.01, 1.2);
    const auto kept = [&] { return engine.used_margin_at(book.open_positions_view(), book.revision()); };
    const auto fresh = [&] { return engine.used_margin(book.open_positions_view()); };
    double before = kept();
    EXPECT_EQ(before, 1112.0);
    EXPECT_EQ(kept(), before);

    const struct Case {
        const char* change;
        std::function<void()> make;
    } cases[] = {
        {"the leverage of a position without allocation", [&] { leverage.set_leverage(50); }},
        {"an allocation for that position, the book unchanged",
         [&] { engine.allocate(*flat, forex_requirement("0.01", 2.4)); }},
        {"an opening", [&] { (void)open(0.5, 1.0); }},
        {"a release after a partial close the sum was already read at",
         [&] {
             ASSERT_TRUE(book.partial_close_position(allocated, T0 + 1h, 1.1, 0.5));
             (void)kept();  // the book moved, the allocation not yet
             (void)engine.release(*allocated);
         }},
        {"a close and its release",
         [&] {
             ASSERT_TRUE(book.close_position(T0 + 2h, 1.1, flat));
             (void)engine.release(*flat);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.make();
        const double now = fresh();
        EXPECT_NE(now, before) << "the change moves the used margin";
        EXPECT_EQ(kept(), now);
        before = now;
    }
    // Another list at the same revision is summed for itself.
    const auto positions = book.get_open_positions();
    ASSERT_GE(positions.size(), 2u);
    const std::span<const std::shared_ptr<Trade>> first(positions.data(), 1);
    EXPECT_EQ(engine.used_margin_at(first, book.revision()), engine.used_margin(first));
    EXPECT_EQ(kept(), fresh());
}

TEST_F(Engines, StateCountsStoredMarginsAndMigrationRebuildsAllocations) {
    const auto stored = open(0.5, 1.1);
    stored->required_margin = 550.0;
    stored->margin_leverage = 0.0;
    const auto state = engine.account_state(account, book.get_open_positions());
    EXPECT_EQ(state.used_initial_margin, Decimal(550));
    EXPECT_EQ(state.open_position_count, 1);
    EXPECT_EQ(engine.allocation_count(), 0U);
    EXPECT_FALSE(stored->margin_allocation);

    Trade legacy = Trade::from_fields([] {
        Trade fields;
        fields.trade_id = "legacy";
        fields.direction = "BUY";
        fields.entry_time = T0;
        fields.entry_price = 1.2;
        fields.lot_size = 0.20;
        fields.initial_volume = 0.50;
        fields.current_volume = 0.20;
        return fields;
    }());
    const TradeMarginAllocation migrated = engine.migrate_legacy_trade(legacy, "usd");
    EXPECT_EQ(migrated.initial_margin_allocated().to_string(), "600.00");
    EXPECT_EQ(migrated.active_initial_margin().to_string(), "240.00");
    EXPECT_EQ(migrated.released_margin().to_string(), "360.00");
    EXPECT_EQ(migrated.calculation_metadata(), (Json{{"migration", "legacy_forex_account_leverage"}}));
    EXPECT_EQ(legacy.required_margin, 240.0);
    EXPECT_EQ(legacy.margin_leverage, 100.0);
    EXPECT_EQ(legacy.margin_currency, "USD");

    // The saved form comes back through the restore; an unregistered profile fails it.
    Trade restored = Trade::from_fields(Trade{});
    const auto& back = engine.restore_allocation(restored, migrated.to_dict());
    EXPECT_EQ(back, migrated);
    EXPECT_EQ(restored.required_margin, 240.0);
    Json gone = migrated.to_dict();
    gone["margin_profile_id"] = "GONE_MARGIN";
    EXPECT_THROW((void)engine.restore_allocation(restored, gone), UnknownMarginProfileError);
    gone["margin_profile_id"] = "FOREX_STANDARD_MARGIN";
    gone["margin_profile_version"] = "9.9";
    EXPECT_THROW((void)engine.restore_allocation(restored, gone), MarginProfileVersionError);

    engine.clear_allocations();
    EXPECT_EQ(engine.allocation_count(), 0U);
    // The trade still carries its allocation.
    EXPECT_EQ(engine.allocation_for(legacy)->active_initial_margin(), Decimal(240));
}

}  // namespace
}  // namespace tav::trading
