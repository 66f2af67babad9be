#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/Errors.hpp"
#include "instruments/ContractSpecificationResolver.hpp"
#include "instruments/ContractSpecificationValidator.hpp"
#include "instruments/contract_specifications.hpp"
#include "instruments/trading_product.hpp"

namespace tav::instruments {
namespace {

using core::InstrumentType;
using core::Json;
using core::MarketId;

std::string value_error_of(const std::function<void()>& run) {
    try {
        run();
    } catch (const core::ValueError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other error: ") + e.what();
    }
    return "";
}

Instrument make(std::string symbol, MarketId market, InstrumentType type, Json contract = Json::object(),
                QuantityUnit unit = QuantityUnit::UNIT, std::string currency = "USD") {
    InstrumentFields fields;
    fields.symbol = std::move(symbol);
    fields.market_id = market;
    fields.instrument_type = type;
    fields.currency = std::move(currency);
    fields.quantity_unit = unit;
    fields.contract_metadata = std::move(contract);
    return Instrument(std::move(fields));
}

const TradingProduct& product(std::string_view id) {
    static const TradingProductRegistry registry = default_trading_product_registry();
    return registry.get(id);
}

TEST(ContractSpecificationResolver, ForexLotWithoutMetadataIsTheStandardLot) {
    const Instrument eurusd = make("EURUSD", MarketId::FOREX, InstrumentType::CURRENCY_PAIR);
    const ContractSpecification spec = ContractSpecificationResolver().resolve(eurusd, product("FOREX_STANDARD"));
    EXPECT_EQ(spec.specification_id(), "FOREX_STANDARD_LOT");
    EXPECT_EQ(spec.contract_unit(), ContractUnit::BASE_UNITS);
    EXPECT_EQ(spec.contract_multiplier(), LEGACY_FOREX_CONTRACT_MULTIPLIER);
    EXPECT_EQ(spec.contract_precision(), 2);
    EXPECT_EQ(spec.to_dict()["contract_multiplier"], "100000");
    EXPECT_EQ(spec.currency_metadata(), (Json{{"base_currency", "EUR"}, {"quote_currency", "USD"}}));
    EXPECT_TRUE(spec.supports("multiplier"));
    EXPECT_FALSE(spec.supports("tick_value"));
    EXPECT_FALSE(spec.supports("no_such_capability"));
}

TEST(ContractSpecificationResolver, MetalCfdTakesTheDeclaredContract) {
    const Instrument gold = make("XAUUSD", MarketId::FOREX, InstrumentType::COMMODITY,
                                 Json{{"asset_class", "metal"},
                                      {"contract_specification_id", "METAL_CFD_XAUUSD_100OZ"},
                                      {"contract_size", 100},
                                      {"contract_unit", "ounces"},
                                      {"pip_size", 0.01}});
    const ContractSpecification spec = ContractSpecificationResolver().resolve(gold, product("FOREX_STANDARD"));
    EXPECT_EQ(spec.specification_id(), "METAL_CFD_XAUUSD_100OZ");
    EXPECT_EQ(spec.contract_unit(), ContractUnit::OUNCES);
    EXPECT_EQ(spec.contract_multiplier(), core::Decimal(100));
    EXPECT_EQ(spec.contract_precision(), 2);
    EXPECT_TRUE(spec.supports(ContractCapability::TICK_VALUE));
    // Without a tick size the pip size stands for the price increment.
    EXPECT_EQ(spec.price_increment_metadata()["tick_size"], 0.01);
    EXPECT_EQ(spec.display_metadata()["display_unit"], "ounces");
}

TEST(ContractSpecificationResolver, ChoiceByUnitAndProductTable) {
    struct Case {
        const char* name;
        Instrument instrument;
        const char* product_id;
        const char* expected_id;
        ContractUnit expected_unit;
        int expected_precision;
    };
    const Case cases[] = {
        {"lot under a CFD product",
         make("US500", MarketId::UNKNOWN, InstrumentType::INDEX, Json::object(), QuantityUnit::LOT), "CFD_STANDARD",
         "CFD_LOT", ContractUnit::UNITS, 2},
        {"share under a FOREX product", make("INFY", MarketId::NSE, InstrumentType::EQUITY), "FOREX_MICRO",
         "FOREX_STANDARD_LOT", ContractUnit::BASE_UNITS, 2},
        {"share", make("INFY", MarketId::NSE, InstrumentType::EQUITY), "NSE_DELIVERY", "SHARE_1X", ContractUnit::SHARES,
         0},
        {"future", make("ES", MarketId::FUTURES, InstrumentType::FUTURE), "FUTURES_CONTRACT", "FUTURES_CONTRACT",
         ContractUnit::CONTRACTS, 0},
        {"coin", make("BTCUSD", MarketId::CRYPTO, InstrumentType::CRYPTO), "CRYPTO_SPOT", "CRYPTO_COIN_1X",
         ContractUnit::COINS, 8},
        {"token", make("TKN", MarketId::UNKNOWN, InstrumentType::UNKNOWN, Json::object(), QuantityUnit::TOKEN),
         "CRYPTO_SPOT", "UNIT_1X", ContractUnit::UNITS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ContractSpecification spec = ContractSpecificationResolver().resolve(c.instrument, product(c.product_id));
        EXPECT_EQ(spec.specification_id(), c.expected_id);
        EXPECT_EQ(spec.contract_unit(), c.expected_unit);
        EXPECT_EQ(spec.contract_precision(), c.expected_precision);
    }
}

TEST(ContractSpecificationResolver, StoredSpecificationWinsOverEveryRule) {
    const Json stored =
        ContractSpecification::from_dict(
            Json{{"specification_id", "CUSTOM"}, {"contract_unit", "lots"}, {"contract_multiplier", "0.5"}})
            .to_dict();
    const Instrument eurusd =
        make("EURUSD", MarketId::FOREX, InstrumentType::CURRENCY_PAIR, Json{{"contract_specification", stored}});
    const ContractSpecification spec = ContractSpecificationResolver().resolve(eurusd, nullptr);
    EXPECT_EQ(spec.specification_id(), "CUSTOM");
    EXPECT_EQ(spec.multiplier_text(), "0.5");
}

TEST(ContractSpecificationFactories, PrecisionRulesOfCfdAndFutures) {
    // A CFD table's 0 means "not stated"; a futures contract's 0 is meant.
    EXPECT_EQ(cfd_lot_contract_specification("XAUUSD", "USD", Json{{"contract_precision", 0}}).contract_precision(), 2);
    EXPECT_EQ(
        cfd_lot_contract_specification("XAUUSD", "USD", Json{{"contract_precision", nullptr}}).contract_precision(), 2);
    EXPECT_EQ(cfd_lot_contract_specification("XAUUSD", "USD", Json{{"contract_precision", 3}}).contract_precision(), 3);
    EXPECT_EQ(futures_contract_specification("ES", "USD", Json{{"contract_precision", 0}}).contract_precision(), 0);
    EXPECT_EQ(futures_contract_specification("ES", "USD", Json{{"contract_precision", ""}}).contract_precision(), 0);

    const ContractSpecification odd_unit =
        cfd_lot_contract_specification("BRENT", "USD", Json{{"contract_unit", "barrels"}});
    EXPECT_EQ(odd_unit.contract_unit(), ContractUnit::UNITS);
    EXPECT_EQ(odd_unit.display_metadata()["display_unit"], "barrels");
}

TEST(ContractSpecificationFactories, RefuseBadContractSizes) {
    EXPECT_EQ(value_error_of([] {
                  (void)forex_contract_specification("EURUSD", "USD", Json{{"contract_size", nullptr}});
              }),
              "Invalid decimal value: 'None'");
    EXPECT_EQ(value_error_of([] {
                  (void)share_contract_specification("X", "USD", Json{{"contract_size", "abc"}});
              }),
              "Invalid decimal value: 'abc'");
    EXPECT_EQ(value_error_of([] {
                  (void)unit_contract_specification("X", "USD", Json{{"contract_size", 0}});
              }),
              "Contract multiplier must be positive.");
}

TEST(ContractSpecification, DictionaryFormRoundTripsAndDefaults) {
    const ContractSpecification empty = ContractSpecification::from_dict(Json::object());
    EXPECT_EQ(empty.specification_id(), "UNKNOWN");
    EXPECT_EQ(empty.version(), "1.0");
    EXPECT_EQ(empty.contract_unit(), ContractUnit::UNITS);
    EXPECT_EQ(empty.contract_multiplier(), core::Decimal(1));
    EXPECT_EQ(empty.contract_precision(), 0);
    EXPECT_TRUE(empty.capabilities().supported().empty());

    const ContractSpecification cfd = cfd_lot_contract_specification("XAUUSD", "USD", Json{{"contract_size", 100.0}});
    const Json form = cfd.to_dict();
    std::vector<std::string> keys;
    for (const auto& item : form.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"specification_id", "version", "contract_unit", "contract_multiplier",
                                              "contract_precision", "price_increment_metadata", "tick_value_metadata",
                                              "multiplier_metadata", "underlying_metadata", "currency_metadata",
                                              "capabilities", "display_metadata"}));
    EXPECT_EQ(form["contract_multiplier"], "100");
    EXPECT_EQ(form["capabilities"]["supported"], (Json{"multiplier", "tick_value"}));
    const ContractSpecification back = ContractSpecification::from_dict(form);
    EXPECT_EQ(back, cfd);
    EXPECT_EQ(back.tick_value_metadata(), cfd.tick_value_metadata());
}

TEST(ContractSpecification, ConstructionErrorsInOrder) {
    EXPECT_EQ(
        value_error_of([] {
            (void)ContractSpecification::from_dict(Json{{"contract_multiplier", "-1"}, {"contract_unit", "furlongs"}});
        }),
        "Contract multiplier must be positive.");
    EXPECT_EQ(value_error_of([] {
                  (void)ContractSpecification::from_dict(Json{{"contract_unit", "furlongs"}});
              }),
              "'furlongs' is not a valid ContractUnit");
    EXPECT_EQ(value_error_of([] {
                  (void)ContractSpecification::from_dict(Json{{"contract_precision", -1}});
              }),
              "Contract precision cannot be negative.");
    EXPECT_EQ(value_error_of([] {
                  (void)ContractSpecification::from_dict(Json{{"capabilities", {{"supported", {"teleport"}}}}});
              }),
              "'teleport' is not a valid ContractCapability");
    // Capabilities that are no object mean none, not a failure.
    EXPECT_TRUE(
        ContractSpecification::from_dict(Json{{"capabilities", "multiplier"}}).capabilities().supported().empty());
}

TEST(ContractSpecification, EqualityIgnoresMetadata) {
    EXPECT_EQ(share_contract_specification("A", "INR"), share_contract_specification("B", "USD"));
    EXPECT_NE(share_contract_specification("A", "INR"),
              share_contract_specification("A", "INR", Json{{"contract_size", 2}}));
}

TEST(PositionValueModel, RecordsTheValueInputsAsText) {
    const Instrument eurusd = make("EURUSD", MarketId::FOREX, InstrumentType::CURRENCY_PAIR);
    const PositionValueModel model =
        ContractSpecificationResolver().value_model(eurusd, product("FOREX_STANDARD"), core::Decimal("0.10"), 1.1);
    EXPECT_EQ(model.exposure().notional_metadata, (Json{{"quantity", "0.1"},
                                                        {"contract_multiplier", "100000"},
                                                        {"market_price", "1.1"},
                                                        {"calculation_policy", "metadata_only"}}));
    EXPECT_EQ(model.market_price(), core::Decimal("1.1"));
    EXPECT_EQ(model.currency(), "USD");
    EXPECT_EQ(model.exposure().exposure_currency, "USD");
    EXPECT_EQ(model.exposure().exposure_precision, 2);
    EXPECT_EQ(model.exposure().display_format, "{quantity} lots");
    EXPECT_EQ(model.contract_specification().specification_id(), "FOREX_STANDARD_LOT");

    EXPECT_EQ(value_error_of([&] {
                  (void)ContractSpecificationResolver().value_model(eurusd, product("FOREX_STANDARD"), -1, 1.1);
              }),
              "Position quantity cannot be negative.");
    EXPECT_EQ(value_error_of([&] {
                  (void)ContractSpecificationResolver().value_model(eurusd, product("FOREX_STANDARD"), 1, "n/a");
              }),
              "Invalid decimal value: 'n/a'");
}

TEST(ContractSpecificationValidator, ObservesWithoutThrowing) {
    const ContractSpecification spec = forex_contract_specification();
    EXPECT_EQ(ContractSpecificationValidator().observe(&spec),
              (ContractValidationObservation{"FOREX_STANDARD_LOT", true, ""}));
    EXPECT_EQ(ContractSpecificationValidator().observe(nullptr).reason, "missing_contract_specification");
}

}  // namespace
}  // namespace tav::instruments
