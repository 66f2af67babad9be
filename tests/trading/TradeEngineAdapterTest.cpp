// The trade engine adapter's wiring, listeners and market openings: a USD
// 10000 account at 1:100 with a commission of 7 per lot on EURUSD.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Log.hpp"
#include "instruments/CurrencyConversionError.hpp"
#include "instruments/TradingProductErrors.hpp"
#include "instruments/default_trading_products.hpp"
#include "support/ExceptionMessage.hpp"
#include "trading/CommissionEngine.hpp"
#include "trading/CostModelError.hpp"
#include "trading/LeverageEngine.hpp"
#include "trading/MarginEngine.hpp"
#include "trading/PositionManager.hpp"
#include "trading/adapter/TradeEngineAdapter.hpp"

namespace tav::trading {
namespace {

using instruments::CurrencyConversionResult;
using test_support::message_of;

MarketSnapshot trade_engine_adapter_test_candle_at(double close, const char* time = "2024-01-02T10:00:00+00:00") {
    return MarketSnapshot::candle(time, close, close, close, close);
}

class TradeEngineAdapterTest : public ::testing::Test {
protected:
    TradeEngineAdapterTest() {
        account.set_account_currency("USD");
        adapter.set_margin_engine(margin);
        adapter.set_commission_engine(commission);
        adapter.set_snapshot_provider([this] { return current; });
    }

    //! Records "{tag}:{type}" for every event the listener hears.
    TradeLifecycleListenerHandle recorder(std::string tag) {
        return make_lifecycle_listener(
            [this, tag](const TradeLifecycleEvent& event) { heard.push_back(tag + ":" + std::string(event.type_text())); });
    }

    std::optional<TradeLifecycleEvent> open(std::string_view direction, double lots,
                                            std::optional<double> stop_loss = std::nullopt) {
        MarketTradeOptions options;
        options.lot_size = lots;
        options.stop_loss = stop_loss;
        return adapter.open_market_trade(direction, options);
    }

    void expect_untouched() const {
        EXPECT_EQ(book.open_position_count(), 0u);
        EXPECT_EQ(book.get_trades().size(), 0u);
        EXPECT_EQ(account.balance(), 10000.0);
        EXPECT_EQ(account.equity(), 10000.0);
        EXPECT_EQ(margin->allocation_count(), 0u);
        EXPECT_EQ(adapter.trade_id_generator().next_id(), TradeIdGenerator::DEFAULT_START);
    }

