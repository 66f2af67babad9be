#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/Errors.hpp"
#include "instruments/replay_setup_product_context.hpp"

namespace tav::instruments {
namespace {

using core::ExchangeId;
using core::InstrumentType;
using core::Json;
using core::MarketId;

//! The fields of the wizard's set-up record, and one it does not read.
struct SetupContext {
    std::string selected_market;
    std::string account_profile_id;
    std::string trading_product_id;
    std::string account_currency = "USD";
    int replay_speed = 1;
};

SetupContext setup(std::string market, std::string profile) {
    SetupContext context;
    context.selected_market = std::move(market);
    context.account_profile_id = std::move(profile);
    return context;
}

ReplayInstrumentContextFields dataset(std::string symbol, MarketId market, InstrumentType type) {
    ReplayInstrumentContextFields fields = ReplayInstrumentContext::legacy_forex(symbol).fields();
    fields.market_id = market;
    fields.exchange_id = ExchangeId::UNKNOWN;
    fields.instrument_type = type;
    fields.quote_currency.clear();
    fields.tick_size.reset();
    fields.price_precision.reset();
    return fields;
}

std::string setup_error_of(const std::function<void()>& run) {
    try {
        run();
    } catch (const ReplaySetupProductError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other error: ") + e.what();
    }
    return "";
}

TEST(ReplaySetupProductContext, ChoicesAndDisplayNames) {
    const auto forex = trading_product_choices("Forex");
    ASSERT_EQ(forex.size(), 3U);
    EXPECT_EQ(forex[1], (std::pair<std::string, std::string>{"FOREX_MICRO", "Forex Micro"}));
    EXPECT_TRUE(trading_product_choices("forex").empty());
    EXPECT_TRUE(trading_product_choices("Futures").empty());

    const struct {
        const char* id;
        const char* name;
    } names[] = {{"nse_mis", "NSE MIS"},
                 {" FOREX_ECN ", "Forex ECN"},
                 {"CFD_STANDARD", "Cfd Standard"},
                 {"bse_delivery", "Bse Delivery"},
                 {"", ""}};
    for (const auto& c : names) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(trading_product_display_name(c.id), c.name);
    }
}

TEST(ReplaySetupProductContext, MarketDefaultsFollowTheMarket) {
    SetupContext context = setup("Forex", "FOREX_ECN");
    apply_replay_market_defaults(context, "Forex", false);
    EXPECT_EQ(context.account_profile_id, "FOREX_ECN");
    EXPECT_EQ(context.trading_product_id, "FOREX_ECN");

    apply_replay_market_defaults(context, "Indian Stocks");
    EXPECT_EQ(context.account_profile_id, "NSE_DELIVERY");
    EXPECT_EQ(context.account_currency, "INR");

    // Re-selecting the same market keeps the currency the user picked.
    context.account_currency = "USD";
    apply_replay_market_defaults(context, "Indian Stocks", false);
    EXPECT_EQ(context.account_currency, "USD");

    apply_replay_market_defaults(context, "Forex");
    EXPECT_EQ(context.trading_product_id, "FOREX_STANDARD");
    EXPECT_EQ(context.account_currency, "USD");

    context.account_currency = "EUR";
    apply_replay_market_defaults(context, "Indian Indices");
    EXPECT_EQ(context.account_profile_id, "");
    EXPECT_EQ(context.trading_product_id, "");
    EXPECT_EQ(context.account_currency, "USD");
    EXPECT_EQ(validate_replay_setup_product(context), "Select an Account Profile before launching replay.");
}

TEST(ReplaySetupProductContext, ProfileChecks) {
    EXPECT_EQ(validate_replay_setup_product(setup("Forex", "forex_micro")), "");
    SetupContext by_product = setup("Forex", "");
    by_product.trading_product_id = " nse_mtf ";
    EXPECT_EQ(validate_replay_setup_product(by_product), "");
    EXPECT_EQ(validate_replay_setup_product(setup("Indian Stocks", "BSE_DELIVERY")),
              "Account Profile 'BSE_DELIVERY' is not available.");
}

TEST(ReplaySetupProductContext, CompatibilityPicksTheFirstProductThatFits) {
    const ReplayInstrumentContext gold(dataset("XAUUSD", MarketId::FOREX, InstrumentType::COMMODITY));
    const SetupContext standard = setup("Forex", "FOREX_STANDARD");
    const ReplaySetupCompatibilityResult result = validate_replay_setup_compatibility(gold, standard);
    ASSERT_TRUE(result.compatible) << result.message;
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.trading_product_id, "CFD_STANDARD");
    ASSERT_TRUE(result.replay_context.has_value());
    const Json& metadata = result.replay_context->metadata();
    EXPECT_EQ(metadata["account_profile_id"], "FOREX_STANDARD");
    EXPECT_EQ(metadata["trading_product_id"], "CFD_STANDARD");
    EXPECT_EQ(metadata["trading_product_source"], "replay_setup_account_profile");
    // Only applying the product writes the set-up's ids.
    EXPECT_EQ(standard.trading_product_id, "");

