// tests/instruments/FxcpBinderTest.cpp
//
// The pack rate source, binding a session over stored packs, and rebuilding
// it from a saved manifest.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instruments/ConversionContextError.hpp"
#include "instruments/CurrencyConversionError.hpp"
#include "instruments/FxcpBinder.hpp"
#include "instruments/FxcpError.hpp"
#include "instruments/FxcpRateSource.hpp"
#include "instruments/FxcpTestSupport.hpp"

namespace tav::instruments::testing {
namespace {

namespace fs = std::filesystem;
using core::Decimal;

const Observations USDJPY_DAY{{"2024-03-01T00:00:00", 150.0}, {"2024-03-01T12:00:00", 160.0}};

std::string reason_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const CurrencyConversionUnavailable& error) {
        return error.reason();
    }
    return "no error";
}

using FxcpRateSourceTest = FxcpStoreFixture;

TEST_F(FxcpRateSourceTest, AnswersTheLatestObservationWithinCoverageOnly) {
    const auto day = write("USDJPY", "2024-03-01T00:00:00", "2024-03-01T18:00:00", USDJPY_DAY);
    FxcpRateSource source(store_, {day});
    const auto at_noon = source.latest_at_or_before("usd/jpy", utc("2024-03-01T12:00:00"));
    ASSERT_TRUE(at_noon);
    EXPECT_EQ(at_noon->rate(), Decimal(160));
    EXPECT_EQ(at_noon->timestamp(), utc("2024-03-01T12:00:00"));
    EXPECT_EQ(at_noon->dataset_path(), day.path);
    EXPECT_EQ(at_noon->dataset_type(), "fxcp");
    EXPECT_EQ(source.latest_at_or_before("USDJPY", utc("2024-03-01T11:59:59.999999999"))->rate(), Decimal(150));
    // Carried forward up to the coverage end (floored), never past it.
    EXPECT_EQ(source.latest_at_or_before("USDJPY", utc("2024-03-01T18:00:00.000000999"))->rate(), Decimal(160));
    EXPECT_FALSE(source.latest_at_or_before("USDJPY", utc("2024-03-01T18:00:00.000001")));
    EXPECT_FALSE(source.latest_at_or_before("USDJPY", utc("2024-02-29T23:59:59")));
    EXPECT_FALSE(source.latest_at_or_before("EURUSD", utc("2024-03-01T12:00:00")));
}

TEST_F(FxcpRateSourceTest, EqualTimesFromOverlappingPacksGoToTheGreaterSegmentId) {
    const auto first = write("USDJPY", "2024-03-01T00:00:00", "2024-03-01T18:00:00",
                             {{"2024-03-01T00:00:00", 150.0}, {"2024-03-01T06:00:00", 151.0}}, "a");
    const auto second = write("USDJPY", "2024-03-01T06:00:00", "2024-03-01T20:00:00",
                              {{"2024-03-01T06:00:00", 152.0}}, "b");
    const auto& greater = first.segment_id > second.segment_id ? first : second;
    for (const auto& order : {std::vector<FxcpSegment>{first, second}, std::vector<FxcpSegment>{second, first}}) {
        FxcpRateSource source(store_, order);
        const auto answer = source.latest_at_or_before("USDJPY", utc("2024-03-01T07:00:00"));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->dataset_path(), greater.path);
        // After the first pack's coverage only the second answers.
        EXPECT_EQ(source.latest_at_or_before("USDJPY", utc("2024-03-01T19:00:00"))->rate(), Decimal(152));
    }
}

TEST_F(FxcpRateSourceTest, TheMemoAnswersARepeatedLookupOnly) {
    const auto day = write("USDJPY", "2024-03-01T00:00:00", "2024-03-01T18:00:00", USDJPY_DAY);
    FxcpRateSource source(store_, {day});
    const auto t1 = utc("2024-03-01T01:00:00");
    const auto t2 = utc("2024-03-01T13:00:00");
    (void)source.latest_at_or_before("USDJPY", t1);
    (void)source.latest_at_or_before("USDJPY", t1);
    EXPECT_EQ(source.cache_hits(), 1U);
    (void)source.latest_at_or_before("USDJPY", t2);
    EXPECT_EQ(source.latest_at_or_before("USDJPY", t1)->rate(), Decimal(150));
    EXPECT_EQ(source.latest_at_or_before("EURUSD", t1), std::nullopt) << "another pair at the same time misses";
    EXPECT_EQ(source.lookups(), 5U);
    EXPECT_EQ(source.cache_hits(), 1U);
    // A pack changed after it was loaded does not matter: nothing is read again.
    fs::remove(day.path);
    EXPECT_EQ(source.latest_at_or_before("USDJPY", t2)->rate(), Decimal(160));
    EXPECT_EQ(message_of<FxcpFormatError>([&] { FxcpRateSource(store_, {day}); }),
              "FXCP segment is missing or has changed.");
}

class FxcpBinderTest : public FxcpStoreFixture {
protected:
    FxcpBinder binder_{FxcpStore(internal_)};
    const core::UtcTimeNs start_ = utc("2024-03-01T01:00:00.0000004");
    const core::UtcTimeNs end_ = utc("2024-03-01T17:00:00");
};