    AccountManager account{10000.0};
    PositionManager book{account};
    LeverageEngine leverage;
    std::shared_ptr<MarginEngine> margin = std::make_shared<MarginEngine>(leverage);
    std::shared_ptr<CommissionEngine> commission =
        std::make_shared<CommissionEngine>(CommissionConfig{true, std::string(COMMISSION_PER_LOT), 7.0});
    TradeEngineAdapter adapter{book, account};
    std::optional<MarketSnapshot> current = trade_engine_adapter_test_candle_at(1.1);
    std::vector<std::string> heard;
};

TEST_F(TradeEngineAdapterTest, OpeningBooksMarginCommissionAndNumberThenTellsFullListenersFirst) {
    adapter.add_lifecycle_listener(recorder("lifecycle"));
    adapter.add_listener(recorder("full"));

    const auto event = open("buy", 0.10);
    ASSERT_TRUE(event);
    ASSERT_EQ(event->event_type, LifecycleEventType::OPENED) << event->rejection_reason;
    const Trade& trade = *event->trade;
    EXPECT_EQ(trade.direction, "BUY");
    EXPECT_EQ(trade.entry_price, 1.1);
    EXPECT_EQ(trade.visible_trade_id, "10001");
    EXPECT_EQ(trade.quantity.to_persistence_value(), "0.1");
    EXPECT_EQ(trade.quantity_display_value, "0.10 lots");
    EXPECT_EQ(trade.required_margin, 110.0);
    ASSERT_TRUE(trade.margin_allocation);
    EXPECT_EQ(trade.used_margin_at_entry, 110.0);
    EXPECT_DOUBLE_EQ(trade.entry_commission, 0.70);
    EXPECT_DOUBLE_EQ(account.balance(), 9999.30);
    EXPECT_EQ(trade.instrument_id, adapter.instrument().instrument_id());
    EXPECT_EQ(trade.trading_product_id, "FOREX_STANDARD");
    EXPECT_EQ(trade.cost_currency, "USD");
    EXPECT_EQ(trade.exposure_metadata->at("account_conversion_rate"), "1");
    EXPECT_EQ(trade.exposure_metadata->at("account_conversion_orientation"), "identity");
    EXPECT_EQ(trade.spread_snapshot,
              (core::Json{{"spread_mode", "Variable"}, {"fixed_spread", 0.0}, {"symbol", ""}}));
    EXPECT_EQ(book.open_position_count(), 1u);
    EXPECT_EQ(heard, (std::vector<std::string>{"full:OPENED", "lifecycle:OPENED"}));
    ASSERT_TRUE(event->snapshot);
    EXPECT_EQ(*event->snapshot, *current);

    // The next opening takes the next number; a caller's own number is kept.
    EXPECT_EQ(open("SELL", 0.10)->trade->visible_trade_id, "10002");
    MarketTradeOptions numbered;
    numbered.visible_trade_id = "20001";
    numbered.uuid = "0123456789abcdef0123456789abcdef";
    const auto own = adapter.open_market_trade("BUY", numbered);
    EXPECT_EQ(own->trade->visible_trade_id, "20001");
    EXPECT_EQ(own->trade->trade_id, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(own->trade->lot_size, 0.01);  // neither quantity nor lot size: 0.01
    EXPECT_EQ(adapter.trade_id_generator().next_id(), 10003);
}

TEST_F(TradeEngineAdapterTest, FillsPassThroughTheSpreadEngine) {
    const auto variable_sell = open("SELL", 0.10);
    EXPECT_EQ(variable_sell->trade->entry_price, 1.1);

    adapter.set_spread_engine(std::make_shared<SpreadEngine>(SpreadConfig{"Fixed", 2.0, "EURUSD"}));
    const auto fixed_buy = open("BUY", 0.10);
    ASSERT_EQ(fixed_buy->event_type, LifecycleEventType::OPENED) << fixed_buy->rejection_reason;
    EXPECT_DOUBLE_EQ(fixed_buy->trade->entry_price, 1.1002);
    EXPECT_EQ(fixed_buy->trade->spread_snapshot,
              (core::Json{{"spread_mode", "Fixed"}, {"fixed_spread", 2.0}, {"symbol", "EURUSD"}}));
    EXPECT_EQ(open("SELL", 0.10)->trade->entry_price, 1.1);

    // Open trades keep the spread they were opened with.
    adapter.set_spread_engine(nullptr);
    const auto frozen = adapter.frozen_spread_engine(*fixed_buy->trade);
    EXPECT_EQ(frozen->spread_mode(), "fixed");
    EXPECT_EQ(adapter.frozen_spread_engine(*fixed_buy->trade), frozen);  // cached
    EXPECT_EQ(adapter.frozen_spread_engine(Trade{}), adapter.spread_engine());
    EXPECT_DOUBLE_EQ(adapter.execution_exit_price(*fixed_buy->trade, *current), 1.1);
    EXPECT_DOUBLE_EQ(adapter.execution_exit_price(*variable_sell->trade, *current), 1.1);

    // Levels are snapped to the tick size; the legacy instrument has none, so they stay.
    const auto with_stop = open("BUY", 0.10, 1.0950004);
    ASSERT_TRUE(with_stop->trade->stop_loss);
    EXPECT_FALSE(adapter.price_presentation().tick_size());
    EXPECT_EQ(*with_stop->trade->stop_loss, 1.0950004);
}

TEST_F(TradeEngineAdapterTest, RefusedOpeningsChangeNothingAndDrawNoNumber) {
    struct Case {
        const char* name;
        double lots;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"below minimum", 0.004, "below_minimum"},
        {"negative", -1.0, "Invalid quantity: Position quantity cannot be negative."},
        {"not finite", std::numeric_limits<double>::quiet_NaN(), "Invalid quantity: Position quantity must be finite."},
        {"too large for the margin", 1000.0, "Insufficient margin."},
    };
    adapter.add_lifecycle_listener(recorder("lifecycle"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        const auto event = open("BUY", c.lots);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->event_type, LifecycleEventType::REJECTED);
        EXPECT_NE(event->rejection_reason.find(c.reason), std::string::npos) << event->rejection_reason;
        EXPECT_FALSE(event->trade);
        EXPECT_EQ(heard, std::vector<std::string>{"lifecycle:REJECTED"});
        expect_untouched();
    }

    const auto margin_refusal = open("BUY", 1000.0);
    EXPECT_EQ(margin_refusal->rejection_reason, "Insufficient margin.");
    ASSERT_TRUE(margin_refusal->margin_snapshot);
    EXPECT_EQ(margin_refusal->margin_snapshot->required_margin, 1100000.0);
    EXPECT_EQ(margin_refusal->margin_snapshot->used_margin, 0.0);
    EXPECT_EQ(margin_refusal->margin_snapshot->free_margin, 10000.0);
    EXPECT_EQ(margin_refusal->margin_snapshot->equity, 10000.0);
    EXPECT_TRUE(std::isinf(margin_refusal->margin_snapshot->margin_level));
    EXPECT_FALSE(open("BUY", 0.004)->margin_snapshot);
}

TEST_F(TradeEngineAdapterTest, ForeignAccountNeedsTheConversionCallback) {
    account.set_account_currency("eur");
    const auto event = open("BUY", 0.10);
    ASSERT_EQ(event->event_type, LifecycleEventType::REJECTED);
    EXPECT_EQ(event->rejection_reason.rfind(
                  "currency_conversion_required: Account-currency conversion unavailable. EURUSD requires USD", 0),
              0u)
        << event->rejection_reason;
    EXPECT_TRUE(event->snapshot);
    EXPECT_EQ(book.open_position_count(), 0u);
    EXPECT_EQ(adapter.trade_id_generator().next_id(), TradeIdGenerator::DEFAULT_START);
}

TEST_F(TradeEngineAdapterTest, ConversionRateScalesRiskAndIsRecorded) {
    account.set_account_currency("EUR");
    adapter.set_margin_engine(nullptr);
    std::vector<std::string> asked;
    adapter.set_currency_conversion_resolver([&](const std::string& source, const std::string& target,
                                                 core::UtcTime at, const instruments::Instrument& instrument,
                                                 double market_price) {
        asked.push_back(source + ">" + target + "@" + instrument.symbol() + ":" + std::to_string(market_price));
        return CurrencyConversionResult(source, target, core::Decimal("0.9"), "EURUSD", "inverse",
                                        core::UtcTimeNs(at));
    });
    const auto event = open("BUY", 0.10, 1.095);
    ASSERT_EQ(event->event_type, LifecycleEventType::OPENED) << event->rejection_reason;
    EXPECT_EQ(asked, std::vector<std::string>{"USD>EUR@EURUSD:1.100000"});
    const Trade& trade = *event->trade;
    EXPECT_NEAR(trade.initial_risk_amount, 0.005 * 0.10 * 100000.0 * 0.9, 1e-9);
    EXPECT_EQ(trade.exposure_metadata->at("account_conversion_rate"), "0.9");
    EXPECT_EQ(trade.exposure_metadata->at("account_conversion_pair"), "EURUSD");
    EXPECT_EQ(trade.exposure_metadata->at("account_conversion_orientation"), "inverse");
    EXPECT_EQ(trade.exposure_metadata->at("account_conversion_timestamp"), "2024-01-02T10:00:00+00:00");

    // Equal currencies never ask the callback and convert at exactly 1.
    account.set_account_currency("USD");
    asked.clear();
    const auto identity = adapter.account_conversion("usd", *current);
    EXPECT_EQ(identity.rate(), core::Decimal(1));
    EXPECT_EQ(identity.orientation(), "identity");
    EXPECT_TRUE(identity.conversion_pair_used().empty());
    EXPECT_TRUE(open("BUY", 0.10));
    EXPECT_TRUE(asked.empty());
}

TEST_F(TradeEngineAdapterTest, ModelErrorsBeforeTheBookChangesBecomeRejections) {
    // A tick without an ask cannot price a buy; the sell still opens at the bid.
    current = MarketSnapshot::tick("2024-01-02T10:00:00+00:00", 1.1, std::nullopt);
    const auto no_ask = open("BUY", 0.10);
    ASSERT_EQ(no_ask->event_type, LifecycleEventType::REJECTED);
    EXPECT_EQ(no_ask->rejection_reason, "Market snapshot is missing BUY tick entry price.");
    expect_untouched();
    EXPECT_EQ(open("SELL", 0.10)->trade->entry_price, 1.1);

    // A product that declares an unknown execution policy.
    AccountManager fresh_account{10000.0};
    PositionManager fresh_book{fresh_account};
    auto registry = instruments::default_trading_product_registry();
    const auto standard = registry.get("FOREX_STANDARD");
    core::Json metadata = standard.metadata();
    metadata["execution_policy_id"] = "NO_SUCH_EXECUTION";
    const instruments::TradingProduct broken(standard.product_id(), standard.display_name(), standard.category(),
                                             standard.version(), standard.market_ids(), standard.instrument_types(),
                                             standard.capabilities(), metadata, standard.quantity_specification());
    TradeEngineAdapterOptions options;
    options.trading_product = broken;
    TradeEngineAdapter strict(fresh_book, fresh_account, std::move(options));
    MarketTradeOptions terms;
    terms.snapshot = trade_engine_adapter_test_candle_at(1.1);
    const auto unsupported = strict.open_market_trade("BUY", terms);
    ASSERT_EQ(unsupported->event_type, LifecycleEventType::REJECTED);
    EXPECT_NE(unsupported->rejection_reason.find("NO_SUCH_EXECUTION"), std::string::npos)
        << unsupported->rejection_reason;
    EXPECT_EQ(fresh_book.open_position_count(), 0u);
    EXPECT_EQ(strict.trade_id_generator().next_id(), TradeIdGenerator::DEFAULT_START);
    EXPECT_THROW((void)strict.prepare_trade_operation(instruments::TradeRequest("BUY", 0.1), trade_engine_adapter_test_candle_at(1.1)),
                 core::ValueError);
}

TEST_F(TradeEngineAdapterTest, PercentageCommissionAboveAHundredIsRefusedAtConfiguration) {
    EXPECT_EQ(message_of<InvalidChargeRuleError>([&] {
                  commission->configure({true, std::string(COMMISSION_PERCENTAGE), 150.0});
              }),
              "Percentage commission cannot exceed 100%.");
    EXPECT_EQ(commission->config().commission_type, COMMISSION_PER_LOT);
    commission->configure({true, std::string(COMMISSION_PERCENTAGE), 100.0});
    const auto event = open("BUY", 0.10);
    ASSERT_EQ(event->event_type, LifecycleEventType::OPENED) << event->rejection_reason;
    EXPECT_DOUBLE_EQ(event->trade->entry_commission, 11000.0);
}

TEST_F(TradeEngineAdapterTest, NoSnapshotMeansNoEventAndNoNumber) {
    current.reset();
    adapter.add_listener(recorder("full"));
    EXPECT_FALSE(open("BUY", 0.10));
    EXPECT_TRUE(heard.empty());
    expect_untouched();
    // An invalid quantity is still reported, without a snapshot.
    const auto invalid = open("BUY", -1.0);
    ASSERT_TRUE(invalid);
    EXPECT_FALSE(invalid->snapshot);
}

TEST_F(TradeEngineAdapterTest, ListenersAreDuplicateFreeAndFloatingProfitReachesFullListenersOnly) {
    const auto full = recorder("full");
    const auto lifecycle = recorder("lifecycle");
    EXPECT_TRUE(adapter.add_listener(full));
    EXPECT_FALSE(adapter.add_listener(full));
    EXPECT_TRUE(adapter.add_lifecycle_listener(lifecycle));
    EXPECT_FALSE(adapter.add_lifecycle_listener(lifecycle));
    EXPECT_FALSE(adapter.add_listener(nullptr));

    TradeLifecycleEvent floating;
    floating.event_type = LifecycleEventType::FLOATING_PNL;
    floating.floating_pnl = 12.5;
    EXPECT_EQ(adapter.deliver(floating).floating_pnl, 12.5);
    (void)open("BUY", 0.10);
    EXPECT_EQ(heard, (std::vector<std::string>{"full:FLOATING_PNL", "full:OPENED", "lifecycle:OPENED"}));
}

TEST_F(TradeEngineAdapterTest, AFailingListenerIsLoggedAndTheOthersStillHear) {
    core::LogCapture log;
    adapter.add_listener(make_lifecycle_listener([](const TradeLifecycleEvent&) {
        throw std::runtime_error("challenge hook broke");
    }));
    adapter.add_listener(recorder("full"));
    adapter.add_lifecycle_listener(make_lifecycle_listener([](const TradeLifecycleEvent&) { throw 42; }));
    adapter.add_lifecycle_listener(recorder("lifecycle"));

    const auto event = open("BUY", 0.10);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->event_type, LifecycleEventType::OPENED);
    EXPECT_EQ(heard, (std::vector<std::string>{"full:OPENED", "lifecycle:OPENED"}));
    EXPECT_EQ(log.count_containing("challenge hook broke"), 1u);
    EXPECT_EQ(log.count_containing("unknown error"), 1u);
    EXPECT_EQ(book.open_position_count(), 1u);
}

TEST_F(TradeEngineAdapterTest, ProductsMustFitTheInstrument) {
    auto registry = instruments::default_trading_product_registry();
    const auto equity_product = registry.get("NSE_DELIVERY");
    TradeEngineAdapterOptions options;
    options.trading_product = equity_product;
    EXPECT_EQ(message_of<instruments::TradingProductCompatibilityError>(
                  [&] { TradeEngineAdapter wrong(book, account, std::move(options)); }),
              "Trading product NSE_DELIVERY is not compatible with instrument " +
                  adapter.instrument().instrument_id() + ".");
    EXPECT_THROW(adapter.set_trading_context(adapter.instrument(), equity_product),
                 instruments::TradingProductCompatibilityError);
    EXPECT_EQ(adapter.trading_product().product_id(), "FOREX_STANDARD");

    // A valid context change empties the per-trade spread cache.
    const auto opened = open("BUY", 0.10);
    opened->trade->spread_snapshot = core::Json{{"spread_mode", "Fixed"}, {"fixed_spread", 1.0}};
    (void)adapter.frozen_spread_engine(*opened->trade);
    EXPECT_EQ(adapter.spread_cache_size(), 1u);
    adapter.set_trading_context(adapter.instrument(), registry.get("FOREX_STANDARD"));
    EXPECT_EQ(adapter.spread_cache_size(), 0u);
}

TEST_F(TradeEngineAdapterTest, ANewSessionTakesItsOwnBookAndForgetsTheInstrumentCacheAndGateOfTheLast) {
    // The last simulation: a five-digit GBPUSD, a position with a frozen spread, the swap gate asked.
    instruments::InstrumentFields fields = adapter.instrument().fields();
    fields.instrument_id = "GBPUSD";
    fields.symbol = "GBPUSD";
    fields.tick_size = 0.00001;
    adapter.set_trading_context(instruments::Instrument(fields), adapter.trading_product());
    const auto opened = open("BUY", 0.10);
    ASSERT_EQ(opened->event_type, LifecycleEventType::OPENED) << opened->rejection_reason;
    opened->trade->spread_snapshot = core::Json{{"spread_mode", "Fixed"}, {"fixed_spread", 1.0}};
    (void)adapter.frozen_spread_engine(*opened->trade);
    (void)adapter.prepare_replay_trade_context();
    ASSERT_EQ(adapter.spread_cache_size(), 1u);
    ASSERT_GT(adapter.replay_context_allocations(), 0u);
    adapter.add_listener(recorder("kept"));

    AccountManager next_account{25000.0};
    next_account.set_account_currency("USD");
    PositionManager next_book{next_account};
    adapter.begin_session(next_book, next_account);

    const instruments::Instrument fresh = instruments::legacy_forex_instrument();
    EXPECT_EQ(adapter.instrument().instrument_id(), fresh.instrument_id());
    EXPECT_EQ(adapter.price_presentation().tick_size(), instruments::PricePresentation::from_metadata(fresh).tick_size());
    EXPECT_EQ(adapter.trading_product().product_id(), "FOREX_STANDARD");
    EXPECT_EQ(adapter.spread_cache_size(), 0u);
    EXPECT_EQ(adapter.replay_context_allocations(), 0u);
    EXPECT_EQ(&adapter.position_manager(), &next_book);
    EXPECT_EQ(&adapter.account_manager(), &next_account);

    // The next opening goes into the new book only; listeners and engines stay.
    const auto next = open("SELL", 0.10);
    ASSERT_EQ(next->event_type, LifecycleEventType::OPENED) << next->rejection_reason;
    EXPECT_EQ(next->trade->instrument_id, fresh.instrument_id());
    EXPECT_EQ(next_book.open_position_count(), 1u);
    EXPECT_EQ(book.open_position_count(), 1u);
    EXPECT_DOUBLE_EQ(next_account.balance(), 25000.0 - 0.70);
    EXPECT_EQ(heard, std::vector<std::string>{"kept:OPENED"});
}

}  // namespace
}  // namespace tav::trading
