#include <gtest/gtest.h>

#include <string>

#include "core/Errors.hpp"
#include "core/MarketIdentifiers.hpp"

namespace tav::core {
namespace {

TEST(MarketIdentifiers, EveryValueTextRoundTripsInItsOwnEnumeration) {
    for (const auto& [member, text] : EnumText<MarketId>::VALUES) {
        EXPECT_EQ(enum_text(member), text);
        EXPECT_EQ(parse_enum_strict<MarketId>(text), member);
    }
    for (const auto& [member, text] : EnumText<ExchangeId>::VALUES) {
        EXPECT_EQ(parse_enum_strict<ExchangeId>(text), member);
    }
    for (const auto& [member, text] : EnumText<InstrumentType>::VALUES) {
        EXPECT_EQ(parse_enum_strict<InstrumentType>(text), member);
    }
    // Shared texts resolve per enumeration.
    EXPECT_EQ(parse_enum_strict<MarketId>("forex"), MarketId::FOREX);
    EXPECT_EQ(parse_enum_strict<ExchangeId>("forex"), ExchangeId::FOREX_VIRTUAL);
    EXPECT_EQ(parse_enum_strict<MarketId>("crypto"), MarketId::CRYPTO);
    EXPECT_EQ(parse_enum_strict<ExchangeId>("crypto"), ExchangeId::CRYPTO_VENUE);
    EXPECT_EQ(parse_enum_strict<InstrumentType>("crypto"), InstrumentType::CRYPTO);
    EXPECT_EQ(parse_enum_strict<MarketId>("indian_indices"), MarketId::INDIAN_INDICES);
}

TEST(MarketIdentifiers, StrictParseFailsWhereLenientGivesUnknown) {
    // Value texts are case-sensitive and never trimmed; member names are not values.
    for (const std::string text : {"NSE", " nse", "nse ", "", "FOREX_VIRTUAL", "tokyo"}) {
        SCOPED_TRACE(text);
        try {
            (void)parse_enum_strict<MarketId>(text);
            ADD_FAILURE() << "strict parse accepted '" << text << "'";
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid MarketId");
        }
        EXPECT_EQ(parse_enum_lenient<MarketId>(text), MarketId::UNKNOWN);
        EXPECT_EQ(parse_enum_lenient<ExchangeId>(text), ExchangeId::UNKNOWN);
    }
    EXPECT_THROW((void)parse_enum_strict<ExchangeId>("NSE"), ValueError);
    EXPECT_EQ(parse_enum_lenient<InstrumentType>(std::nullopt), InstrumentType::UNKNOWN);
    EXPECT_EQ(parse_enum_lenient<ExchangeId>("nse"), ExchangeId::NSE);
}

TEST(MarketIdentifiers, EnumOrTextCarriesForeignTextsAndComparesByValueText) {
    const EnumOrText<MarketId> known = MarketId::NSE;
    const EnumOrText<MarketId> same_as_text = std::string("nse");
    const EnumOrText<MarketId> foreign = std::string("lse");
    EXPECT_EQ(known, same_as_text);
    EXPECT_EQ(same_as_text.member(), MarketId::NSE);
    EXPECT_EQ(foreign.text(), "lse");
    EXPECT_EQ(foreign.member(), std::nullopt);
    EXPECT_FALSE(foreign == known);
}

TEST(MarketCapabilities, SupportsParsesTextStrictlyAndNeverFails) {
    const MarketCapabilities caps{{MarketCapability::TICK_REPLAY, MarketCapability::HOLIDAYS}, {}};
    EXPECT_TRUE(caps.supports("tick_replay"));
    EXPECT_TRUE(caps.supports(MarketCapability::HOLIDAYS));
    EXPECT_FALSE(caps.supports("candle_replay"));
    EXPECT_FALSE(caps.supports("TICK_REPLAY"));
    EXPECT_FALSE(caps.supports("no_such_capability"));
    const MarketCapabilities none;
    for (const auto& [member, text] : EnumText<MarketCapability>::VALUES) {
        EXPECT_FALSE(none.supports(member));
        EXPECT_FALSE(none.supports(text));
    }
}

TEST(MarketIdentifiers, RecordsHaveTheirDefaultsAndCompareByValue) {
    EXPECT_EQ((PrecisionDefinition{0.01, 1.0, 2, 0}), (PrecisionDefinition{0.01, 1.0, 2, 0}));
    EXPECT_NE((PrecisionDefinition{0.01, 1.0, 2, 0}), (PrecisionDefinition{0.05, 1.0, 2, 0}));
    const CurrencyDefinition usd{"USD"};
    EXPECT_EQ(usd.display_name, "");
    EXPECT_EQ(usd.precision, 2);
    const TradingRules rules{"nse_equity"};
    EXPECT_TRUE(rules.supports_leverage);
    EXPECT_TRUE(rules.supported_order_types.empty());
    EXPECT_EQ(rules, TradingRules{"nse_equity"});
}

}  // namespace
}  // namespace tav::core