    const ReplaySetupCompatibilityResult micro =
        validate_replay_setup_compatibility(gold, setup("Forex", "FOREX_MICRO"));
    EXPECT_FALSE(micro.compatible);
    EXPECT_EQ(micro.message, "Forex Micro does not support a trading product for forex/commodity.");
    EXPECT_EQ(micro.account_profile_id, "FOREX_MICRO");
    EXPECT_FALSE(micro.replay_context.has_value());

    const ReplaySetupCompatibilityResult missing = validate_replay_setup_compatibility(gold, setup("Forex", ""));
    EXPECT_EQ(missing.message, "Select an Account Profile before launching replay.");
}

TEST(ReplaySetupProductContext, ForexSetupCompletesASixLetterPair) {
    SetupContext context = setup("Forex", "FOREX_STANDARD");
    const ReplayInstrumentContext unknown(dataset("EUR/USD", MarketId::UNKNOWN, InstrumentType::UNKNOWN));
    const ReplayInstrumentContext enriched = apply_replay_setup_product(unknown, context);
    EXPECT_EQ(enriched.market_id(), MarketId::FOREX);
    EXPECT_EQ(enriched.instrument_type(), InstrumentType::CURRENCY_PAIR);
    EXPECT_EQ(enriched.exchange_id(), ExchangeId::FOREX_VIRTUAL);
    EXPECT_EQ(enriched.quote_currency(), "USD");
    EXPECT_EQ(enriched.metadata()["trading_product_id"], "FOREX_STANDARD");
    EXPECT_EQ(context.account_profile_id, "FOREX_STANDARD");
    EXPECT_EQ(context.trading_product_id, "FOREX_STANDARD");
    EXPECT_EQ(unknown.market_id(), MarketId::UNKNOWN);
}

TEST(ReplaySetupProductContext, ForexSetupLeavesOtherSymbolsUnknown) {
    const ReplayInstrumentContext seven(dataset("EURUSDX", MarketId::UNKNOWN, InstrumentType::UNKNOWN));
    SetupContext standard = setup("Forex", "FOREX_STANDARD");
    const ReplayInstrumentContext cfd = apply_replay_setup_product(seven, standard);
    EXPECT_EQ(cfd.market_id(), MarketId::UNKNOWN);
    EXPECT_EQ(cfd.instrument_type(), InstrumentType::UNKNOWN);
    EXPECT_EQ(standard.trading_product_id, "CFD_STANDARD");

    SetupContext micro = setup("Forex", "FOREX_MICRO");
    EXPECT_EQ(setup_error_of([&] { (void)apply_replay_setup_product(seven, micro); }),
              "Forex Micro does not support a trading product for unknown/unknown.");
    // A failure leaves the set-up as it was.
    EXPECT_EQ(micro.trading_product_id, "");
}