TEST_F(FxcpBinderTest, IdentityAndOwnPairRoutesNeedNoPack) {
    const auto identity = binder_.bind("EURUSD", "usd", start_, end_, "dukascopy");
    EXPECT_EQ(identity->manifest().path().classification(), "identity");
    EXPECT_TRUE(identity->manifest().segments().empty());
    EXPECT_EQ(identity->resolve("USD", "USD", start_).rate(), Decimal(1));
    EXPECT_NO_THROW((void)binder_.bind_runtime_ready("EURUSD", "USD", start_, end_, "dukascopy"));

    const auto own = binder_.bind("eur/usd", "EUR", start_, end_, "dukascopy");
    const auto& manifest = own->manifest();
    EXPECT_EQ(manifest.active_primary_pairs(), std::vector<std::string>{"EURUSD"});
    EXPECT_TRUE(manifest.segments().empty());
    EXPECT_EQ(manifest.path().steps().at(0).label(), "EURUSD:inverse");
    EXPECT_EQ(manifest.replay_start(), "2024-03-01T01:00:00+00:00");
    EXPECT_EQ(manifest.manifest_id().rfind("fxcpm-", 0), 0U);
    EXPECT_EQ(manifest.manifest_id().size(), 30U);
    EXPECT_EQ(own->resolve("USD", "EUR", start_, "EURUSD", "EURUSD", RateValue(1.25)).rate().to_string(), "0.8");
    EXPECT_EQ(reason_of([&] { (void)own->resolve("USD", "EUR", start_, "EURUSD"); }), "missing_frozen_observation");

    const std::string message = message_of<ConversionCoverageUnavailable>(
        [&] { (void)binder_.bind_runtime_ready("EURUSD", "EUR", start_, end_, "dukascopy"); });
    EXPECT_EQ(message.rfind("Conversion artifact is not causally resolvable at replay start: "
                            "currency_conversion_required: ",
                            0),
              0U)
        << message;
}

TEST_F(FxcpBinderTest, CrossPairBindsOverPacksOfItsQuoteCurrency) {
    const auto early = write("USDJPY", "2024-03-01T00:00:00", "2024-03-01T12:00:00", USDJPY_DAY);
    const auto late = write("USDJPY", "2024-03-01T12:00:00", "2024-03-01T18:00:00",
                            {{"2024-03-01T12:00:00", 160.0}});
    const auto context = binder_.bind_runtime_ready("EURJPY", "USD", start_, end_, "Dukascopy");
    EXPECT_EQ(context->manifest().path().steps().at(0).label(), "USDJPY:inverse");
    EXPECT_EQ(context->manifest().segments(), (std::vector<FxcpSegment>{early, late}));
    EXPECT_TRUE(context->manifest().active_primary_pairs().empty());

    const auto result = context->resolve("JPY", "USD", utc("2024-03-01T12:30:00"), "EURJPY");
    EXPECT_EQ(result.rate(), Decimal(1) / Decimal(160));
    EXPECT_EQ(result.orientation(), "inverse");
    EXPECT_EQ(result.dataset_path(), late.path);
    EXPECT_EQ(context->resolve("JPY", "USD", utc("2024-03-01T05:00:00")).rate(), Decimal(1) / Decimal(150));
    EXPECT_EQ(reason_of([&] { (void)context->resolve("JPY", "USD", utc("2024-03-01T18:00:01")); }),
              "missing_frozen_observation");
    EXPECT_EQ(reason_of([&] { (void)context->resolve("EUR", "USD", start_); }), "outside_frozen_fxcp_manifest");
    EXPECT_EQ(context->resolve("GBP", "GBP", start_).orientation(), "identity");
    EXPECT_EQ(message_of<FxcpError>([&] { (void)context->resolve("JP", "USD", start_); }),
              "Invalid currency code: 'JP'.");
}

TEST_F(FxcpBinderTest, MissingCoverageAndBadInputStopTheBinding) {
    (void)write("USDJPY", "2024-01-01T00:00:00", "2024-01-20T00:00:00", {{"2024-01-01T00:00:00", 140.0}});
    EXPECT_EQ(message_of<ConversionCoverageUnavailable>([&] {
                  (void)binder_.bind("EURJPY", "USD", utc("2024-01-01T00:00:00"), utc("2024-01-31T23:59:00.5"),
                                     "dukascopy");
              }),
              "Conversion coverage required before monetary trading: USDJPY 2024-01-01T00:00:00+00:00 to "
              "2024-01-31T23:59:00.500000+00:00.");
    EXPECT_EQ(message_of<ConversionContextError>([&] { (void)binder_.bind("EUR", "USD", start_, end_, "d"); }),
              "Invalid supported Forex pair: 'EUR'.");
    EXPECT_EQ(message_of<FxcpError>([&] { (void)binder_.bind("EURJPY", "US1", start_, end_, "d"); }),
              "Invalid currency code: 'US1'.");
    EXPECT_THROW((void)binder_.bind("EURJPY", "INR", start_, end_, "d"), ConversionRouteUnavailable);
}

