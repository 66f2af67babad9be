#include <gtest/gtest.h>

#include "CalendarTestSupport.hpp"
#include "instruments/ExchangeCalendarResolver.hpp"
#include "instruments/InstrumentSpecification.hpp"
#include "instruments/dukascopy_instrument_config.hpp"

namespace tav::instruments {
namespace {

using core::Json;

TEST(InstrumentText, PrecisionAndCurrency) {
    const std::pair<double, int> ticks[] = {{0.0001, 4}, {0.01, 2}, {0.05, 2}, {0.00001, 5},
                                            {0.1, 1},    {1.0, 0},  {0.0, 0},  {1e-11, 0}};
    for (const auto& [tick, digits] : ticks) {
        EXPECT_EQ(price_precision_from_tick_size(tick), digits) << tick;
    }
    const std::pair<const char*, const char*> symbols[] = {
        {"EURUSD", "USD"}, {"DEUIDXEUR", "EUR"}, {"USA30IDXUSD", "USD"}, {"JPN225", ""}, {"eurusd", "usd"}};
    for (const auto& [symbol, currency] : symbols) {
        EXPECT_EQ(currency_from_symbol(symbol), currency) << symbol;
    }
}

TEST(InstrumentSpecification, FromTheDukascopyTable) {
    const auto registry = InstrumentSpecificationRegistry::from_dukascopy_config(dukascopy_instrument_config());
    EXPECT_EQ(registry.size(), 17U);

    const auto gold = registry.get("XAUUSD");
    EXPECT_EQ(gold.instrument_type, "metal");
    EXPECT_EQ(gold.market_type, "metal_cfd");
    EXPECT_EQ(gold.exchange, "Dukascopy CFD");
    EXPECT_EQ(gold.calendar_id(), "dukascopy_metal_cfd");
    EXPECT_EQ(gold.price_precision, 2);
    EXPECT_EQ(gold.currency, "USD");
    EXPECT_EQ(gold.market_id, core::MarketId::FOREX);
    EXPECT_EQ(gold.exchange_id, core::ExchangeId::DUKASCOPY_CFD);
    EXPECT_EQ(gold.instrument_type_id, core::InstrumentType::COMMODITY);
    const Json vaza = gold.vaza_metadata();
    EXPECT_EQ(vaza["contract_specification_id"], "METAL_CFD_XAUUSD_100");
    EXPECT_EQ(vaza["contract_unit"], "ounces");
    EXPECT_EQ(vaza["tick_value"], 1.0);
    EXPECT_EQ(vaza["pip_value"], 1.0);
    EXPECT_EQ(vaza["quantity_unit"], "lot");
    EXPECT_EQ(vaza["market_id"], "forex");
    EXPECT_EQ(vaza.begin().key(), "instrument_type");
    EXPECT_EQ(registry.get("XAGUSD").vaza_metadata()["contract_specification_id"], "METAL_CFD_XAGUSD_5000");

    const auto yen = registry.get("  usdjpy ");
    EXPECT_EQ(yen.kind, SpecificationKind::FOREX);
    EXPECT_EQ(yen.price_precision, 2);
    EXPECT_EQ(yen.contract_size, 100000.0);
    EXPECT_EQ(yen.lot_step, 0.01);
    EXPECT_EQ(yen.currency, "JPY");
    EXPECT_EQ(yen.calendar_id(), "forex_utc_sun21_fri23");
    EXPECT_EQ(yen.vaza_metadata()["quantity_unit"], "lot");

    const auto dax = registry.get("DEUIDXEUR");
    EXPECT_EQ(dax.kind, SpecificationKind::INDEX);
    EXPECT_EQ(dax.calendar_id(), "dukascopy_index_cfd");
    EXPECT_EQ(dax.price_precision, 0);
    EXPECT_EQ(dax.vaza_metadata()["quantity_unit"], "unit");
    EXPECT_FALSE(dax.vaza_metadata().contains("contract_unit"));
    EXPECT_EQ(registry.get("USA500IDXUSD").price_precision, 1);

    const auto meta = registry.get("EURUSD").symbol_metadata();
    EXPECT_EQ(meta.instrument_type, core::InstrumentType::CURRENCY_PAIR);
    EXPECT_EQ(meta.trading_calendar, "forex_utc_sun21_fri23");
    EXPECT_EQ(meta.provider_symbols.at("dukascopy"), "EURUSD");
    EXPECT_EQ(meta.provider_metadata.at("dukascopy").at("source"), "instrument_specification");
    EXPECT_EQ(meta.lot_size, 0.01);
}

TEST(InstrumentSpecification, EntriesOutsideTheTable) {
    const auto upper_forex = specification_from_config("EURNOK", Json{{"asset_class", "FOREX"}});
    EXPECT_EQ(upper_forex.kind, SpecificationKind::FOREX);
    const auto bare = specification_from_config("THING", Json::object());
    EXPECT_EQ(bare.kind, SpecificationKind::GENERAL);
    EXPECT_EQ(bare.exchange, "Dukascopy");
    EXPECT_EQ(bare.calendar_id(), "dukascopy_unknown");
    EXPECT_EQ(bare.price_precision, 4);
    const auto oil = specification_from_config("BRENT", Json{{"asset_class", "energy"}, {"lot_step", 0.1}});
    EXPECT_EQ(oil.minimum_quantity, 0.1);  // falls back to the lot step
    EXPECT_EQ(oil.vaza_metadata()["contract_unit"], "units");
    EXPECT_THROW((void)specification_from_config("X", Json{{"pip_size", "tiny"}}), core::ValueError);

    InstrumentSpecificationRegistry empty;
    const auto fallback = empty.get("ABC");
    EXPECT_EQ(fallback.symbol, "ABC");
    EXPECT_EQ(fallback.price_precision, 5);
    EXPECT_EQ(fallback.calendar_id(), "always_open");
    EXPECT_EQ(fallback.default_session_template, "always_open");
    EXPECT_EQ(empty.size(), 0U);
}

TEST(MarketDefinitions, BuiltIns) {
    set_default_calendar_resources_folder(testing::repository_resources());
    const auto registry = default_market_definition_registry();
    ASSERT_EQ(registry.all().size(), 7U);
    EXPECT_EQ(registry.all()[1].calendar.calendar_id(), "NSE_EQ");
    EXPECT_EQ(registry.get("indian_indices").market_id, core::MarketId::UNKNOWN);
    EXPECT_EQ(registry.get("no such market").display_name, "Unknown");
    EXPECT_EQ(registry.get(core::MarketId::US_STOCKS).calendar.calendar_id(), "us_stocks_placeholder");
    EXPECT_TRUE(nse_market_definition().supports_instrument_type("future"));
    EXPECT_FALSE(bse_market_definition().supports_instrument_type("future"));
    EXPECT_FALSE(nse_market_definition().supports_instrument_type("spaceship"));
    const auto fx = forex_market_definition();
    EXPECT_EQ(fx.metadata.at("compatibility_exchange"), "OTC");
    EXPECT_TRUE(fx.capabilities.supports(core::MarketCapability::MARGIN_TRADING));
    EXPECT_EQ(crypto_market_definition().precision.volume_precision, 8);

    MarketDefinitionRegistry replaced({unknown_market_definition(), fx});
    auto changed = unknown_market_definition();
    changed.display_name = "Other";
    replaced.register_definition(changed);
    EXPECT_EQ(replaced.all()[0].display_name, "Other");
}

}  // namespace
}  // namespace tav::instruments
