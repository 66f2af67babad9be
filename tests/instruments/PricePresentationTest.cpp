#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/Errors.hpp"
#include "instruments/PricePresentation.hpp"
#include "instruments/TradeUiProjection.hpp"
#include "instruments/price_text.hpp"
#include "instruments/trading_product.hpp"

namespace tav::instruments {
namespace {

using core::Decimal;
using core::ExchangeId;
using core::InstrumentType;
using core::Json;
using core::MarketId;

std::string presentation_value_error_of(const std::function<void()>& run) {
    try {
        run();
    } catch (const core::ValueError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other error: ") + e.what();
    }
    return "";
}

struct Spec {
    std::string symbol = "TEST";
    MarketId market = MarketId::UNKNOWN;
    ExchangeId exchange = ExchangeId::UNKNOWN;
    InstrumentType type = InstrumentType::UNKNOWN;
    std::optional<double> tick_size;
    std::optional<int> precision;
    std::string currency = "USD";
    Json contract = Json::object();

    Spec& with_symbol(std::string v) {
        symbol = std::move(v);
        return *this;
    }
    Spec& on(MarketId m, ExchangeId e, InstrumentType t) {
        market = m;
        exchange = e;
        type = t;
        return *this;
    }
    Spec& tick(std::optional<double> v) {
        tick_size = v;
        return *this;
    }
    Spec& digits(int v) {
        precision = v;
        return *this;
    }
    Spec& in(std::string v) {
        currency = std::move(v);
        return *this;
    }
    Spec& meta(Json v) {
        contract = std::move(v);
        return *this;
    }
};

Instrument price_presentation_make(const Spec& s) {
    InstrumentFields fields;
    fields.symbol = s.symbol;
    fields.market_id = s.market;
    fields.exchange_id = s.exchange;
    fields.instrument_type = s.type;
    fields.tick_size = s.tick_size;
    fields.price_precision = s.precision;
    fields.currency = s.currency;
    fields.contract_metadata = s.contract;
    return Instrument(std::move(fields));
}

Instrument eurusd() {
    return price_presentation_make(Spec()
                    .with_symbol("EURUSD")
                    .on(MarketId::FOREX, ExchangeId::FOREX_VIRTUAL, InstrumentType::CURRENCY_PAIR)
                    .tick(0.00001)
                    .digits(5)
                    .in("usd"));
}

Spec reliance_spec() {
    return Spec()
        .with_symbol("RELIANCE")
        .on(MarketId::NSE, ExchangeId::NSE, InstrumentType::EQUITY)
        .tick(0.05)
        .digits(2)
        .in("INR");
}

Instrument reliance() { return price_presentation_make(reliance_spec()); }

const TradingProduct& presentation_product(std::string_view id) {
    static const TradingProductRegistry registry = default_trading_product_registry();
    return registry.get(id);
}

PricePresentation with_tick(const char* tick, int precision = 2) {
    return PricePresentation(precision, Decimal(tick), std::nullopt, std::nullopt, "USD", "Tick");
}

TEST(PricePresentation, ForexPairUsesPipTerms) {
    const PricePresentation p = PricePresentation::from_metadata(eurusd());
    EXPECT_EQ(p.terminology(), "Pip");
    EXPECT_EQ(p.precision(), 5);
    EXPECT_EQ(p.quote_currency(), "USD");
    EXPECT_EQ(p.input_step(), Decimal("0.0001"));
    EXPECT_EQ(p.input_tooltip(), "Price must align to the pip size 0.00001.");
    EXPECT_EQ(p.normalize(1.234567).to_string(), "1.23457");
    const PriceValidationResult checked = p.validate(1.234567);
    EXPECT_FALSE(checked.is_valid);
    EXPECT_EQ(checked.reason, "tick_mismatch");
    EXPECT_EQ(checked.normalized, Decimal("1.23457"));
}

TEST(PricePresentation, PrecisionAndTerminologyFromMetadata) {
    struct Case {
        const char* name;
        Spec spec;
        int precision;
        const char* terminology;
    };
    const Case cases[] = {
        {"tick decimals when no precision", Spec().tick(0.05), 2, "Tick"},
        {"whole tick", Spec().tick(100.0), 0, "Tick"},
        {"metadata tick when instrument has zero", Spec().tick(0.0).meta({{"tick_size", "0.0025"}}), 4, "Tick"},
        {"point size decimals", Spec().meta({{"point_size", 0.1}}), 1, "Point"},
        {"display precision wins", Spec().tick(0.05).digits(2).meta({{"display_precision", 3}}), 3, "Tick"},
        {"precision clamped", Spec().digits(40), 12, "Point"},
        {"nothing known", Spec(), 5, "Point"},
        {"unusable increments dropped", Spec().meta({{"tick_size", -1}, {"point_size", "x"}}), 5, "Point"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PricePresentation p = PricePresentation::from_metadata(price_presentation_make(c.spec));
        EXPECT_EQ(p.precision(), c.precision);
        EXPECT_EQ(p.terminology(), c.terminology);
    }
    EXPECT_EQ(presentation_value_error_of([] {
                  (void)PricePresentation::from_metadata(price_presentation_make(Spec().meta({{"display_precision", "two"}})));
              }),
              "invalid literal for int() with base 10: 'two'");
}

TEST(PricePresentation, SnapsTiesAwayFromZero) {
    const struct {
        const char* tick;
        const char* price;
        const char* snapped;
    } cases[] = {
        {"0.05", "100.025", "100.05"}, {"0.05", "-100.025", "-100.05"},    {"0.05", "100.024", "100.00"},
        {"0.25", "1.125", "1.25"},     {"0.00001", "1.234565", "1.23457"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.price);
        EXPECT_EQ(with_tick(c.tick).normalize(c.price).to_string(), c.snapped);
    }
    // Without a tick size the grid is the precision shown, so no level is kept finer than it reads.
    EXPECT_EQ(PricePresentation::for_precision(2).normalize(0.1).to_string(), "0.10");
    EXPECT_EQ(PricePresentation::for_precision(2).normalize(0.125).to_string(), "0.13");
    EXPECT_EQ(PricePresentation::for_precision(5).normalize(1.0605042832).to_string(), "1.06050");
}

TEST(PricePresentation, FormatsHalfEvenOnTheDecimalValue) {
    const struct {
        int precision;
        PriceInput value;
        bool grouping;
        const char* text;
    } cases[] = {
        {2, 0.125, false, "0.12"},
        {2, 0.135, false, "0.14"},
        {2, -0.001, false, "-0.00"},
        {2, 1234567.891, true, "1,234,567.89"},
        {0, 2.5, false, "2"},
        {5, "1.1", false, "1.10000"},
        {2, Decimal("-1234.565"), true, "-1,234.56"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PricePresentation::for_precision(c.precision).format(c.value, c.grouping), c.text);
    }
    EXPECT_EQ(presentation_value_error_of([] { (void)PricePresentation().format("abc"); }), "Price must be numeric.");
    EXPECT_EQ(presentation_value_error_of([] { (void)PricePresentation().format(std::numeric_limits<double>::infinity()); }),
              "Price must be finite.");
    EXPECT_EQ(presentation_value_error_of([] { (void)PricePresentation().normalize("nan"); }), "Price must be finite.");
    EXPECT_EQ(PricePresentation::from_metadata(reliance()).format_descriptive(123456.5), "\u20B9123,456.50");
    EXPECT_EQ(PricePresentation::from_metadata(reliance()).format_descriptive(1.5, false), "1.50");
}

TEST(PricePresentation, ValidateReportsInsteadOfThrowing) {
    const PricePresentation p = with_tick("0.05");
    EXPECT_EQ(p.validate(0).reason, "not_positive");
    EXPECT_TRUE(p.validate(0, true).is_valid);
    const PriceValidationResult negative = p.validate(-1);
    EXPECT_EQ(negative.reason, "not_positive");
    EXPECT_EQ(negative.normalized, Decimal("-1"));
    const PriceValidationResult junk = p.validate("junk");
    EXPECT_EQ(junk, (PriceValidationResult{false, std::nullopt, std::nullopt, "not_finite"}));
    const PriceValidationResult ok = p.validate("100.05");
    EXPECT_TRUE(ok.is_valid);
    EXPECT_EQ(ok.reason, "");
}

TEST(PricePresentation, InputStepFollowsPipPrecisionParity) {
    const struct {
        int precision;
        const char* pip_step;
        const char* point_step;
    } cases[] = {
        {5, "0.0001", "0.00001"}, {4, "0.0001", "0.0001"}, {3, "0.01", "0.001"}, {1, "1", "0.1"}, {0, "1", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.precision);
        EXPECT_EQ(PricePresentation(c.precision, std::nullopt, std::nullopt, std::nullopt, "", "Pip").input_step(),
                  Decimal(c.pip_step));
        EXPECT_EQ(PricePresentation::for_precision(c.precision).input_step(), Decimal(c.point_step));
    }
    // A declared pip size wins, and a pip instrument's tick never sets its step.
    EXPECT_EQ(PricePresentation(3, Decimal("0.001"), Decimal("0.05"), std::nullopt, "", "Pip").input_step(),
              Decimal("0.05"));
    EXPECT_EQ(with_tick("0.05").input_step(), Decimal("0.05"));
    EXPECT_EQ(PricePresentation::for_precision(3).input_tooltip(), "Price supports 3 decimal places.");
}

TEST(AccountMoney, RoundsHalfUpAndGroups) {
    const struct {
        PriceInput value;
        const char* currency;
        const char* text;
    } cases[] = {
        {0.125, "USD", "USD 0.13"},
        {-0.004, "USD", "USD -0.00"},
        {-0.004, "INR", "INR 0.00"},
        {1000, "inr", "INR 1,000.00"},
        {100000, "INR", "INR 1,00,000.00"},
        {12345678.9, "INR", "INR 1,23,45,678.90"},
        {-12345678.9, "INR", "INR -1,23,45,678.90"},
        {999.995, "INR", "INR 1,000.00"},
        {1234567.5, "", "USD 1,234,567.50"},
        {Decimal("2.675"), "eur", "EUR 2.68"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_account_money(c.value, c.currency), c.text);
    }
    EXPECT_EQ(presentation_value_error_of([] { (void)format_account_money("ten", "USD"); }), "Price must be numeric.");
}

TEST(SpreadValue, WidensToTheSpreadsOwnDecimals) {
    const Instrument pair = eurusd();
    EXPECT_EQ(format_spread_value(0.0002, pair), "0.00020");
    EXPECT_EQ(format_spread_value(0.000125, pair), "0.000125");
    EXPECT_EQ(format_spread_value(0.00001, pair), "0.00001");
    // Float noise beyond base precision + 2 is rounded away, not shown.
    EXPECT_EQ(format_spread_value(0.1 + 0.2, pair), "0.30000");
    EXPECT_EQ(format_spread_value(std::nullopt, pair), "\u2014");
    EXPECT_EQ(format_spread_value(0.5, reliance()), "0.50");
}

TEST(AccountCapitalPresentation, CashDeliveryIsFullyFunded) {
    const AccountCapitalPresentation delivery = account_capital_presentation(presentation_product("NSE_DELIVERY"));
    EXPECT_TRUE(delivery.cash_funded);
    EXPECT_EQ(delivery.label_for("used_margin"), "Invested Capital");
    EXPECT_EQ(delivery.label_for("free_margin"), "Available Cash");
    EXPECT_EQ(delivery.label_for("margin_level"), std::nullopt);
    EXPECT_EQ(delivery.tooltip_for("margin_level"), "Not applicable to a fully funded cash-delivery product.");

    // Intraday has no overnight holding and MTF is margin funded: both speak margin.
    for (const char* id : {"NSE_MIS", "NSE_MTF", "FOREX_STANDARD"}) {
        SCOPED_TRACE(id);
        const AccountCapitalPresentation p = account_capital_presentation(presentation_product(id));
        EXPECT_FALSE(p.cash_funded);
        EXPECT_EQ(p.label_for("margin_level"), "Margin Level");
    }
    EXPECT_EQ(account_capital_presentation(nullptr), AccountCapitalPresentation::margin_presentation());
    EXPECT_EQ(delivery.label_for("equity"), std::nullopt);
    EXPECT_EQ(delivery.tooltip_for("equity"), "");
}

TEST(TradeUiProjection, LotInstrumentShowsFourMetrics) {
    TradeUiAccountFigures account;
    account.account_currency = "usd";
    account.leverage = 100.7;
    account.margin = Decimal("1234.5");
    const TradeUiProjection projection = TradeUiProjection::from_metadata(eurusd(), presentation_product("FOREX_STANDARD"), account);
    EXPECT_EQ(projection.product_symbol, "Forex Standard / EURUSD");
    EXPECT_EQ(projection.market, "Forex");
    EXPECT_EQ(projection.exchange, "Forex");
    EXPECT_EQ(projection.quantity_label, "Lots");
    EXPECT_EQ(projection.quantity_maximum, 100.0);
    EXPECT_EQ(projection.quantity_step, 0.01);
    EXPECT_EQ(projection.account_currency, "USD");
    EXPECT_EQ(
        projection.metrics,
        (std::vector<TicketMetric>{
            {"Contract Size", "100,000", "Base units represented by one lot."},
            {"Pip Value", "Instrument rate", "Account-currency pip value depends on the instrument conversion rate."},
            {"Leverage", "1:100", "Leverage used by the certified margin model."},
            {"Margin", "USD 1,234.50", "Margin currently reserved in the account currency."},
        }));
    EXPECT_EQ(projection.format_quantity(Decimal("0.1")), "0.10");
    EXPECT_EQ(projection.format_price(1.1), "1.10000");
    EXPECT_EQ(projection.format_price(std::nullopt), "");
    EXPECT_EQ(projection.format_money(0.125), "USD 0.13");

    // Equal inputs give equal projections; a changed margin does not.
    EXPECT_EQ(projection, TradeUiProjection::from_metadata(eurusd(), presentation_product("FOREX_STANDARD"), account));
    account.margin = Decimal("1234.51");
    EXPECT_NE(projection, TradeUiProjection::from_metadata(eurusd(), presentation_product("FOREX_STANDARD"), account));
    account.leverage = 0;
    EXPECT_EQ(TradeUiProjection::from_metadata(eurusd(), presentation_product("FOREX_STANDARD"), account).metrics[2].value, "1:1");
}

TEST(TradeUiProjection, CashDeliveryShareShowsCapitalMetrics) {
    TradeUiAccountFigures account;
    account.account_currency = "INR";
    account.margin = Decimal("250000");
    account.available_capital = Decimal("1234567.891");
    Spec spec = reliance_spec().meta({{"lot_size", 1}});
    const TradeUiProjection projection = TradeUiProjection::from_metadata(price_presentation_make(spec), presentation_product("NSE_DELIVERY"), account);
    EXPECT_EQ(projection.market, "India");
    EXPECT_EQ(projection.quantity_label, "Shares");
    EXPECT_EQ(projection.quantity_maximum, 1000000000.0);
    EXPECT_EQ(projection.format_quantity(3), "3");
    std::vector<std::string> labels;
    for (const auto& metric : projection.metrics) {
        labels.push_back(metric.label);
    }
    // A lot size of 1 says nothing and is left out.
    EXPECT_EQ(labels, (std::vector<std::string>{"Exchange", "Tick Size", "Product Type", "Invested Capital",
                                                "Available Cash"}));
    EXPECT_EQ(projection.metrics[1].value, "0.05");
    EXPECT_EQ(projection.metrics[2].value, "NSE Delivery");
    EXPECT_EQ(projection.metrics[3].value, "INR 2,50,000.00");
    EXPECT_EQ(projection.metrics[4].value, "INR 12,34,567.89");

    spec.meta({{"lot_size", 25}}).tick(std::nullopt);
    const TradeUiProjection intraday = TradeUiProjection::from_metadata(price_presentation_make(spec), presentation_product("NSE_MIS"), account);
    labels.clear();
    for (const auto& metric : intraday.metrics) {
        labels.push_back(metric.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Exchange", "Tick Size", "Lot Size", "Product Type", "Margin"}));
    EXPECT_EQ(intraday.metrics[1].value, "Not specified");
    EXPECT_EQ(intraday.metrics[2].value, "25");
    EXPECT_EQ(intraday.metrics[4].value, "INR 250,000.00");
    EXPECT_EQ(presentation_value_error_of([&] { (void)intraday.format_quantity(-1); }), "Position quantity cannot be negative.");
}

}  // namespace
}  // namespace tav::instruments
