#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "news/NewsNormalization.hpp"

namespace tav::news {
namespace {

using namespace std::chrono;

core::UtcTime news_normalization_tests_utc(std::string_view iso) {
    return core::parse_iso_datetime(iso)->utc_us();
}

TEST(NewsNormalization, NumbersWithUnits) {
    struct Case {
        const char* text;
        std::optional<const char*> value;  // to_sci_string of the number
        std::optional<const char*> unit;
        std::optional<long long> scale;
    };
    const Case cases[] = {
        {"150K", "150000", "K", 1000},
        {"0.3%", "0.3", "%", 1},
        {"1,234.5", "1234.5", std::nullopt, 1},
        {"-0.2B", "-200000000.0", "B", 1000000000},
        {"1.25m", "1250000.00", "M", 1000000},
        {" 2.5 k ", "2500.0", "K", 1000},
        {"abc", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"x%", std::nullopt, "%", 1},
        {"<1%", std::nullopt, "%", 1},
        // A number beyond the decimal range is no number, not an error.
        {"9E+999999K", std::nullopt, "K", 1000},
    };
    for (const Case& c : cases) {
        const ParsedNewsNumber parsed = parse_numeric_value(c.text);
        ASSERT_EQ(parsed.value.has_value(), c.value.has_value()) << c.text;
        if (c.value) {
            EXPECT_EQ(parsed.value->to_sci_string(), *c.value) << c.text;
        }
        EXPECT_EQ(parsed.unit, c.unit ? std::optional<std::string>(*c.unit) : std::nullopt) << c.text;
        EXPECT_EQ(parsed.scale, c.scale) << c.text;
    }
}

TEST(NewsNormalization, ValueSlots) {
    const auto absent = NormalizedNewsValue::from_raw(std::nullopt);
    EXPECT_FALSE(absent.raw);
    EXPECT_EQ(absent.value_status, NewsValueStatus::MISSING);
    EXPECT_EQ(NormalizedNewsValue::from_raw(std::nullopt, true).value_status, NewsValueStatus::PENDING);

    const auto blank = NormalizedNewsValue::from_raw("   ", true);
    EXPECT_EQ(blank.raw, "");
    EXPECT_FALSE(blank.normalized_text);
    EXPECT_EQ(blank.value_status, NewsValueStatus::MISSING);

    const auto words = NormalizedNewsValue::from_raw(" Tentative ");
    EXPECT_EQ(words.raw, "Tentative");
    EXPECT_EQ(words.normalized_text, "Tentative");
    EXPECT_FALSE(words.numeric_value);
    EXPECT_EQ(words.value_status, NewsValueStatus::AVAILABLE);

    const auto number = NormalizedNewsValue::from_raw("175K");
    EXPECT_EQ(number.numeric_value, core::Decimal(175000));
    EXPECT_EQ(number.unit, "K");
    EXPECT_EQ(number.value_status, NewsValueStatus::AVAILABLE);
}

TEST(NewsNormalization, ClassifiesProviderTexts) {
    EXPECT_EQ(normalize_impact("High", "Holiday"), NormalizedImpact::HOLIDAY);
    const std::pair<std::optional<std::string_view>, NormalizedImpact> impacts[] = {
        {"High", NormalizedImpact::HIGH},       {"red", NormalizedImpact::HIGH},
        {" Orange ", NormalizedImpact::MEDIUM}, {"YELLOW", NormalizedImpact::LOW},
        {"Non-Economic", NormalizedImpact::NON_ECONOMIC}, {"none", NormalizedImpact::NON_ECONOMIC},
        {"", NormalizedImpact::UNKNOWN},        {std::nullopt, NormalizedImpact::UNKNOWN},
        {"severe", NormalizedImpact::UNKNOWN},
    };
    for (const auto& [text, impact] : impacts) {
        EXPECT_EQ(normalize_impact(text, "economic"), impact) << text.value_or("<absent>");
    }

    const std::pair<std::optional<std::string_view>, NewsTimeStatus> statuses[] = {
        {"All Day", NewsTimeStatus::ALL_DAY},       {"allday", NewsTimeStatus::ALL_DAY},
        {"Unknown-Time", NewsTimeStatus::UNKNOWN},  {"", NewsTimeStatus::SCHEDULED},
        {std::nullopt, NewsTimeStatus::SCHEDULED},  {"later", NewsTimeStatus::UNKNOWN},
        {"Tentative", NewsTimeStatus::TENTATIVE},
    };
    for (const auto& [text, status] : statuses) {
        EXPECT_EQ(normalize_time_status(text), status) << text.value_or("<absent>");
    }

    EXPECT_EQ(normalize_event_type("Central Bank"), NewsEventType::CENTRAL_BANK);
    EXPECT_EQ(normalize_event_type(std::nullopt), NewsEventType::ECONOMIC);
    EXPECT_EQ(normalize_event_type("gossip"), NewsEventType::UNKNOWN);
    EXPECT_EQ(normalize_revision_status(" Revised "), RevisionStatus::REVISED);
    EXPECT_EQ(normalize_revision_status(""), RevisionStatus::ORIGINAL);
    EXPECT_EQ(normalize_revision_status("final"), RevisionStatus::UNKNOWN);
}

TEST(NewsNormalization, ScheduledTimes) {
    struct Case {
        LocalDate date;
        const char* time;
        const char* zone;
        const char* instant;
        int offset;
        const char* confidence;
    };
    const Case cases[] = {
        {2026y / January / 9, "08:30", "America/New_York", "2026-01-09T13:30:00Z", -300, "exact"},
        {2026y / March / 9, "08:30", "America/New_York", "2026-03-09T12:30:00Z", -240, "exact"},
        // In the spring gap the clock's winter offset still holds.
        {2026y / March / 8, "02:30", "America/New_York", "2026-03-08T07:30:00Z", -300, "exact"},
        // In the autumn overlap the first occurrence (summer time) is taken.
        {2026y / November / 1, "01:30", "America/New_York", "2026-11-01T05:30:00Z", -240, "exact"},
        {2026y / February / 10, "00:05", "Asia/Tokyo", "2026-02-09T15:05:00Z", 540, "exact"},
        {2026y / January / 9, "10:00", "Mars/Olympus", "2026-01-09T10:00:00Z", 0, "provider_default"},
        {2026y / January / 9, "08:30:45", "UTC", "2026-01-09T08:30:00Z", 0, "exact"},
    };
    for (const Case& c : cases) {
        const ScheduledTime found = normalize_scheduled_time(c.date, c.time, c.zone, NewsTimeStatus::SCHEDULED);
        EXPECT_EQ(found, (ScheduledTime{news_normalization_tests_utc(c.instant), c.offset, c.confidence})) << c.zone << " " << c.time;
    }

    const ScheduledTime none{std::nullopt, std::nullopt, "unknown"};
    EXPECT_EQ(normalize_scheduled_time(2026y / 1 / 9, "08:30", "America/New_York", NewsTimeStatus::TENTATIVE), none);
    EXPECT_EQ(normalize_scheduled_time(2026y / 1 / 9, " ", "America/New_York", NewsTimeStatus::SCHEDULED), none);
    EXPECT_EQ(normalize_scheduled_time(2026y / 1 / 9, std::nullopt, "UTC", NewsTimeStatus::SCHEDULED), none);
}

TEST(NewsNormalization, RefusesMalformedTimesDatesAndZones) {
    try {
        (void)parse_time("8");
        FAIL() << "a time without minutes was accepted";
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "Invalid local time: 8");
    }
    for (const char* bad : {"24:00", "08:60", "aa:30", "08:3x", ":30", "-1:30"}) {
        EXPECT_THROW((void)parse_time(bad), core::ValueError) << bad;
    }
    EXPECT_EQ(parse_time(" 8:05 "), std::make_pair(8, 5));

