// tests/instruments/SessionConversionContextTest.cpp
//
// The preflight's prepare and restore, the frozen context's answers and the
// observation policies of its source.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instruments/ConversionContextError.hpp"
#include "instruments/CurrencyConversionError.hpp"
#include "instruments/ForexConversionPreflight.hpp"
#include "instruments/ConversionTestSupport.hpp"

namespace tav::instruments::testing {
namespace {

using core::Decimal;

const std::vector<std::string> CANONICAL{"AUDUSD", "EURUSD", "GBPUSD", "NZDUSD", "USDCAD", "USDCHF", "USDJPY"};

class SessionContextTest : public ::testing::Test {
protected:
    ConversionFolder folder_;
    std::filesystem::path root_ = folder_ / "ForexConversion";
    InternalForexConversionStore store_{root_};
    ForexConversionPreflight preflight_{ForexCurrencyGraph(CANONICAL), store_};
    const core::UtcTimeNs start_ = utc("2024-03-01T01:00:00");
    const core::UtcTimeNs end_ = utc("2024-03-01T21:30:00");

    InternalConversionDataset register_usdjpy(const std::string& coverage_end) {
        const auto path = root_ / "USDJPY.vaza";
        write_ticks(path, "USDJPY", {{"2024-03-01T00:00:00", 150.0}, {"2024-03-01T21:00:00", 160.0}},
                    "2024-03-01T00:00:00", coverage_end);
        return store_.register_vaza(path, "USDJPY", "dukascopy");
    }
};

TEST_F(SessionContextTest, IdentityAndActivePrimaryRoutesNeedNoStoredData) {
    auto identity = preflight_.prepare("EURUSD", "USD", start_, end_, "dukascopy", false);
    EXPECT_EQ(identity->manifest().path().classification(), "identity");
    EXPECT_TRUE(identity->manifest().datasets().empty());
    EXPECT_EQ(identity->manifest().manifest_id().substr(0, 5), "fxcm-");
    EXPECT_EQ(identity->manifest().manifest_id().size(), 25U);
    EXPECT_EQ(identity->resolve("USD", "USD", start_).rate(), Decimal(1));

    auto eur = preflight_.prepare("eur/usd", "EUR", start_, end_, "dukascopy", false);
    EXPECT_EQ(eur->manifest().active_primary_pairs(), std::vector<std::string>{"EURUSD"});
    EXPECT_TRUE(eur->manifest().datasets().empty());
    EXPECT_EQ(eur->resolve("USD", "EUR", start_, "EURUSD", "EURUSD", RateValue(1.25)).rate().to_string(), "0.8");
    try {
        (void)eur->resolve("GBP", "EUR", start_, "EURUSD");
        FAIL();
    } catch (const CurrencyConversionUnavailable& error) {
        EXPECT_EQ(error.reason(), "outside_frozen_manifest");
    }
    try {
        (void)eur->resolve("USD", "EUR", start_);  // no active price and no stored data
        FAIL();
    } catch (const CurrencyConversionUnavailable& error) {
        EXPECT_EQ(error.reason(), "missing_frozen_observation");
    }
}

TEST_F(SessionContextTest, StoredHistoryIsRequiredAndCarriedForwardOnlyWithinCoverage) {
    EXPECT_EQ(message_of<ConversionCoverageUnavailable>(
                  [&] { (void)preflight_.prepare("EURJPY", "USD", start_, end_, "dukascopy", false); }),
              "Unable to prepare historical account-currency conversion context for this simulation. Required "
              "internal history is unavailable.");
    EXPECT_EQ(message_of<ConversionContextError>(
                  [&] { (void)preflight_.prepare("EURJPY", "USD", end_, start_, "dukascopy", false); }),
              "Replay conversion interval is invalid.");
    EXPECT_THROW((void)preflight_.prepare("EURINR", "USD", start_, end_, "dukascopy"), ConversionRouteUnavailable);

    // Coverage registered to 21:00, the last tick's time: 21:30 is beyond it.
    register_usdjpy("2024-03-01T21:00:00");
    EXPECT_FALSE(store_.find_covering("USDJPY", "dukascopy", start_, end_));
    const auto covered = register_usdjpy("2024-03-01T23:59:59");
    auto context = preflight_.prepare("EURJPY", "USD", start_, end_, "dukascopy", false);
    EXPECT_EQ(context->manifest().datasets(), std::vector<InternalConversionDataset>{covered});
    const auto late = context->resolve("JPY", "USD", end_, "EURJPY");
    EXPECT_EQ(late.rate(), Decimal(1) / Decimal(160));
    EXPECT_EQ(late.conversion_pair_used(), "USDJPY:inverse");
    EXPECT_EQ(late.source_timestamp(), utc("2024-03-01T21:00:00"));
    EXPECT_EQ(context->resolve("JPY", "USD", utc("2024-03-01T20:59:59"), "EURJPY").rate(), Decimal(1) / Decimal(150));

    // The same entry with its coverage cut at 21:00 gives nothing at 21:30.
    InternalConversionDataset cut = covered;
    cut.coverage_end = "2024-03-01T21:00:00+00:00";
    FrozenInternalRateSource source({cut});
    EXPECT_FALSE(source.latest_at_or_before("USDJPY", end_));
    EXPECT_TRUE(source.latest_at_or_before("USDJPY", utc("2024-03-01T21:00:00")));
    context->close();
}

TEST_F(SessionContextTest, CandleOpenIsKnownFromItsOpenTime) {
    const auto path = root_ / "USDJPY_M1.csv";
    write_text(path, "time,open,close\n2024-03-01T11:00:00,150,999\n2024-03-01T12:00:00,151,999\n");
    const auto entry = store_.register_candle_csv(path, "USDJPY", "dukascopy");
    FrozenInternalRateSource source({entry});
    EXPECT_EQ(source.latest_at_or_before("USDJPY", utc("2024-03-01T11:59:59"))->rate(), Decimal(150));
    const auto at_open = source.latest_at_or_before("USDJPY", utc("2024-03-01T12:00:00"));
    EXPECT_EQ(at_open->rate(), Decimal(151));
    EXPECT_EQ(at_open->dataset_type(), "candle");
    EXPECT_FALSE(source.latest_at_or_before("USDJPY", utc("2024-03-01T10:59:59")));
}

TEST_F(SessionContextTest, RestoreAcceptsOnlyTheManifestAsSaved) {
    const auto covered = register_usdjpy("2024-03-01T23:59:59");
    auto prepared = preflight_.prepare("EURJPY", "USD", start_, end_, "dukascopy", false);
    const core::Json saved = prepared->manifest().to_json();
    prepared->close();

    auto restored = preflight_.restore(saved);
    EXPECT_EQ(restored->manifest().to_json(), saved);
    EXPECT_EQ(restored->resolve("JPY", "USD", end_).rate(), Decimal(1) / Decimal(160));

    const std::string inconsistent = "The saved historical conversion manifest is inconsistent.";
    struct Case {
        const char* name;
        std::function<void(core::Json&)> edit;
    };
    const std::vector<Case> cases{
        {"id", [](core::Json& m) { m["manifest_id"] = "fxcm-00000000000000000000"; }},
        {"policy", [](core::Json& m) { m["causal_policy"] = std::string(DEFAULT_CAUSAL_POLICY) + "."; }},
        {"base", [](core::Json& m) { m["primary_base_currency"] = "GBP"; }},
        {"hops", [](core::Json& m) { m["max_hops"] = 4; }},
        {"interval", [](core::Json& m) { m["replay_end"] = "2024-02-01T00:00:00+00:00"; }},
    };
    for (const auto& c : cases) {
        core::Json edited = saved;
        c.edit(edited);
        EXPECT_EQ(message_of<ConversionCoverageUnavailable>([&] { (void)preflight_.restore(edited); }), inconsistent)
            << c.name;
    }
    core::Json bad_code = saved;
    bad_code["account_currency"] = "US";
    EXPECT_EQ(message_of<ConversionContextError>([&] { (void)preflight_.restore(bad_code); }),
              "Invalid currency code: 'US'.");
    core::Json bad_time = saved;
    bad_time["replay_start"] = "yesterday";
    EXPECT_EQ(message_of<ConversionCoverageUnavailable>([&] { (void)preflight_.restore(bad_time); }),
              "The saved historical conversion manifest is invalid.");
    core::Json zero_hops = saved;
    zero_hops["max_hops"] = 0;
    EXPECT_EQ(SessionConversionManifest::from_json(zero_hops).max_hops(), 3);
    EXPECT_NO_THROW((void)preflight_.restore(zero_hops));

    // A saved dataset file changed since: the context cannot be rebuilt.
    write_text(covered.path, "changed");
    EXPECT_EQ(message_of<ConversionCoverageUnavailable>([&] { (void)preflight_.restore(saved); }),
              "Internal historical conversion context is missing or has changed.");
}

TEST_F(SessionContextTest, IntervalWithoutDataAtItsStartIsRefused) {
    register_usdjpy("2024-03-01T23:59:59");
    // Coverage starts at midnight, so find_covering refuses an earlier start;
    // an acquisition that hands back that entry still fails the interval check.
    ForexConversionPreflight acquiring(ForexCurrencyGraph(CANONICAL), store_,
                                       [&](const ConversionGraphStep& step, core::UtcTimeNs, core::UtcTimeNs,
                                           std::string_view, const InternalForexConversionStore& store,
                                           const ConversionProgressCallback*) {
                                           EXPECT_EQ(step.pair(), "USDJPY");
                                           return store.entries().front();
                                       });
    EXPECT_EQ(message_of<ConversionCoverageUnavailable>([&] {
                  (void)acquiring.prepare("EURJPY", "USD", utc("2024-02-29T23:00:00"), end_, "dukascopy");
              }),
              "Unable to prepare historical account-currency conversion context for the complete replay interval.");
    ForexConversionPreflight failing(ForexCurrencyGraph(CANONICAL), store_,
                                     [](const ConversionGraphStep&, core::UtcTimeNs, core::UtcTimeNs, std::string_view,
                                        const InternalForexConversionStore&,
                                        const ConversionProgressCallback*) -> InternalConversionDataset {
                                         throw std::runtime_error("network down");
                                     });
    EXPECT_EQ(message_of<ConversionCoverageUnavailable>([&] {
                  (void)failing.prepare("EURJPY", "USD", utc("2024-02-29T23:00:00"), end_, "dukascopy");
              }),
              "Unable to prepare historical account-currency conversion context because internal acquisition failed.");
}

}  // namespace
}  // namespace tav::instruments::testing
