#include <gtest/gtest.h>

#include "support/ExceptionMessage.hpp"

#include <string>

#include "core/Errors.hpp"
#include "instruments/replay_instrument_context.hpp"
#include "instruments/trading_product.hpp"

namespace tav::instruments {
namespace {

using core::ExchangeId;
using core::InstrumentType;
using core::Json;
using core::MarketId;

using test_support::message_of;

Instrument make(MarketId market, InstrumentType type, Json contract = Json::object()) {
    InstrumentFields fields;
    fields.symbol = "TEST";
    fields.market_id = market;
    fields.instrument_type = type;
    fields.contract_metadata = std::move(contract);
    return Instrument(std::move(fields));
}

ReplayInstrumentContext context_with(std::string symbol, std::string provider, Json metadata) {
    auto fields = ReplayInstrumentContext::legacy_forex(symbol).fields();
    fields.provider_id = std::move(provider);
    fields.metadata = std::move(metadata);
    return ReplayInstrumentContext(std::move(fields));
}

TEST(TradingProductResolverTest, MarketDefaults) {
    const TradingProductResolver resolver;
    struct Case {
        Instrument instrument;
        const char* product;
    };
    const Case cases[] = {
        {make(MarketId::FOREX, InstrumentType::CURRENCY_PAIR), "FOREX_STANDARD"},
        {make(MarketId::FOREX, InstrumentType::COMMODITY), "CFD_STANDARD"},
        {make(MarketId::UNKNOWN, InstrumentType::INDEX, Json{{"asset_class", " Metal "}}), "CFD_STANDARD"},
        {make(MarketId::FOREX, InstrumentType::CURRENCY_PAIR, Json{{"contract_specification_id", "FOREX_EURUSD"}}),
         "FOREX_STANDARD"},
        {make(MarketId::NSE, InstrumentType::EQUITY), "NSE_DELIVERY"},
        {make(MarketId::BSE, InstrumentType::ETF), "BSE_DELIVERY"},
        {make(MarketId::CRYPTO, InstrumentType::CRYPTO), "CRYPTO_SPOT"},
        {make(MarketId::FUTURES, InstrumentType::FUTURE), "FUTURES_CONTRACT"},
        {make(MarketId::US_STOCKS, InstrumentType::EQUITY), "US_STOCKS_CFD"},
        {make(MarketId::US_STOCKS, InstrumentType::ETF), "US_STOCKS_CFD"},
        {make(MarketId::US_STOCKS, InstrumentType::INDEX), "US_STOCKS_CFD"},
    };
    for (const auto& c : cases) {
        const auto resolution = resolver.resolve(c.instrument);
        EXPECT_EQ(resolution.product.product_id(), c.product);
        EXPECT_EQ(resolution.source, "market_default");
        EXPECT_EQ(resolution.migrated_from, "");
    }
    EXPECT_EQ(message_of<UnknownTradingProductError>(
                  [&] { (void)resolver.resolve(make(MarketId::UNKNOWN, InstrumentType::INDEX)); }),
              "No default trading product exists for unknown/index.");
    EXPECT_EQ(message_of<UnknownTradingProductError>(
                  [&] { (void)resolver.resolve(make(MarketId::US_STOCKS, InstrumentType::UNKNOWN)); }),
              "No default trading product exists for us_stocks/unknown.");
    const Json us_cfd{{"trading_product_id", "US_STOCKS_CFD"}};
    EXPECT_EQ(message_of<TradingProductCompatibilityError>([&] {
                  (void)resolver.resolve(make(MarketId::NSE, InstrumentType::EQUITY),
                                         ProductResolutionSources{&us_cfd, nullptr, nullptr});
              }),
              "Trading product US_STOCKS_CFD is not compatible with nse/equity.");
    // A metal contract id on a currency pair picks the CFD product, which cannot trade a pair.
    EXPECT_EQ(message_of<TradingProductCompatibilityError>([&] {
                  (void)resolver.resolve(make(MarketId::FOREX, InstrumentType::CURRENCY_PAIR,
                                              Json{{"contract_specification_id", "METAL_CFD_XAUUSD_100"}}));
              }),
              "Trading product CFD_STANDARD is not compatible with forex/currency_pair.");
}

TEST(TradingProductResolverTest, RequestedIdsAliasesAndSourceOrder) {
    const TradingProductResolver resolver;
    const Instrument pair = make(MarketId::FOREX, InstrumentType::CURRENCY_PAIR);
    const Instrument nse = make(MarketId::NSE, InstrumentType::EQUITY);

    const Json forex_config{{"trading_product_id", "forex"}};
    auto resolution = resolver.resolve(pair, {&forex_config, nullptr, nullptr});
    EXPECT_EQ(resolution.product.product_id(), "FOREX_STANDARD");
    EXPECT_EQ(resolution.source, "configuration");
    EXPECT_EQ(resolution.migrated_from, "FOREX");

    const Json mis_config{{"product_id", "nse-mis"}};
    resolution = resolver.resolve(nse, {&mis_config, nullptr, nullptr});
    EXPECT_EQ(resolution.product.product_id(), "NSE_MIS");
    EXPECT_EQ(resolution.migrated_from, "");

    const Json intraday{{"trading_product_id", "INTRADAY"}};
    EXPECT_EQ(message_of<TradingProductCompatibilityError>([&] {
                  (void)resolver.resolve(make(MarketId::BSE, InstrumentType::EQUITY), {&intraday, nullptr, nullptr});
              }),
              "Trading product NSE_MIS is not compatible with bse/equity.");
    const Json unknown{{"trading_product_id", "gold-spot"}};
    EXPECT_EQ(message_of<UnknownTradingProductError>([&] { (void)resolver.resolve(pair, {&unknown, nullptr, nullptr}); }),
              "Trading product 'GOLD_SPOT' is not registered.");

    // Configuration before replay context before account.
    const auto context = context_with("EURUSD", "", Json{{"trading_product_id", "FOREX_ECN"}});
    const Json micro{{"trading_product_id", "FOREX_MICRO"}};
    const Json account{{"product_id", "STANDARD"}, {"preferred_trading_product_id", "FOREX_ECN"}};
    EXPECT_EQ(resolver.resolve(pair, {&micro, &context, &account}).product.product_id(), "FOREX_MICRO");
    resolution = resolver.resolve(pair, {nullptr, &context, &account});
    EXPECT_EQ(resolution.product.product_id(), "FOREX_ECN");
    EXPECT_EQ(resolution.source, "replay_context");
    resolution = resolver.resolve(pair, {nullptr, nullptr, &account});
    EXPECT_EQ(resolution.product.product_id(), "FOREX_STANDARD");
    EXPECT_EQ(resolution.source, "account");
    EXPECT_EQ(resolution.migrated_from, "STANDARD");
    const Json preference_only{{"preferred_trading_product_id", "FOREX_ECN"}, {"product_id", ""}};
    EXPECT_EQ(resolver.resolve(pair, {nullptr, nullptr, &preference_only}).product.product_id(), "FOREX_ECN");
    // The preference is an account key only.
    EXPECT_EQ(resolver.resolve(pair, {&preference_only, nullptr, nullptr}).source, "market_default");
}

TEST(TradingProductResolverTest, RestoreChecksTheSavedVersion) {
    const TradingProductResolver resolver;
    const Instrument pair = make(MarketId::FOREX, InstrumentType::CURRENCY_PAIR);

    for (const Json& empty : {Json(nullptr), Json::object()}) {
        const auto resolution = resolver.restore(pair, empty);
        EXPECT_EQ(resolution.product.product_id(), "FOREX_STANDARD");
        EXPECT_EQ(resolution.source, "legacy_save_default");
        EXPECT_EQ(resolution.migrated_from, "missing_product_metadata");
    }

    const auto saved = resolver.restore(pair, resolver.resolve(pair).product.to_dict());
    EXPECT_EQ(saved.product.product_id(), "FOREX_STANDARD");
    EXPECT_EQ(saved.source, "saved_product");

    EXPECT_EQ(message_of<TradingProductVersionError>([&] {
                  (void)resolver.restore(pair, Json{{"product_id", "FOREX_STANDARD"}, {"version", "2.0"}});
              }),
              "Trading product FOREX_STANDARD version '2.0' cannot be restored with installed version '1.0'.");

    const auto legacy =
        resolver.restore(pair, Json{{"trading_product_id", "FOREX"}, {"trading_product_version", ""}});
    EXPECT_EQ(legacy.product.product_id(), "FOREX_STANDARD");
    EXPECT_EQ(legacy.source, "saved_product");
    EXPECT_EQ(legacy.migrated_from, "FOREX");

    const auto wrapped = resolver.restore(
        pair, Json{{"product", {{"product_id", "FOREX_ECN"}, {"version", "1.0"}}}, {"trading_product_id", "X"}});
    EXPECT_EQ(wrapped.product.product_id(), "FOREX_ECN");

    const auto resolution_form = legacy.to_dict();
    EXPECT_EQ(resolution_form["version"], 1);
    EXPECT_EQ(resolution_form["resolution_source"], "saved_product");
    EXPECT_EQ(resolution_form["migrated_from"], "FOREX");
    EXPECT_EQ(resolution_form["product"]["product_id"], "FOREX_STANDARD");
}

TEST(LegacyForexInstrumentTest, CurrencyFromTheSymbolAsGiven) {
    const Instrument eurusd = legacy_forex_instrument();
    EXPECT_EQ(eurusd.symbol(), "EURUSD");
    EXPECT_EQ(eurusd.exchange_id(), ExchangeId::FOREX_VIRTUAL);
    EXPECT_EQ(eurusd.calendar_id(), "forex_utc_sun21_fri23");
    EXPECT_EQ(eurusd.calendar_version(), "legacy");
    EXPECT_EQ(eurusd.quantity_unit(), QuantityUnit::LOT);
    EXPECT_EQ(eurusd.quantity_specification(), forex_quantity_specification());
    EXPECT_FALSE(eurusd.tick_size().has_value());
    EXPECT_EQ(legacy_forex_instrument("GBPJPY").currency(), "JPY");
    EXPECT_EQ(legacy_forex_instrument("EUR").currency(), "");
    EXPECT_EQ(TradingProductResolver().resolve(eurusd).product.product_id(), "FOREX_STANDARD");
}

TEST(InstrumentFromReplayContextTest, DukascopyMetalIsEnrichedIntoACfdCommodityInLots) {
    for (const char* provider : {"dukascopy", "", " Dukascopy-Rezir "}) {
        const Instrument gold = Instrument::from_replay_context(context_with("XAUUSD", provider, Json::object()));
        EXPECT_EQ(gold.instrument_type(), InstrumentType::COMMODITY) << provider;
        EXPECT_EQ(gold.quantity_unit(), QuantityUnit::LOT);
        EXPECT_EQ(gold.exchange_id(), ExchangeId::DUKASCOPY_CFD);
        EXPECT_EQ(gold.currency(), "USD");
        const Json& contract = gold.contract_metadata();
        EXPECT_EQ(contract["asset_class"], "metal");
        EXPECT_EQ(contract["contract_size"], 100.0);
        EXPECT_EQ(contract["contract_specification_id"], "METAL_CFD_XAUUSD_100");
        EXPECT_EQ(contract["contract_unit"], "ounces");
        EXPECT_EQ(contract["lot_step"], 0.01);
        EXPECT_EQ(contract["minimum_quantity"], 0.01);
        EXPECT_EQ(contract["tick_value"], 1.0);
        EXPECT_EQ(contract["quantity_unit"], "lot");
        // Only contract keys are kept.
        EXPECT_FALSE(contract.contains("timezone"));
        const auto& lots = gold.quantity_specification();
        EXPECT_EQ(lots.minimum(), "0.01");
        EXPECT_EQ(lots.step(), "0.01");
        EXPECT_EQ(lots.decimal_precision(), 2);
        EXPECT_FALSE(lots.maximum().has_value());
        EXPECT_EQ(TradingProductResolver().resolve(gold).product.product_id(), "CFD_STANDARD");
    }
    const Instrument named_exchange =
        Instrument::from_replay_context(context_with("XAUUSD", "dukascopy", Json{{"exchange_id", "cme"}}));
    EXPECT_EQ(named_exchange.exchange_id(), ExchangeId::CME);
}

TEST(InstrumentFromReplayContextTest, OtherProvidersSymbolsAndKnownContractsAreLeftAlone) {
    const Instrument yahoo_gold = Instrument::from_replay_context(context_with("XAUUSD", "yahoo", Json::object()));
    EXPECT_EQ(yahoo_gold.instrument_type(), InstrumentType::CURRENCY_PAIR);
    EXPECT_TRUE(yahoo_gold.contract_metadata().empty());
    EXPECT_EQ(yahoo_gold.exchange_id(), ExchangeId::FOREX_VIRTUAL);

    const Instrument eurusd = Instrument::from_replay_context(context_with("EURUSD", "dukascopy", Json::object()));
    EXPECT_EQ(eurusd.instrument_type(), InstrumentType::CURRENCY_PAIR);
    EXPECT_TRUE(eurusd.contract_metadata().empty());
    EXPECT_EQ(eurusd.quantity_specification(), forex_quantity_specification());
    EXPECT_EQ(eurusd.calendar_id(), ReplayInstrumentContext::legacy_forex("EURUSD").calendar_id());

    const Json known{{"contract_specification_id", "OWN"}, {"contract_size", 10}};
    EXPECT_EQ(enrich_contract_metadata_from_symbol(known, "XAUUSD", "dukascopy"), known);
    const Json partial{{"contract_specification_id", "OWN"}, {"contract_size", ""}, {"lot_step", 0.1}};
    const Json enriched = enrich_contract_metadata_from_symbol(partial, "xauusd", "");
    EXPECT_EQ(enriched["contract_specification_id"], "OWN");
    EXPECT_EQ(enriched["lot_step"], 0.1);
    EXPECT_EQ(enriched["contract_unit"], "ounces");
    EXPECT_EQ(enrich_contract_metadata_from_symbol(Json::object(), "NOSUCH", ""), Json::object());
}

TEST(InstrumentFromReplayContextTest, MetadataDecidesUnitAndRules) {
    auto fields = ReplayInstrumentContext::legacy_forex("RELIANCE").fields();
    fields.market_id = MarketId::NSE;
    fields.exchange_id = ExchangeId::NSE;
    fields.instrument_type = InstrumentType::EQUITY;
    fields.provider_id = "kite";
    fields.tick_size = 0.05;
    fields.price_precision = 2;
    fields.quote_currency = "INR";
    fields.metadata = Json{{"fractional_quantity", true}, {"lot_size", 1}, {"schema_id", "ohlcv"}};
    const Instrument shares = Instrument::from_replay_context(ReplayInstrumentContext(fields));
    EXPECT_EQ(shares.quantity_unit(), QuantityUnit::SHARE);
    EXPECT_EQ(shares.quantity_specification(), share_quantity_specification(true));
    EXPECT_EQ(shares.tick_size(), 0.05);
    EXPECT_EQ(shares.currency(), "INR");
    EXPECT_EQ(shares.contract_metadata(), (Json{{"lot_size", 1}}));

    fields.metadata = Json{{"quantity_unit", "lot"}, {"lot_step", 0}};
    EXPECT_EQ(message_of<core::ValueError>([&] { (void)Instrument::from_replay_context(ReplayInstrumentContext(fields)); }),
              "Quantity step must be positive.");
}

}  // namespace
}  // namespace tav::instruments