class FxcpRestoreTest : public FxcpBinderTest {
protected:
    FxcpSegment pack_ = write("USDJPY", "2024-03-01T00:00:00", "2024-03-01T18:00:00", USDJPY_DAY);

    core::Json saved() { return binder_.bind("EURJPY", "USD", start_, end_, "dukascopy")->manifest().to_json(); }
};

TEST_F(FxcpRestoreTest, RestoresTheSameContextFromItsSavedManifest) {
    const core::Json payload = saved();
    EXPECT_EQ(payload.at("segments").at(0), pack_.to_json());
    EXPECT_EQ(payload.at("fxcp_version"), 1);
    const auto restored = binder_.restore(payload);
    EXPECT_EQ(restored->manifest().to_json(), payload);
    EXPECT_EQ(restored->resolve("JPY", "USD", utc("2024-03-01T13:00:00")).rate(), Decimal(1) / Decimal(160));

    // The id commits to the interval.
    EXPECT_NE(binder_.bind("EURJPY", "USD", start_, utc("2024-03-01T16:00:00"), "dukascopy")->manifest().manifest_id(),
              payload.at("manifest_id").get<std::string>());
}

TEST_F(FxcpRestoreTest, RefusesEditedManifests) {
    const std::string unsupported = "Saved FXCP manifest version or causal policy is unsupported.";
    const std::string inconsistent = "Saved FXCP manifest is inconsistent.";
    struct Case {
        const char* name;
        std::function<void(core::Json&)> edit;
        std::string message;
    };
    const std::vector<Case> cases{
        {"version 2", [](core::Json& p) { p["fxcp_version"] = 2; }, unsupported},
        {"no version", [](core::Json& p) { p.erase("fxcp_version"); }, unsupported},
        {"policy changed", [](core::Json& p) { p["causal_policy"] = "latest"; }, unsupported},
        {"fingerprint edited", [](core::Json& p) { p["segments"][0]["fingerprint"] = std::string(64, '0'); },
         inconsistent},
        {"interval edited", [](core::Json& p) { p["replay_end"] = "2024-03-01T17:00:01+00:00"; }, inconsistent},
        {"id edited", [](core::Json& p) { p["manifest_id"] = "fxcpm-000000000000000000000000"; }, inconsistent},
        {"segment dropped", [](core::Json& p) { p["segments"] = core::Json::array(); }, inconsistent},
    };
    for (const auto& c : cases) {
        core::Json payload = saved();
        c.edit(payload);
        EXPECT_EQ(message_of<ConversionCoverageUnavailable>([&] { (void)binder_.restore(payload); }), c.message)
            << c.name;
    }
}

// Whatever goes wrong, restore raises the conversion-context error the shell's
// restore handles; nothing else escapes.
TEST_F(FxcpRestoreTest, EveryFailureReachesTheCallerAsMissingCoverage) {
    const std::string inconsistent = "Saved FXCP manifest is inconsistent.";
    for (const char* key : {"manifest_id", "primary_symbol", "account_currency", "provider_id", "replay_start",
                            "replay_end", "path"}) {
        core::Json payload = saved();
        payload.erase(key);
        EXPECT_EQ(message_of<ConversionCoverageUnavailable>([&] { (void)binder_.restore(payload); }), inconsistent)
            << key;
    }
    struct Case {
        const char* name;
        std::function<void(core::Json&)> edit;
    };
    const std::vector<Case> unreadable{
        {"not a mapping", [](core::Json& p) { p = core::Json::array(); }},
        {"time unreadable", [](core::Json& p) { p["replay_start"] = "yesterday"; }},
        {"bad account code", [](core::Json& p) { p["account_currency"] = "DOLLAR"; }},
        {"bad path step", [](core::Json& p) { p["path"]["steps"][0]["orientation"] = "sideways"; }},
        {"segments not a list", [](core::Json& p) { p["segments"] = "none"; }},
        {"version not a number", [](core::Json& p) { p["fxcp_version"] = 1.5; }},
    };
    for (const auto& c : unreadable) {
        core::Json payload = saved();
        c.edit(payload);
        EXPECT_EQ(message_of<ConversionCoverageUnavailable>([&] { (void)binder_.restore(payload); }), inconsistent)
            << c.name;
    }

    const core::Json payload = saved();
    write_bytes(pack_.path, {std::byte{0}});
    EXPECT_EQ(message_of<ConversionCoverageUnavailable>([&] { (void)binder_.restore(payload); }),
              "FXCP segment is missing or has changed.");
    fs::remove(pack_.path);
    EXPECT_EQ(message_of<ConversionCoverageUnavailable>([&] { (void)binder_.restore(payload); }),
              "FXCP segment is missing or has changed.");
    write_text(store_.index_path(), "garbage");  // restore does not read the index
    EXPECT_THROW((void)binder_.restore(payload), ConversionCoverageUnavailable);
}

}  // namespace
}  // namespace tav::instruments::testing
