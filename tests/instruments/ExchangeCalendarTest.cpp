#include <functional>

#include <gtest/gtest.h>

#include "CalendarTestSupport.hpp"
#include "core/Json.hpp"
#include "instruments/ExchangeCalendarResolver.hpp"

namespace tav::instruments {
namespace {

using core::Json;
using namespace std::chrono;
using testing::at;
using testing::day;
using testing::TempFolder;

Json valid_document(const std::string& id = "NSE_EQ") {
    return core::parse_json(R"({
        "calendar_id": ")" + id + R"(", "version": "2026.1", "timezone": "Asia/Kolkata",
        "coverage": {"start": "2026-01-01", "end": "2026-12-31"},
        "regular_segments": [{"start": "09:15", "end": "15:30"}],
        "holidays": [{"date": "2026-01-26", "reason": "Republic Day"}, {"date": "2026-03-03"}],
        "special_sessions": [{"date": "2026-11-08", "session_type": " MUHURAT ", "reason": "Diwali",
                              "segments": [{"start": "18:00", "end": "19:15", "label": "muhurat"}]},
                             {"date": "2026-03-03", "session_type": "early_close",
                              "segments": [{"start": "09:15", "end": "13:00"}]}]
    })");
}

TEST(CalendarResource, ReadsADocument) {
    const MarketCalendar cal = calendar_from_mapping(valid_document(), std::filesystem::path("/r/nse.json"));
    EXPECT_EQ(cal.calendar_id(), "NSE_EQ");
    EXPECT_EQ(cal.calendar_version(), "2026.1");
    EXPECT_EQ(cal.source(), "/r/nse.json");
    EXPECT_EQ(cal.session_templates().size(), 5U);  // Monday to Friday by default
    EXPECT_EQ(cal.fields().holiday_reasons.at(day("2026-03-03")), "Exchange holiday");
    EXPECT_EQ(cal.fields().special_session_types.at(day("2026-11-08")), "muhurat");
    // A Sunday muhurat session, and an early close that replaces a holiday.
    EXPECT_TRUE(cal.is_market_open(at("2026-11-08T18:30:00+05:30")));
    EXPECT_TRUE(cal.is_market_open(at("2026-03-03T12:00:00+05:30")));
    EXPECT_FALSE(cal.is_market_open(at("2026-03-03T13:00:00+05:30")));
    EXPECT_FALSE(cal.is_market_open(at("2026-01-26T10:00:00+05:30")));
    EXPECT_EQ(calendar_from_mapping(valid_document()).source(), "packaged resource");
}

struct ErrorCase {
    const char* name;
    std::function<void(Json&)> change;
    const char* message;
};

TEST(CalendarResource, RefusesBadDocuments) {
    const auto seg = [](const char* start, const char* end, int offset = 0) {
        return Json{{"start", start}, {"end", end}, {"end_day_offset", offset}};
    };
    const ErrorCase cases[] = {
        {"id", [](Json& d) { d["calendar_id"] = "  "; }, "Calendar resource requires 'calendar_id'."},
        {"version", [](Json& d) { d.erase("version"); }, "Calendar resource requires 'version'."},
        {"zone", [](Json& d) { d["timezone"] = "Mars/Olympus"; }, "Invalid timezone 'Mars/Olympus'."},
        {"coverage", [](Json& d) { d["coverage"] = "2026"; }, "Calendar resource field 'coverage' must be an object."},
        {"start", [](Json& d) { d["coverage"]["start"] = "2026-02-30"; },
         "Invalid date in coverage.start: 2026-02-30."},
        {"reversed", [](Json& d) { d["coverage"]["end"] = "2025-12-31"; },
         "Calendar coverage end precedes coverage start."},
        {"no segments", [](Json& d) { d["regular_segments"] = Json::array(); },
         "At least one regular session segment is required."},
        {"not a list", [](Json& d) { d["regular_segments"] = Json::array({1}); },
         "Calendar resource field 'regular_segments' must be an object list."},
        {"time", [&](Json& d) { d["regular_segments"] = Json::array({seg("9h", "15:30")}); },
         "Invalid time in regular_segments[0].start: 9h."},
        {"reversed segment", [&](Json& d) { d["regular_segments"] = Json::array({seg("18:00", "02:00")}); },
         "regular_segments[0] closes before it opens."},
        {"overlap", [&](Json& d) { d["regular_segments"] = Json::array({seg("12:00", "15:30"), seg("09:15", "12:30")}); },
         "regular_segments contains overlapping segments."},
        {"offset in a pair", [&](Json& d) { d["regular_segments"] = Json::array({seg("09:00", "10:00"), seg("18:00", "02:00", 1)}); },
         "regular_segments contains overlapping segments."},
        {"holiday date", [](Json& d) { d["holidays"][1]["date"] = 20260303; }, "Invalid date in holidays[1].date: 20260303."},
        {"duplicate holiday", [](Json& d) { d["holidays"][1]["date"] = "2026-01-26"; }, "Duplicate holiday date 2026-01-26."},
        {"duplicate special", [](Json& d) { d["special_sessions"][1]["date"] = "2026-11-08"; },
         "Duplicate special-session date 2026-11-08."},
        {"type", [](Json& d) { d["special_sessions"][0]["session_type"] = "party"; }, "Unsupported session type 'party'."},
        {"empty special", [](Json& d) { d["special_sessions"][0]["segments"] = Json::array(); },
         "Special session 2026-11-08 has no segments."},
        {"special overlap", [&](Json& d) { d["special_sessions"][0]["segments"] = Json::array({seg("18:00", "19:00"), seg("18:30", "19:30")}); },
         "special_sessions[0].segments contains overlapping segments."},
        {"published", [](Json& d) { d["published_date"] = "soon"; }, "Invalid date in published_date: soon."},
        {"root", [](Json& d) { d = Json::array(); }, "Calendar resource root must be an object."},
    };
    for (const auto& c : cases) {
        Json document = valid_document();
        c.change(document);
        try {
            (void)calendar_from_mapping(document);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const CalendarResourceError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

TEST(CalendarResource, AcceptsTouchingAndOvernightSegments) {
    Json d = valid_document();
    d["regular_segments"] = Json::parse(R"([{"start": "12:00", "end": "15:30"}, {"start": "09:15", "end": "12:00"}])");
    d["regular_weekdays"] = Json::array({5});
    const MarketCalendar touching = calendar_from_mapping(d);
    ASSERT_EQ(touching.session_templates().size(), 2U);
    EXPECT_EQ(touching.session_templates()[0].start_time, hours{12});  // file order kept
    EXPECT_TRUE(touching.is_market_open(at("2026-03-07T12:00:00+05:30")));  // Saturday only
    EXPECT_FALSE(touching.is_market_open(at("2026-03-09T12:00:00+05:30")));

    d["regular_segments"] = Json::parse(R"([{"start": "18:00", "end": "02:00", "end_day_offset": 1}])");
    EXPECT_TRUE(calendar_from_mapping(d).is_market_open(at("2026-03-08T01:00:00+05:30")));
}

TEST(CalendarResource, FilesAreReadStrictlyAndCached) {
    TempFolder folder;
    const auto good = folder.write("good.json", core::dump_json(valid_document()));
    const MarketCalendar first = load_calendar_resource(good);
    EXPECT_EQ(&load_calendar_resource(good).fields(), &first.fields());  // same calendar from the cache

    const auto duplicate = folder.write("dup.json", R"({"calendar_id": "A", "coverage": {"start": "x", "start": "y"}})");
    const auto broken = folder.write("broken.json", "{");
    const auto missing = folder.path() / "missing.json";
    const auto message = [](const std::filesystem::path& p) {
        try {
            (void)load_calendar_resource(p);
        } catch (const CalendarResourceError& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    EXPECT_EQ(message(duplicate), "Duplicate JSON field 'start'.");
    EXPECT_EQ(message(missing), "Unable to parse calendar resource " + missing.string() + ": No such file or directory");
    EXPECT_EQ(message(broken).rfind("Unable to parse calendar resource " + broken.string() + ": Invalid JSON", 0), 0U);
    // Failures are not cached: a repaired file is read.
    folder.write("broken.json", core::dump_json(valid_document("BSE_EQ")));
    EXPECT_EQ(load_calendar_resource(broken).calendar_id(), "BSE_EQ");
}

TEST(CalendarResource, Summary) {
    TempFolder folder;
    Json d = valid_document();
    d["extra"] = 1;
    d["published_date"] = "2025-12-12";
    const auto summary = validate_calendar_resource(folder.write("nse.json", core::dump_json(d)));
    EXPECT_EQ(summary["calendar_id"], "NSE_EQ");
    EXPECT_EQ(summary["coverage_start"], "2026-01-01");
    EXPECT_EQ(summary["holidays"], 2);
    EXPECT_EQ(summary["special_sessions"], 2);
    EXPECT_EQ(summary["early_closes"], 1);
    EXPECT_EQ(summary["late_opens"], 0);
    // 261 weekdays in 2026, less one holiday, plus the Sunday muhurat session.
    EXPECT_EQ(summary["regular_dates"], 261);
    EXPECT_EQ(summary["unexpected_gaps"], Json::array());
    EXPECT_EQ(summary["unsupported_fields"], Json::array({"extra"}));
}

TEST(ExchangeAliases, Normalise) {
    using core::ExchangeId;
    const std::pair<const char*, ExchangeId> cases[] = {
        {"NSE-EQ", ExchangeId::NSE},         {"National Stock Exchange", ExchangeId::NSE},
        {" bse_equity ", ExchangeId::BSE},   {"OTC", ExchangeId::FOREX_VIRTUAL},
        {"forex_virtual", ExchangeId::FOREX_VIRTUAL}, {"NYSE", ExchangeId::NYSE},
        {"lse", ExchangeId::UNKNOWN},        {"", ExchangeId::UNKNOWN},
    };
    for (const auto& [text, exchange] : cases) {
        EXPECT_EQ(normalize_exchange_alias(std::string(text)), exchange) << text;
    }
    EXPECT_EQ(calendar_identity_for_exchange("bse"), "BSE_EQ");
    EXPECT_EQ(calendar_identity_for_exchange(core::ExchangeId::FOREX_VIRTUAL), "forex_utc_sun21_fri23");
    EXPECT_THROW((void)calendar_identity_for_exchange("Lse"), CalendarResolutionError);
}

class Resolver : public ::testing::Test {
public:
    ExchangeCalendarResolver resolver{default_calendar_resource_paths(testing::repository_resources())};
    static CalendarQuery query(const char* market, const char* exchange, const char* zone) {
        CalendarQuery q;
        q.market_id = std::string(market);
        q.exchange_id = std::string(exchange);
        q.timezone_name = zone;
        return q;
    }
    std::string failure(const CalendarQuery& q) {
        try {
            (void)resolver.resolve(q);
        } catch (const CalendarError& e) {
            return e.what();
        }
        return "resolved";
    }
};

TEST_F(Resolver, ChoosesTheCalendar) {
    for (const char* exchange : {"otc", "OTC", "forex_virtual"}) {
        const auto r = resolver.resolve(query("nse", exchange, "UTC"));
        EXPECT_EQ(r.calendar.calendar_id(), "forex_utc_sun21_fri23");
        EXPECT_EQ(r.coverage_status, "unbounded");
        EXPECT_EQ(r.compatibility_mode, "legacy_forex");
    }
    EXPECT_EQ(resolver.resolve(query("bse", "nse", "Asia/Kolkata")).calendar.calendar_id(), "NSE_EQ");
    auto q = query("nse", "nse", "Asia/Kolkata");
    q.calendar_id = "nse-cash-v1";
    const auto nse = resolver.resolve(q);
    EXPECT_EQ(nse.calendar.calendar_id(), "NSE_EQ");
    EXPECT_EQ(nse.coverage_status, "unknown");
    EXPECT_EQ(nse.compatibility_mode, "strict");
    const auto us = resolver.resolve(query("us_stocks", "nyse", "America/New_York"));
    EXPECT_EQ(us.calendar.calendar_id(), "us_stocks_America/New_York_replay");
    EXPECT_EQ(us.calendar.timezone_name(), "UTC");
    EXPECT_EQ(us.compatibility_mode, "legacy_non_exchange");
    EXPECT_EQ(resolver.all().size(), 2U);
}

TEST_F(Resolver, RefusesWhatDoesNotFit) {
    auto wrong_id = query("nse", "nse", "Asia/Kolkata");
    wrong_id.calendar_id = "BSE_EQ";
    auto wrong_version = query("nse", "nse", "Asia/Kolkata");
    wrong_version.calendar_version = "1999";
    EXPECT_EQ(failure(query("forex", "", "Europe/London")),
              "Dataset timezone 'Europe/London' does not match calendar timezone 'UTC'.");
    EXPECT_EQ(failure(query("nse", "lse", "Asia/Kolkata")),
              "Indian equity replay requires explicit NSE or BSE exchange metadata.");
    EXPECT_EQ(failure(wrong_id), "Dataset calendar 'BSE_EQ' does not match NSE calendar 'NSE_EQ'.");
    EXPECT_EQ(failure(query("nse", "nse", "Asia/Calcutta")),
              "Dataset timezone 'Asia/Calcutta' does not match calendar timezone 'Asia/Kolkata'.");
    EXPECT_EQ(failure(query("nse", "nse", "Asia/Nowhere")), "Invalid dataset timezone 'Asia/Nowhere'.");
    EXPECT_EQ(failure(wrong_version).rfind("Calendar version '1999' is unavailable for NSE_EQ; installed version is '", 0), 0U);
    EXPECT_EQ(failure(query("us_stocks", "", "UTC")), "Market 'us_stocks' has no explicit exchange calendar metadata.");
    auto bad_policy = query("nse", "nse", "Asia/Kolkata");
    bad_policy.coverage_policy = "lenient";
    EXPECT_THROW((void)resolver.resolve(bad_policy), core::ValueError);
    try {
        (void)resolver.resolve(bad_policy);
    } catch (const CalendarError&) {
        ADD_FAILURE() << "a policy text is an argument error, not a calendar error";
    } catch (const core::ValueError&) {
    }
}

TEST_F(Resolver, CoveragePolicies) {
    auto q = query("nse", "nse", "Asia/Kolkata");
    q.start_date = day("2025-12-01");
    q.end_date = day("2026-01-31");
    EXPECT_EQ(failure(q), "Dataset date range is partial calendar coverage 2026-01-01 to 2026-12-31 for NSE_EQ.");
    q.coverage_policy = CalendarCoveragePolicy::LEGACY_COMPATIBILITY;
    const auto legacy = resolver.resolve(q);
    EXPECT_EQ(legacy.coverage_status, "partial");
    EXPECT_EQ(legacy.compatibility_mode, "legacy_compatibility");
    EXPECT_EQ(legacy.calendar.coverage_start(), day("2026-01-01"));
    q.coverage_policy = "explicit_regular_fallback";
    const auto fallback = resolver.resolve(q);
    EXPECT_EQ(fallback.compatibility_mode, "explicit_regular_fallback");
    EXPECT_EQ(fallback.calendar.coverage_start(), day("2025-12-01"));
    EXPECT_EQ(fallback.calendar.coverage_end(), day("2026-01-31"));
    EXPECT_TRUE(fallback.calendar.source().ends_with("; explicit regular-session fallback"));
    EXPECT_TRUE(fallback.calendar.is_market_open(at("2025-12-01T10:00:00+05:30")));
    q.start_date = day("2026-02-01");
    q.end_date.reset();
    q.coverage_policy = CalendarCoveragePolicy::STRICT;
    EXPECT_EQ(resolver.resolve(q).coverage_status, "covered");
}

TEST(ResolverLoading, DuplicateIdsAndMissingFilesFailEveryLoad) {
    TempFolder folder;
    const auto a = folder.write("a.json", core::dump_json(valid_document("X")));
    const auto b = folder.write("b.json", core::dump_json(valid_document("X")));
    ExchangeCalendarResolver duplicate({a, b});
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(
            {
                try {
                    (void)duplicate.get("X");
                } catch (const CalendarResourceError& e) {
                    EXPECT_STREQ(e.what(), "Duplicate calendar identity 'X'.");
                    throw;
                }
            },
            CalendarResourceError);
    }
    ExchangeCalendarResolver missing(default_calendar_resource_paths(folder.path()));
    EXPECT_THROW((void)missing.get("NSE_EQ"), CalendarResourceError);
    EXPECT_THROW((void)missing.resolve(Resolver::query("nse", "nse", "Asia/Kolkata")), CalendarResourceError);
    EXPECT_EQ(missing.resolve(Resolver::query("forex", "", "UTC")).compatibility_mode, "legacy_forex");
    ExchangeCalendarResolver one({a});
    EXPECT_THROW(
        {
            try {
                (void)one.get("NSE_EQ");
            } catch (const CalendarResolutionError& e) {
                EXPECT_STREQ(e.what(), "Calendar resource 'NSE_EQ' is not installed.");
                throw;
            }
        },
        CalendarResolutionError);
}

TEST(ShippedCalendars, LoadAndAgree) {
    set_default_calendar_resources_folder(testing::repository_resources());
    for (const char* id : {"NSE_EQ", "BSE_EQ"}) {
        const MarketCalendar cal = resolved_exchange_calendar(id);
        EXPECT_EQ(cal.timezone_name(), "Asia/Kolkata");
        EXPECT_TRUE(cal.holiday(day("2026-01-26"))) << id;
        EXPECT_TRUE(cal.is_market_open(at("2026-01-27T09:15:00+05:30"))) << id;
        EXPECT_FALSE(cal.is_market_open(at("2026-01-27T15:30:00+05:30"))) << id;
    }
    const auto path = default_calendar_resource_paths(testing::repository_resources())[0];
    EXPECT_EQ(path.filename(), "nse_eq_2026.json");
    EXPECT_EQ(validate_calendar_resource(path)["unexpected_gaps"], Json::array());
}

}  // namespace
}  // namespace tav::instruments
