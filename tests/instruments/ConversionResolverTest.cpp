// tests/instruments/ConversionResolverTest.cpp
//
// Conversion records, the resolver's direct, inverse and route answers, and
// its errors.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instruments/CurrencyConversionError.hpp"
#include "instruments/HistoricalFxConversionResolver.hpp"
#include "instruments/InMemoryHistoricalRateSource.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/ConversionTestSupport.hpp"

namespace tav::instruments::testing {
namespace {

using core::Decimal;

//! Remembers which pairs it was asked for.
class RecordingSource : public InMemoryHistoricalRateSource {
public:
    using InMemoryHistoricalRateSource::InMemoryHistoricalRateSource;
    std::optional<HistoricalRateObservation> latest_at_or_before(std::string_view pair,
                                                                 core::UtcTimeNs at) override {
        asked.insert(std::string(pair));
        return InMemoryHistoricalRateSource::latest_at_or_before(pair, at);
    }
    std::multiset<std::string> asked;
};

HistoricalRateObservation obs(const std::string& pair, const std::string& rate, const std::string& at,
                              const std::string& path = "file") {
    return HistoricalRateObservation(pair, Decimal(rate), utc(at), path, "tick");
}

const auto NOON = utc("2024-03-01T12:00:00");

TEST(ConversionResolver, MissingObservationMessageNamesBothPairsAndTheTime) {
    InMemoryHistoricalRateSource source;
    HistoricalFxConversionResolver resolver(source);
    try {
        (void)resolver.resolve("jpy", " USD ", NOON, "eur/jpy");
        FAIL() << "no exception";
    } catch (const CurrencyConversionUnavailable& error) {
        EXPECT_STREQ(error.what(),
                     "currency_conversion_required: Account-currency conversion unavailable. EURJPY requires JPY "
                     "\u2192 USD conversion. Download historical JPYUSD or USDJPY data covering 2024-03-01 "
                     "12:00:00 UTC and retry. No locally available observation exists at or before this replay "
                     "timestamp.");
        EXPECT_EQ(error.reason(), "missing_observation");
        EXPECT_EQ(error.instrument_symbol(), "EURJPY");
        EXPECT_EQ(error.source_currency(), "JPY");
    }
    const CurrencyConversionUnavailable plain("EUR", "USD", NOON, "", "");
    EXPECT_EQ(plain.reason(), "missing_dataset");
    EXPECT_NE(std::string(plain.what()).find("unavailable. EUR \u2192 USD conversion."), std::string::npos);
}

TEST(ConversionResolver, IdentityDirectAndInverse) {
    RecordingSource source({obs("EURUSD", "1.10", "2024-03-01T11:00:00"), obs("USDEUR", "0.95", "2024-03-01T11:59:00"),
                            obs("USDJPY", "150", "2024-03-01T12:00:00"),
                            obs("USDJPY", "151", "2024-03-01T12:00:00.000000001")});
    HistoricalFxConversionResolver resolver(source);

    const auto same = resolver.resolve("usd", "USD", NOON);
    EXPECT_EQ(same.rate(), Decimal(1));
    EXPECT_EQ(same.orientation(), "identity");
    EXPECT_EQ(same.conversion_pair_used(), "");
    EXPECT_EQ(same.source_timestamp(), NOON);
    EXPECT_TRUE(source.asked.empty());

    // The direct pair wins although the inverse was observed later.
    const auto direct = resolver.resolve("EUR", "USD", NOON);
    EXPECT_EQ(direct.orientation(), "direct");
    EXPECT_EQ(direct.conversion_pair_used(), "EURUSD");
    EXPECT_EQ(direct.rate(), Decimal("1.10"));
    EXPECT_EQ(direct.source_timestamp(), utc("2024-03-01T11:00:00"));

    // At exactly T the observation counts; the one 1 ns later does not.
    const auto inverse = resolver.resolve("JPY", "USD", NOON);
    EXPECT_EQ(inverse.orientation(), "inverse");
    EXPECT_EQ(inverse.rate(), Decimal(1) / Decimal(150));
    EXPECT_EQ(inverse.dataset_path(), "file");
    EXPECT_THROW((void)resolver.resolve("JPY", "USD", NOON - std::chrono::nanoseconds(1)),
                 CurrencyConversionUnavailable);
}

TEST(ConversionResolver, ActiveQuoteServesItsPairWithoutAskingTheSource) {
    RecordingSource source({obs("EURUSD", "2", "2024-03-01T11:00:00")});
    HistoricalFxConversionResolver resolver(source);
    const auto result = resolver.resolve("USD", "EUR", NOON, "EURUSD", "eur/usd", RateValue(1.25));
    EXPECT_EQ(result.rate().to_string(), "0.8");
    EXPECT_EQ(result.orientation(), "inverse");
    EXPECT_EQ(result.dataset_path(), "active-replay");
    EXPECT_EQ(result.source_timestamp(), NOON);
    EXPECT_EQ(source.asked.count("EURUSD"), 0U);

    // An unusable active rate is ignored, never an error.
    for (const RateValue& bad : {RateValue(std::string("")), RateValue(std::string("abc")), RateValue(-1.0)}) {
        EXPECT_EQ(resolver.resolve("USD", "EUR", NOON, "", "EURUSD", bad).rate(), Decimal("0.5"));
    }
}

TEST(ConversionResolver, FrozenPathsAreFollowedExactly) {
    InMemoryHistoricalRateSource source({obs("USDJPY", "150", "2024-03-01T10:00:00", "a"),
                                         obs("GBPUSD", "1.25", "2024-03-01T11:00:00", "b")});
    HistoricalFxConversionResolver resolver(source);
    const std::vector<ConversionGraphStep> inverse{{"JPY", "USD", "USDJPY", "inverse"}};
    const auto one = resolver.resolve_path("JPY", "USD", NOON, inverse);
    EXPECT_EQ(one.orientation(), "inverse");
    EXPECT_EQ(one.conversion_pair_used(), "USDJPY:inverse");

    const std::vector<ConversionGraphStep> two{{"GBP", "USD", "GBPUSD", "direct"}, {"USD", "JPY", "USDJPY", "direct"}};
    const auto route = resolver.resolve_path("GBP", "JPY", NOON, two);
    EXPECT_EQ(route.orientation(), "triangulated");
    EXPECT_EQ(route.conversion_pair_used(), "GBPUSD:direct|USDJPY:direct");
    EXPECT_EQ(route.rate(), Decimal("187.50"));
    EXPECT_EQ(route.source_timestamp(), utc("2024-03-01T11:00:00"));
    EXPECT_EQ(route.dataset_path(), "b|a");

    // The same route given as mappings.
    core::Json mappings = core::Json::array({two[0].to_json(), two[1].to_json()});
    EXPECT_EQ(resolver.resolve_path("GBP", "JPY", NOON, mappings), route);

    struct Case {
        const char* source;
        const char* target;
        core::Json steps;
        const char* message;
    };
    const std::vector<Case> cases{
        {"USD", "JPY", core::Json::array({two[1].to_json(), two[0].to_json()}),
         "Frozen conversion path is not contiguous."},
        {"GBP", "JPY", core::Json::array({{{"source_currency", "GBP"}, {"target_currency", "USD"}, {"pair", "GBPUSD"},
                                           {"orientation", "sideways"}}}),
         "Frozen conversion path is not contiguous."},
        {"GBP", "USD", core::Json::array({{{"source_currency", "GBP"}, {"target_currency", "USD"}, {"pair", "USDGBP"},
                                           {"orientation", "Direct"}}}),
         "Frozen conversion path orientation is invalid."},
        {"GBP", "EUR", core::Json::array({two[0].to_json()}), "Frozen conversion path target is invalid."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message_of<CurrencyConversionError>(
                      [&] { (void)resolver.resolve_path(c.source, c.target, NOON, c.steps); }),
                  c.message);
    }
    try {
        (void)resolver.resolve_path("JPY", "EUR", NOON, core::Json::array());
        FAIL();
    } catch (const CurrencyConversionUnavailable& error) {
        EXPECT_EQ(error.reason(), "missing_frozen_path");
    }
    try {
        (void)resolver.resolve_path("JPY", "USD", utc("2024-03-01T09:00:00"), inverse);
        FAIL();
    } catch (const CurrencyConversionUnavailable& error) {
        EXPECT_EQ(error.reason(), "missing_frozen_observation");
    }
}

TEST(ConversionResolver, RatesCodesAndPairsAreValidated) {
    EXPECT_EQ(validate_conversion_rate(1.1), Decimal("1.1"));
    EXPECT_EQ(validate_conversion_rate(1.1).to_string(), "1.1");
    EXPECT_EQ(validate_conversion_rate(Decimal("1.2500")).to_string(), "1.2500");
    for (const RateValue& bad : {RateValue(0.0), RateValue(-2.0), RateValue(std::nan("")), RateValue(std::string("inf"))}) {
        EXPECT_EQ(message_of<CurrencyConversionError>([&] { (void)validate_conversion_rate(bad); }),
                  "Conversion rate must be finite and positive.");
    }
    EXPECT_EQ(message_of<CurrencyConversionError>([] { (void)validate_conversion_rate(std::string("x1")); }),
              "Conversion rate must be numeric.");
    EXPECT_EQ(message_of<CurrencyConversionError>([] { (void)validate_currency_code("EU1"); }),
              "Invalid currency code: 'EU1'.");
    EXPECT_EQ(normalize_pair_symbol(" eur/usd "), "EURUSD");
    EXPECT_EQ(normalize_pair_symbol("eur_u-sd"), "EURUSD");
    EXPECT_EQ(normalize_pair_symbol("eur usd"), "EUR USD");
    EXPECT_EQ(conversion_iso_text(utc("2024-03-01T12:00:00")), "2024-03-01T12:00:00+00:00");
    EXPECT_EQ(conversion_iso_text(utc("2024-03-01T12:00:00.5")), "2024-03-01T12:00:00.500000+00:00");
    EXPECT_EQ(conversion_iso_text(utc("2024-03-01T12:00:00.000000001")), "2024-03-01T12:00:00.000000001+00:00");
}

TEST(ConversionResolver, ForexPairCurrenciesComeFromMetadataThenSymbol) {
    InstrumentFields fields;
    fields.symbol = "eurjpy";
    fields.currency = "";
    const auto pair = forex_pair_currencies(Instrument(fields));
    EXPECT_EQ(pair, (std::pair<std::string, std::string>{"EUR", "JPY"}));
}

}  // namespace
}  // namespace tav::instruments::testing