    EXPECT_EQ(parse_date("2026-01-09"), 2026y / January / 9);
    for (const char* bad : {"2026-13-01", "2026-02-30", "09/01/2026", "2026-1-9", "20260109", " 2026-01-09"}) {
        EXPECT_THROW((void)parse_date(bad), core::ValueError) << bad;
    }

    // A name that cannot be a zone database key is an error; an unknown one reads as UTC.
    for (const char* bad : {"/etc/passwd", "../../etc/passwd", "America//New_York", "America/", "./UTC"}) {
        EXPECT_TRUE(is_malformed_zone_name(bad)) << bad;
        EXPECT_THROW((void)normalize_scheduled_time(2026y / 1 / 9, "08:30", bad, NewsTimeStatus::SCHEDULED),
                     core::ValueError)
            << bad;
    }
    EXPECT_FALSE(is_malformed_zone_name("Mars/Olympus"));
    EXPECT_FALSE(is_malformed_zone_name("America/Argentina/Buenos_Aires"));
}

TEST(NewsNormalization, KeysTitlesAndStableHash) {
    EXPECT_EQ(canonical_key(" Forex-Factory "), "forex_factory");
    EXPECT_EQ(canonical_key("Forex Factory"), "forex_factory");
    EXPECT_EQ(normalize_text("  Non-Farm  Employment\tChange "), "non farm employment change");

    // Stored identities are made of these digits: they must never change.
    EXPECT_EQ(stable_hash({"a", std::nullopt, "2026-01-09"}), "7341bdbb8e95670a");
    EXPECT_NE(stable_hash({"ab", "c"}), stable_hash({"a", "bc"}));
    EXPECT_EQ(format_date(2026y / February / 3), "2026-02-03");
}

}  // namespace
}  // namespace tav::news