TEST(ReplaySetupProductContext, IndianStocksDefaults) {
    SetupContext delivery = setup("Indian Stocks", "NSE_DELIVERY");
    ReplayInstrumentContextFields fields = dataset("RELIANCE", MarketId::NSE, InstrumentType::UNKNOWN);
    const ReplayInstrumentContext enriched = apply_replay_setup_product(ReplayInstrumentContext(fields), delivery);
    EXPECT_EQ(enriched.instrument_type(), InstrumentType::EQUITY);
    EXPECT_EQ(enriched.quote_currency(), "INR");
    EXPECT_EQ(enriched.tick_size(), 0.05);
    EXPECT_EQ(enriched.price_precision(), 2);
    EXPECT_EQ(enriched.market_id(), MarketId::NSE);
    EXPECT_EQ(delivery.trading_product_id, "NSE_DELIVERY");

    fields.price_precision = 0;
    fields.tick_size = 0.0;
    const ReplayInstrumentContext whole = apply_replay_setup_product(ReplayInstrumentContext(fields), delivery);
    EXPECT_EQ(whole.price_precision(), 0);
    EXPECT_EQ(whole.tick_size(), 0.05);

    const struct {
        MarketId market;
        const char* message;
    } failures[] = {
        {MarketId::BSE, "NSE Delivery does not support a trading product for bse/equity."},
        {MarketId::UNKNOWN, "NSE Delivery does not support a trading product for unknown/equity."},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.message);
        SetupContext context = setup("Indian Stocks", "NSE_DELIVERY");
        const ReplayInstrumentContext other(dataset("RELIANCE", c.market, InstrumentType::UNKNOWN));
        EXPECT_EQ(setup_error_of([&] { (void)apply_replay_setup_product(other, context); }), c.message);
    }
}

TEST(ReplaySetupProductContext, UsStocksOfferTheirCfdInDollarsForStocksFundsAndIndices) {
    ASSERT_EQ(trading_product_choices("US Stocks"),
              (std::vector<std::pair<std::string, std::string>>{{"US_STOCKS_CFD", "US Stocks CFD"}}));
    EXPECT_EQ(trading_product_display_name("us_stocks_cfd"), "US Stocks CFD");
    SetupContext context = setup("Indian Stocks", "NSE_DELIVERY");
    context.account_currency = "INR";
    context.selected_market = "US Stocks";
    apply_replay_market_defaults(context, "US Stocks");
    EXPECT_EQ(context.account_profile_id, "US_STOCKS_CFD");
    EXPECT_EQ(context.trading_product_id, "US_STOCKS_CFD");
    EXPECT_EQ(context.account_currency, "USD");
    EXPECT_EQ(validate_replay_setup_product(context), "");

    const struct {
        const char* symbol;
        InstrumentType type;
        InstrumentType replayed_as;
    } fits[] = {
        {"MSFT", InstrumentType::EQUITY, InstrumentType::EQUITY},
        {"SPY", InstrumentType::ETF, InstrumentType::ETF},
        {"SP500", InstrumentType::INDEX, InstrumentType::INDEX},
        {"AAPL", InstrumentType::UNKNOWN, InstrumentType::EQUITY},
    };
    for (const auto& c : fits) {
        SCOPED_TRACE(c.symbol);
        const ReplayInstrumentContext stored(dataset(c.symbol, MarketId::US_STOCKS, c.type));
        if (c.type != InstrumentType::UNKNOWN) {
            const ReplaySetupCompatibilityResult launch = validate_replay_setup_compatibility(stored, context);
            ASSERT_TRUE(launch.compatible) << launch.message;
            EXPECT_EQ(launch.trading_product_id, "US_STOCKS_CFD");
        }
        SetupContext applied = context;
        const ReplayInstrumentContext enriched = apply_replay_setup_product(stored, applied);
        EXPECT_EQ(enriched.instrument_type(), c.replayed_as);
        EXPECT_EQ(enriched.quote_currency(), "USD");
        EXPECT_EQ(enriched.tick_size(), 0.01);
        EXPECT_EQ(enriched.metadata()["trading_product_id"], "US_STOCKS_CFD");
    }
    // Indian data stays out of the US profile, and US data out of the Indian one.
    EXPECT_EQ(validate_replay_setup_compatibility(
                  ReplayInstrumentContext(dataset("RELIANCE", MarketId::NSE, InstrumentType::EQUITY)), context)
                  .message,
              "US Stocks CFD does not support a trading product for nse/equity.");
    EXPECT_EQ(validate_replay_setup_compatibility(
                  ReplayInstrumentContext(dataset("MSFT", MarketId::US_STOCKS, InstrumentType::EQUITY)),
                  setup("Indian Stocks", "NSE_DELIVERY"))
                  .message,
              "NSE Delivery does not support a trading product for us_stocks/equity.");
}

}  // namespace
}  // namespace tav::instruments
