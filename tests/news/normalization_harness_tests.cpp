#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "news/NewsFixtures.hpp"
#include "news/NormalizationHarness.hpp"

namespace tav::news {
namespace {

using core::Json;

TEST(FixtureNewsNormalizer, BuildsAndNormalisesAnEvent) {
    Json raw = test::cpi_raw();
    raw["provider_key"] = "Forex-Factory";
    raw["currency"] = " usd ";
    raw["title"] = "  Core CPI m/m ";
    raw["actual_pending"] = true;
    raw["tags"] = {"inflation"};
    const NormalizedNewsEvent event = test::normalized(raw);
    EXPECT_EQ(event->provider_key, "forex_factory");
    EXPECT_EQ(event->currency, "USD");
    EXPECT_EQ(event->title, "Core CPI m/m");
    EXPECT_EQ(event->normalized_title, "core cpi m/m");
    EXPECT_EQ(event->impact, NormalizedImpact::HIGH);
    EXPECT_EQ(event->scheduled_utc, core::parse_iso_datetime("2026-03-11T12:30:00Z")->utc_us());
    EXPECT_EQ(event->utc_offset_minutes, -240);
    EXPECT_EQ(event->timezone_confidence, "exact");
    EXPECT_EQ(event->values.at("actual").value_status, NewsValueStatus::PENDING);
    EXPECT_EQ(event->values.at("forecast").numeric_value, core::Decimal("0.3"));
    EXPECT_EQ(event->values.at("revised").value_status, NewsValueStatus::MISSING);
    EXPECT_EQ(event->tags, std::vector<std::string>{"inflation"});
    EXPECT_EQ(event->source.provider_raw, raw);
    EXPECT_EQ(event->source.raw_payload_ref, "raw:sha256:" + *event->source.raw_payload_hash);
    EXPECT_TRUE(NormalizedNewsEventValidator().validate(event).passed);

    // A built record normalises fields handed to it directly as well.
    NormalizedNewsEventFields fields = event.fields();
    fields.provider_key = "Forex Factory";
    fields.country = " gb ";
    fields.normalized_title = "";
    const NormalizedNewsEvent rebuilt(fields);
    EXPECT_EQ(rebuilt->provider_key, "forex_factory");
    EXPECT_EQ(rebuilt->country, "GB");
    EXPECT_EQ(rebuilt->normalized_title, "core cpi m/m");
}

TEST(FixtureNewsNormalizer, DerivesStableIdentities) {
    // The identities stored for a tentative event without provider ids; computed once
    // from the identity recipe and pinned, since the database merges by them.
    const Json raw = {{"title", "Treasury Currency Report"}, {"currency", "USD"},
                      {"country", "US"},                     {"impact", "Medium"},
                      {"time_status", "tentative"},          {"local_date", "2026-01-10"},
                      {"local_time", "All Day"},             {"source_timezone", "America/New_York"}};
    Json without_time = raw;
    without_time.erase("local_time");
    const NormalizedNewsEvent event = test::normalized(without_time);
    EXPECT_EQ(event->provider_event_id, "8960dc7cfb52c82c");
    EXPECT_EQ(event->provider_release_id, "c11a6fecde5411e0");
    EXPECT_EQ(event->internal_event_id, "doza:event:v1:d11cd8f3daf7e9f5");
    EXPECT_EQ(event->release_id, "doza:release:v1:286d8d645df083c5");
    EXPECT_FALSE(event->scheduled_utc);
    EXPECT_EQ(event->timezone_confidence, "unknown");

    // A local time text is part of the release identity but gives no instant to a tentative event.
    const NormalizedNewsEvent timed = test::normalized(raw);
    EXPECT_EQ(timed->internal_event_id, event->internal_event_id);
    EXPECT_NE(timed->provider_release_id, event->provider_release_id);
    EXPECT_FALSE(timed->scheduled_utc);
    EXPECT_EQ(test::normalized(without_time), event) << "the same row gives the same event";
}

TEST(FixtureNewsNormalizer, RefusesRowsItCannotRead) {
    Json no_date = test::cpi_raw();
    no_date.erase("local_date");
    Json bad_date = test::cpi_raw();
    bad_date["local_date"] = "2026-13-01";
    Json bad_time = test::cpi_raw();
    bad_time["local_time"] = "8";
    Json bad_zone = test::cpi_raw();
    bad_zone["source_timezone"] = "../zoneinfo/UTC";
    for (const Json& raw : {no_date, bad_date, bad_time, bad_zone}) {
        EXPECT_THROW((void)test::normalized(raw), core::ValueError) << core::dump_json(raw);
    }
    EXPECT_THROW((void)test::normalized(Json::array()), core::TypeError);

    Json unknown_zone = test::cpi_raw();
    unknown_zone["source_timezone"] = "Mars/Olympus";
    const NormalizedNewsEvent read_as_utc = test::normalized(unknown_zone);
    EXPECT_EQ(read_as_utc->timezone_confidence, "provider_default");
    EXPECT_EQ(read_as_utc->source_timezone, "Mars/Olympus");
    EXPECT_EQ(read_as_utc->utc_offset_minutes, 0);
}

TEST(NormalizationHarness, DefaultFixturesPass) {
    const NormalizationHarness harness;
    const auto& fixtures = default_normalization_fixtures();
    ASSERT_EQ(fixtures.size(), 14U);
    const HarnessReport report = harness.run(fixtures);
    EXPECT_TRUE(report.passed);
    EXPECT_TRUE(report.failed_fixture_names().empty());
    for (const FixtureValidationResult& result : report.results) {
        EXPECT_TRUE(result.passed) << result.fixture_name << " " << result.exception.value_or("")
                                   << (result.comparison_errors.empty() ? "" : result.comparison_errors.front());
    }
    const FixtureValidationResult& malformed = report.results[10];
    ASSERT_EQ(malformed.fixture_name, "malformed-event");
    ASSERT_TRUE(malformed.validation_report);
    EXPECT_EQ(malformed.validation_report->error_codes(), (std::vector<std::string>{"missing-title",
                                                                                    "missing-scheduled-utc"}));

    // The generation time is fixed, so two runs give equal events.
    const HarnessReport again = harness.run(fixtures);
    for (std::size_t i = 0; i < report.results.size(); ++i) {
        EXPECT_EQ(report.results[i].event, again.results[i].event) << report.results[i].fixture_name;
    }
    EXPECT_EQ(report.results[0].event.value()->created_utc, core::parse_iso_datetime("2026-01-01T00:00:00Z")->utc_us());
}

TEST(NormalizationHarness, ReportsFailures) {
    const Json tentative = default_normalization_fixtures()[1].raw_event;
    Json bad_date = tentative;
    bad_date["local_date"] = "2026-13-01";
    const std::vector<NormalizationFixture> fixtures = {
        {"wrong-impact", test::cpi_raw(), {{"impact", "medium"}, {"currency", "USD"}}},
        {"path-through-nothing", tentative, {{"scheduled_utc.isoformat", "2026-01-10T00:00:00+00:00"}}},
        {"path-through-nothing-invalid", tentative, {{"scheduled_utc.isoformat", "x"}}, false},
        {"bad-date", bad_date, {}},
        {"bad-date-invalid", bad_date, {}, false},
        {"unknown-field", tentative, {{"values.consensus", nullptr}}},
    };
    const HarnessReport report = NormalizationHarness().run(fixtures);
    EXPECT_FALSE(report.passed);
    EXPECT_EQ(report.failed_fixture_names(),
              (std::vector<std::string>{"wrong-impact", "path-through-nothing", "bad-date", "unknown-field"}));

    const FixtureValidationResult& wrong = report.results[0];
    ASSERT_TRUE(wrong.event);
    EXPECT_EQ(wrong.comparison_errors, std::vector<std::string>{R"(impact: expected "medium", got "high")"});

    const FixtureValidationResult& nothing = report.results[1];
    EXPECT_FALSE(nothing.event);
    EXPECT_FALSE(nothing.validation_report);
    EXPECT_EQ(nothing.exception, "KeyError: 'scheduled_utc.isoformat' leads nowhere");
    EXPECT_TRUE(report.results[2].passed);
    EXPECT_EQ(report.results[3].exception, "ValueError: Invalid local date: 2026-13-01");
    EXPECT_TRUE(report.results[4].passed);

    EXPECT_TRUE(NormalizationHarness().run({}).passed);
}

}  // namespace
}  // namespace tav::news
