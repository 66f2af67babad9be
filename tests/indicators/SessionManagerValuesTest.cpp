// Session times shown in the replay zone and stored in UTC, the edit rule that
// keeps an untouched time across a daylight-saving change, and style-sheet colours.
#include <gtest/gtest.h>

#include <chrono>

#include "indicators/session_manager_values.hpp"

namespace tav::indicators {
namespace {

using namespace std::chrono;

core::UtcTime utc(year_month_day day, int hour, int minute = 0) {
    return core::UtcTime{sys_days{day} + hours{hour} + minutes{minute}};
}

TEST(SessionManagerValuesTest, TimesFollowTheReferenceDatesOffset) {
    struct Case {
        const char* zone;
        core::UtcTime reference;
        const char* utc_time;
        const char* shown;
    };
    const auto july = utc(year{2024} / July / 15, 12);
    const auto january = utc(year{2024} / January / 15, 12);
    const Case cases[] = {
        {"America/New_York", july, "07:00", "03:00"},   {"America/New_York", july, "16:00", "12:00"},
        {"America/New_York", january, "07:00", "02:00"}, {"America/New_York", january, "16:00", "11:00"},
        {"Asia/Tokyo", july, "00:00", "09:00"},          {"Asia/Tokyo", july, "09:00", "18:00"},
        {"UTC", july, "07:00", "07:00"},                 {"Not/AZone", july, "07:00", "07:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(session_time_to_display(c.utc_time, c.zone, c.reference), c.shown) << c.zone << " " << c.utc_time;
        EXPECT_EQ(session_time_to_utc(c.shown, c.zone, c.reference), c.utc_time) << c.zone << " " << c.shown;
    }
    EXPECT_EQ(session_time_to_utc("03:00", "America/New_York", january), "08:00");
    EXPECT_EQ(session_time_to_display("nonsense", "Asia/Tokyo", july), "nonsense");
}

TEST(SessionManagerValuesTest, AnEditThatLeavesATimeAloneKeepsItAcrossADaylightSavingChange) {
    // 03:30 UTC on 10 March 2024 is still 9 March in New York, before the change.
    const auto reference = utc(year{2024} / March / 10, 3, 30);
    const char* zone = "America/New_York";
    const std::string open = session_time_to_display("07:00", zone, reference);
    const std::string close = session_time_to_display("16:00", zone, reference);
    EXPECT_EQ(open, "03:00");
    EXPECT_EQ(close, "12:00");
    // Converting the untouched display back would store an hour later.
    EXPECT_EQ(session_time_to_utc(open, zone, reference), "08:00");

    EXPECT_EQ(edited_session_time(open, open, "07:00", zone, reference), "07:00");
    EXPECT_EQ(edited_session_time(close, close, "16:00", zone, reference), "16:00");
    EXPECT_EQ(edited_session_time("3:00", open, "07:00", zone, reference), "07:00");
    // A changed value is converted on the replay-zone date.
    EXPECT_EQ(edited_session_time("04:00", open, "07:00", zone, reference), "09:00");
}

TEST(SessionManagerValuesTest, OnlyStrictHexColoursReachAStyleSheet) {
    EXPECT_EQ(style_sheet_color("#3b82F6"), "#3b82F6");
    EXPECT_EQ(style_sheet_color("#22C55E", "#000000"), "#22C55E");
    for (const char* bad : {"red", "#FFF", "#12345G", "#1234567", "red; background-image:url(x)",
                            "#123456; color: red", " #123456", ""}) {
        EXPECT_EQ(style_sheet_color(bad), "#3B82F6") << bad;
    }
}

}  // namespace
}  // namespace tav::indicators
