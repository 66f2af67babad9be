#include <gtest/gtest.h>

#include "support/ExceptionMessage.hpp"

#include <string>
#include <tuple>

#include "core/Errors.hpp"
#include "instruments/trading_product.hpp"

namespace tav::instruments {
namespace {

using core::ExchangeId;
using core::InstrumentType;
using core::Json;
using core::MarketId;

using test_support::message_of;

Instrument trading_product_test_make(MarketId market, InstrumentType type, Json contract = Json::object(),
                QuantityUnit unit = QuantityUnit::UNIT) {
    InstrumentFields fields;
    fields.symbol = "TEST";
    fields.market_id = market;
    fields.instrument_type = type;
    fields.quantity_unit = unit;
    fields.contract_metadata = std::move(contract);
    return Instrument(std::move(fields));
}

TEST(InstrumentTest, IdAndSymbolStandInForEachOther) {
    InstrumentFields fields;
    fields.symbol = "eurusd";
    const Instrument by_symbol(fields);
    EXPECT_EQ(by_symbol.instrument_id(), "eurusd");
    EXPECT_EQ(by_symbol.symbol(), "EURUSD");

    InstrumentFields by_id_fields;
    by_id_fields.instrument_id = "nse:Reliance";
    const Instrument by_id(by_id_fields);
    EXPECT_EQ(by_id.instrument_id(), "nse:Reliance");
    EXPECT_EQ(by_id.symbol(), "NSE:RELIANCE");
}

TEST(InstrumentTest, UnitAndQuantityRulesFollowMarketKindAndContract) {
    struct Case {
        Instrument instrument;
        QuantityUnit unit;
        QuantitySpecification spec;
    };
    const Case cases[] = {
        {trading_product_test_make(MarketId::FOREX, InstrumentType::CURRENCY_PAIR), QuantityUnit::LOT, forex_quantity_specification()},
        {trading_product_test_make(MarketId::NSE, InstrumentType::EQUITY), QuantityUnit::SHARE, share_quantity_specification()},
        {trading_product_test_make(MarketId::NSE, InstrumentType::EQUITY, Json{{"fractional_quantity", true}}), QuantityUnit::SHARE,
         share_quantity_specification(true)},
        {trading_product_test_make(MarketId::BSE, InstrumentType::ETF), QuantityUnit::SHARE, share_quantity_specification()},
        {trading_product_test_make(MarketId::FUTURES, InstrumentType::UNKNOWN), QuantityUnit::CONTRACT, contract_quantity_specification()},
        {trading_product_test_make(MarketId::UNKNOWN, InstrumentType::CRYPTO), QuantityUnit::COIN, crypto_quantity_specification()},
        {trading_product_test_make(MarketId::UNKNOWN, InstrumentType::INDEX), QuantityUnit::UNIT, unit_quantity_specification()},
        // An explicit unit replaces the whole-unit default rules with that unit's rules.
        {trading_product_test_make(MarketId::US_STOCKS, InstrumentType::EQUITY, Json::object(), QuantityUnit::SHARE), QuantityUnit::SHARE,
         share_quantity_specification()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.instrument.quantity_unit(), c.unit) << core::dump_json(c.instrument.to_dict());
        EXPECT_EQ(c.instrument.quantity_specification(), c.spec) << core::dump_json(c.instrument.to_dict());
    }

    const Instrument gold = trading_product_test_make(MarketId::FOREX, InstrumentType::COMMODITY,
                                 Json{{"quantity_unit", "LOT"}, {"lot_step", 0.01}, {"minimum_quantity", 0.01},
                                      {"maximum_quantity", 100.0}, {"volume_precision", 2}});
    EXPECT_EQ(gold.quantity_unit(), QuantityUnit::LOT);
    const auto& lots = gold.quantity_specification();
    ASSERT_TRUE(lots.maximum().has_value());
    EXPECT_EQ(lots.maximum()->to_persistence_value(), "100");
    EXPECT_EQ(lots.step(), "0.01");
    EXPECT_EQ(lots.metadata(), (Json{{"quantity_unit", "lot"}, {"source", "instrument_contract_metadata"}}));

    EXPECT_EQ(message_of<core::ValueError>([] {
                  (void)trading_product_test_make(MarketId::FOREX, InstrumentType::COMMODITY, Json{{"quantity_unit", "lot"}, {"lot_step", 0}});
              }),
              "Quantity step must be positive.");
}

TEST(InstrumentTest, GivenRulesOtherThanWholeUnitsAreKept) {
    InstrumentFields fields;
    fields.symbol = "EURUSD";
    fields.market_id = MarketId::FOREX;
    fields.quantity_specification = QuantitySpecification("0.1", std::nullopt, "0.1", 1, true, 1, "lots");
    EXPECT_EQ(Instrument(fields).quantity_specification().step(), "0.1");
}

TEST(InstrumentTest, DictionaryFormRoundTripsAndReadsLeniently) {
    InstrumentFields fields;
    fields.symbol = "XAUUSD";
    fields.market_id = MarketId::FOREX;
    fields.exchange_id = ExchangeId::DUKASCOPY_CFD;
    fields.instrument_type = InstrumentType::COMMODITY;
    fields.tick_size = 0.01;
    fields.price_precision = 2;
    fields.currency = "USD";
    fields.calendar_id = "dukascopy_metal_cfd";
    fields.contract_metadata = Json{{"contract_size", 100.0}, {"nested", {{"list", {1, 2}}}}};
    const Instrument gold(fields);
    const Json form = gold.to_dict();
    EXPECT_EQ(core::dump_json(form),
              R"({"version": 1, "instrument_id": "XAUUSD", "symbol": "XAUUSD", "market_id": "forex", )"
              R"("exchange_id": "dukascopy_cfd", "instrument_type": "commodity", "tick_size": 0.01, )"
              R"("price_precision": 2, "currency": "USD", "calendar_id": "dukascopy_metal_cfd", )"
              R"("calendar_version": "", "timezone_name": "UTC", "quantity_unit": "lot", )"
              R"("quantity_specification": {"minimum": "0.01", "maximum": null, "step": "0.01", )"
              R"("decimal_precision": 2, "supports_fraction": true, "display_precision": 2, )"
              R"("display_suffix": "lots", "metadata": {}}, )"
              R"("contract_metadata": {"contract_size": 100.0, "nested": {"list": [1, 2]}}})");
    const Instrument back = Instrument::from_dict(form);
    EXPECT_EQ(back, gold);
    EXPECT_EQ(back.contract_metadata(), gold.contract_metadata());

    const Instrument sparse = Instrument::from_dict(
        Json{{"symbol", "abc"}, {"market_id", "mars"}, {"tick_size", ""}, {"price_precision", nullptr}});
    EXPECT_EQ(sparse.instrument_id(), "abc");
    EXPECT_EQ(sparse.symbol(), "ABC");
    EXPECT_EQ(sparse.market_id(), MarketId::UNKNOWN);
    EXPECT_FALSE(sparse.tick_size().has_value());
    EXPECT_FALSE(sparse.price_precision().has_value());
    EXPECT_EQ(sparse.timezone_name(), "UTC");
    // Without a stored specification the reader's default is 0.01 lots, which is
    // no whole-unit default and therefore kept.
    EXPECT_EQ(sparse.quantity_specification(), QuantitySpecification());
    EXPECT_EQ(Instrument::from_dict(Json::object()).symbol(), "UNKNOWN");
    EXPECT_EQ(message_of<core::ValueError>([] { (void)Instrument::from_dict(Json{{"tick_size", "wide"}}); }),
              "could not convert string to float: 'wide'");
}

TEST(TradingProductTest, IdsNormaliseAndCompatibilityIsMarketAndKind) {
    const auto registry = default_trading_product_registry();
    EXPECT_EQ(registry.get("forex-standard").product_id(), "FOREX_STANDARD");
    EXPECT_EQ(registry.get("  forex standard ").display_name(), "Forex Standard");
    EXPECT_EQ(message_of<UnknownTradingProductError>([&] { (void)registry.get("gold-spot"); }),
              "Trading product 'gold-spot' is not registered.");

    const TradingProduct open("any", "Any", TradingProductCategory::UNKNOWN, "1.0", {}, {}, ProductCapabilities());
    EXPECT_TRUE(open.is_compatible(trading_product_test_make(MarketId::NSE, InstrumentType::OPTION)));

    const auto& cfd = registry.get("CFD_STANDARD");
    EXPECT_TRUE(cfd.is_compatible(trading_product_test_make(MarketId::FOREX, InstrumentType::COMMODITY)));
    EXPECT_TRUE(cfd.is_compatible(trading_product_test_make(MarketId::UNKNOWN, InstrumentType::INDEX)));
    EXPECT_FALSE(cfd.is_compatible(trading_product_test_make(MarketId::FOREX, InstrumentType::CURRENCY_PAIR)));
    EXPECT_FALSE(cfd.is_compatible(trading_product_test_make(MarketId::NSE, InstrumentType::COMMODITY)));
}

TEST(TradingProductTest, RegistryRefusesDuplicatesAndListsById) {
    TradingProductRegistry registry;
    registry.register_product(
        TradingProduct("fx-1", "One", TradingProductCategory::FOREX, "1.0", {}, {}, ProductCapabilities()));
    EXPECT_EQ(message_of<TradingProductError>([&] {
                  registry.register_product(TradingProduct("FX_1", "Other", TradingProductCategory::FOREX, "1.0", {},
                                                           {}, ProductCapabilities()));
              }),
              "Trading product 'FX_1' is already registered.");
    EXPECT_EQ(registry.get("FX_1").display_name(), "One");

    const auto all = default_trading_product_registry().all();
    ASSERT_EQ(all.size(), 13u);
    EXPECT_EQ(all.front().product_id(), "BSE_DELIVERY");
    EXPECT_EQ(all.back().product_id(), "US_STOCKS_CFD");
}

TEST(TradingProductTest, DefaultProductsDeclareTheirCapabilitiesAndRules) {
    const auto registry = default_trading_product_registry();
    const auto& forex = registry.get("FOREX_STANDARD");
    EXPECT_EQ(forex.capabilities().supported().size(), 11u);
    EXPECT_TRUE(forex.supports("hedging"));
    EXPECT_FALSE(forex.supports(TradingProductCapability::NETTING));
    EXPECT_FALSE(forex.supports("teleport"));

    EXPECT_FALSE(registry.get("NSE_MIS").supports(TradingProductCapability::OVERNIGHT));
    EXPECT_TRUE(registry.get("BSE_DELIVERY").supports(TradingProductCapability::OVERNIGHT));
    EXPECT_TRUE(registry.get("NSE_MTF").supports(TradingProductCapability::LEVERAGE));
    EXPECT_EQ(registry.get("NSE_MIS").capabilities().supported().size(), 8u);
    EXPECT_EQ(registry.get("NSE_MIS").metadata()["execution_policy_id"], "NSE_MIS_EXECUTION");
    EXPECT_EQ(registry.get("CFD_STANDARD").metadata()["trading_policy_id"], "CFD_STANDARD_POLICY");
    // US stocks, funds and indices trade on the CFD rules in whole units.
    const auto& us = registry.get("US_STOCKS_CFD");
    EXPECT_EQ(us.metadata(), registry.get("CFD_STANDARD").metadata());
    EXPECT_TRUE(us.supports(TradingProductCapability::LEVERAGE));
    EXPECT_TRUE(us.supports("hedging"));
    EXPECT_FALSE(us.supports(TradingProductCapability::FRACTIONAL_QUANTITY));
    const Instrument msft = trading_product_test_make(MarketId::US_STOCKS, InstrumentType::EQUITY);
    EXPECT_EQ(us.quantity_specification_for(msft), share_quantity_specification());
    for (const auto& [market, type, fits] :
         {std::tuple{MarketId::US_STOCKS, InstrumentType::EQUITY, true},
          std::tuple{MarketId::US_STOCKS, InstrumentType::ETF, true},
          std::tuple{MarketId::US_STOCKS, InstrumentType::INDEX, true},
          std::tuple{MarketId::US_STOCKS, InstrumentType::UNKNOWN, false},
          std::tuple{MarketId::NSE, InstrumentType::EQUITY, false},
          std::tuple{MarketId::UNKNOWN, InstrumentType::INDEX, false}}) {
        EXPECT_EQ(us.is_compatible(trading_product_test_make(market, type)), fits)
            << core::enum_text(market) << "/" << core::enum_text(type);
    }

    // The product's own rules govern orders, not lot limits of the instrument.
    const Instrument gold = trading_product_test_make(MarketId::FOREX, InstrumentType::COMMODITY,
                                 Json{{"quantity_unit", "lot"}, {"maximum_quantity", 100}});
    const auto& cfd_rules = registry.get("CFD_STANDARD").quantity_specification_for(gold);
    EXPECT_FALSE(cfd_rules.maximum().has_value());
    EXPECT_EQ(cfd_rules, forex_quantity_specification());
    const TradingProduct bare("bare", "Bare", TradingProductCategory::CFD, "1.0", {}, {}, ProductCapabilities());
    EXPECT_TRUE(bare.quantity_specification_for(gold).maximum().has_value());

    EXPECT_EQ(core::dump_json(registry.get("CRYPTO_SPOT").to_dict()),
              R"({"product_id": "CRYPTO_SPOT", "display_name": "Crypto Spot", "category": "crypto_spot", )"
              R"("version": "1.0", "market_ids": ["crypto"], "instrument_types": ["crypto"], )"
              R"("capabilities": {"supported": ["fractional_quantity", "overnight"], "metadata": {}}, )"
              R"("metadata": {"execution_policy": "phase215_policy_engine", "execution_policy_id": )"
              R"("CRYPTO_SPOT_EXECUTION", "lifecycle_policy_id": "CRYPTO_SPOT_LIFECYCLE"}, )"
              R"("quantity_specification": {"minimum": "0.00000001", "maximum": null, "step": "0.00000001", )"
              R"("decimal_precision": 8, "supports_fraction": true, "display_precision": 8, )"
              R"("display_suffix": "coins", "metadata": {}}})");
    EXPECT_TRUE(bare.to_dict()["quantity_specification"].is_null());
}

TEST(ProductCapabilitiesTest, StrictOnConstructionLenientOnQuery) {
    const auto capabilities = ProductCapabilities::from_values({"margin", "hedging"}, Json{{"note", "x"}});
    EXPECT_TRUE(capabilities.supports("margin"));
    EXPECT_EQ(capabilities, ProductCapabilities({TradingProductCapability::HEDGING, TradingProductCapability::MARGIN}));
    EXPECT_EQ(core::dump_json(capabilities.to_dict()),
              R"({"supported": ["hedging", "margin"], "metadata": {"note": "x"}})");
    EXPECT_EQ(message_of<core::ValueError>([] { (void)ProductCapabilities::from_values({"warp"}); }),
              "'warp' is not a valid TradingProductCapability");
}

TEST(TradeRequestTest, DirectionAndExactQuantity) {
    const TradeRequest request("buy", "0.10", "market", 1.05, std::nullopt, Json{{"legacy_quantity_name", "lot_size"}});
    EXPECT_EQ(request.direction(), "BUY");
    EXPECT_EQ(request.quantity().amount().to_string(), "0.10");
    EXPECT_EQ(request, TradeRequest("BUY", 0.1, "market", 1.05));
    EXPECT_EQ(message_of<core::ValueError>([] { (void)TradeRequest("sell", "-0.01"); }),
              "Position quantity cannot be negative.");
}

TEST(TradingProductValidatorTest, ObservesDeclarationsAndQuantities) {
    const auto registry = default_trading_product_registry();
    const TradingProductValidator validator;
    const auto& forex = registry.get("FOREX_STANDARD");
    EXPECT_EQ(validator.observe(forex, "hedging").message, "Forex Standard declares hedging support.");
    const auto netting = validator.observe(forex, TradingProductCapability::NETTING);
    EXPECT_FALSE(netting.supported);
    EXPECT_EQ(netting.message, "Forex Standard does not declare netting support.");
    const auto unknown = validator.observe(forex, "warp");
    EXPECT_EQ(unknown.capability, "warp");
    EXPECT_FALSE(unknown.supported);
    EXPECT_EQ(validator.observe(forex, std::nullopt).capability, "");

    const Instrument shares = trading_product_test_make(MarketId::NSE, InstrumentType::EQUITY);
    const auto observed = validator.observe_quantity(shares, registry.get("NSE_MIS"), 1.5);
    EXPECT_FALSE(observed.valid);
    EXPECT_EQ(observed.reason, "fraction_not_supported");
    EXPECT_EQ(observed.unit, QuantityUnit::SHARE);
    EXPECT_EQ(observed.normalized_quantity, 2);
    EXPECT_EQ(observed.product_id, "NSE_MIS");
}

}  // namespace
}  // namespace tav::instruments
