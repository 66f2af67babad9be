#include <gtest/gtest.h>

#include "core/IsoTime.hpp"
#include "news/NewsNotificationManager.hpp"

namespace tav::news {
namespace {

using Fired = std::vector<std::string>;

// A first call at an event's own time: every threshold it is within, then the release.
const Fired AT_THE_EVENT = {"countdown 900", "countdown 600", "countdown 300", "countdown 60", "countdown 30",
                            "release"};

core::UtcTime news_notification_tests_at(std::string_view hhmmss) {
    return core::parse_iso_datetime("2026-01-09T" + std::string(hhmmss) + "Z")->utc_us();
}

const NewsEvent CPI(news_notification_tests_at("10:00:00"), "USD", NewsImpact::HIGH, "CPI", "", "0.3%", "0.4%");

// What fired, as "countdown 900" or "release".
Fired fired_at(NewsNotificationManager& manager, std::string_view time, std::span<const NewsEvent> events = {&CPI, 1}) {
    Fired fired;
    for (const NewsNotification& n : manager.process_replay_time(news_notification_tests_at(time), events)) {
        fired.push_back(n.kind == NewsNotificationKind::RELEASE ? "release"
                                                                : "countdown " + std::to_string(*n.countdown_seconds));
    }
    return fired;
}

TEST(NewsNotifications, SequencesOfReplayTimes) {
    struct Step {
        const char* time;
        Fired fired;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"playing up to the release",
         {{"09:58:00", {"countdown 900", "countdown 600", "countdown 300"}},
          {"09:59:00", {"countdown 60"}},
          {"09:59:30", {"countdown 30"}},
          {"10:00:00", {"release"}},
          {"10:00:00", {}}}},
        {"crossing one threshold", {{"09:44:59", {}}, {"09:45:00", {"countdown 900"}}, {"09:45:00", {}}}},
        {"a jump over the event fires only the release", {{"09:00:00", {}}, {"11:00:00", {"release"}}}},
        // Back before the event and forward again: what fired stays fired; thresholds never
        // crossed before (5 minutes, 1 minute, 30 seconds) fire now.
        {"back and forward",
         {{"09:00:00", {}},
          {"11:00:00", {"release"}},
          {"09:50:00", {}},
          {"09:56:00", {"countdown 300"}},
          {"09:59:45", {"countdown 60", "countdown 30"}},
          {"10:00:01", {}}}},
        {"first call within a second after the event", {{"10:00:01", {"release"}}}},
        {"first call at the event", {{"10:00:00", AT_THE_EVENT}, {"10:00:00", {}}}},
        {"first call past the event", {{"10:00:02", {}}, {"10:05:00", {}}}},
    };
    for (const Case& c : cases) {
        NewsNotificationManager manager;
        for (const Step& step : c.steps) {
            EXPECT_EQ(fired_at(manager, step.time), step.fired) << c.what << " at " << step.time;
        }
    }
}

TEST(NewsNotifications, PreferencesAndSessions) {
    const NewsEvent low(news_notification_tests_at("10:00:00"), "EUR", NewsImpact::LOW, "PMI");
    const NewsEvent holiday(news_notification_tests_at("10:00:00"), "JPY", NewsImpact::HOLIDAY, "Holiday");
    const std::vector<NewsEvent> quiet = {low, holiday};
    NewsNotificationManager manager;
    EXPECT_TRUE(fired_at(manager, "10:00:00", quiet).empty());

    NewsNotificationPreferences all;
    all.impact_policy = " all IMPACTS ";
    manager.configure(all);
    manager.reset_replay_session();
    Fired both = AT_THE_EVENT;
    both.insert(both.end(), AT_THE_EVENT.begin(), AT_THE_EVENT.end());
    EXPECT_EQ(fired_at(manager, "10:00:00", quiet), both);
    NewsNotificationPreferences high_only;
    high_only.impact_policy = "High Impact Only";
    EXPECT_EQ(high_only.enabled_impacts(), std::vector<NewsImpact>{NewsImpact::HIGH});
    high_only.impact_policy = "";
    EXPECT_EQ(high_only.enabled_impacts(), (std::vector<NewsImpact>{NewsImpact::HIGH, NewsImpact::MEDIUM}));

    // Switched off: the window collapses, nothing fires, yet replay time still advances.
    NewsNotificationPreferences off;
    off.enabled = false;
    NewsNotificationManager quiet_manager(off);
    EXPECT_EQ(quiet_manager.candidate_window(news_notification_tests_at("09:00:00")), std::pair(news_notification_tests_at("09:00:00"), news_notification_tests_at("09:00:00")));
    EXPECT_TRUE(fired_at(quiet_manager, "09:58:00").empty());
    quiet_manager.configure({});
    EXPECT_EQ(fired_at(quiet_manager, "09:59:00"), (Fired{"countdown 60"}));

    // Thresholds: negatives dropped, sorted largest first, duplicates kept but firing once.
    NewsNotificationPreferences odd;
    odd.countdown_seconds = {30, -5, 120, 30};
    NewsNotificationManager thresholds(odd);
    EXPECT_EQ(thresholds.candidate_window(news_notification_tests_at("09:00:00")), std::pair(news_notification_tests_at("09:00:00"), news_notification_tests_at("09:02:00")));
    EXPECT_EQ(fired_at(thresholds, "09:59:50"), (Fired{"countdown 120", "countdown 30"}));
    NewsNotificationPreferences none;
    none.countdown_seconds = {};
    EXPECT_EQ(NewsNotificationManager(none).candidate_window(news_notification_tests_at("09:00:00")), std::pair(news_notification_tests_at("09:00:00"), news_notification_tests_at("09:00:00")));
    EXPECT_FALSE(manager.candidate_window(std::nullopt));
    EXPECT_TRUE(manager.process_replay_time(std::nullopt, {&CPI, 1}).empty());

    // The window reaches back to the previous replay time.
    NewsNotificationManager window;
    (void)fired_at(window, "09:30:00");
    EXPECT_EQ(window.candidate_window(news_notification_tests_at("09:20:00")), std::pair(news_notification_tests_at("09:20:00"), news_notification_tests_at("09:35:00")));

    // Equal events alert once; a reset lets everything fire again.
    NewsNotificationManager twins;
    const std::vector<NewsEvent> pair = {CPI, CPI};
    EXPECT_EQ(fired_at(twins, "10:00:00", pair), AT_THE_EVENT);
    EXPECT_TRUE(fired_at(twins, "10:00:00", pair).empty());
    twins.reset_replay_session();
    EXPECT_EQ(fired_at(twins, "10:00:00", pair), AT_THE_EVENT);
}

TEST(NewsNotifications, HistoryAndMessages) {
    NewsNotificationManager manager;
    const std::vector<NewsNotification> first = manager.process_replay_time(news_notification_tests_at("09:50:00"), {&CPI, 1});
    ASSERT_EQ(first.size(), 2U);  // A: 15 minutes, B: 10 minutes
    EXPECT_EQ(first[0].message, "USD CPI (HIGH) in 15 minutes");
    EXPECT_EQ(first[0].replay_time_utc, news_notification_tests_at("09:50:00"));
    EXPECT_LT(first[0].serial, first[1].serial);
    ASSERT_EQ(manager.history().size(), 2U);
    EXPECT_EQ(manager.history()[0].serial, first[1].serial) << "newest first";
    EXPECT_EQ(manager.history()[1].serial, first[0].serial);

    const std::vector<NewsNotification> release = manager.process_replay_time(news_notification_tests_at("10:00:00"), {&CPI, 1});
    ASSERT_EQ(release.size(), 4U);
    EXPECT_EQ(release.back().message, "USD CPI released | Impact: HIGH | Forecast: 0.3% | Previous: 0.4%");
    EXPECT_EQ(manager.history().front().serial, release.back().serial);

    NewsNotificationPreferences one;
    one.max_history = 1;
    manager.configure(one);
    ASSERT_EQ(manager.history().size(), 1U);
    EXPECT_EQ(manager.history()[0].serial, release.back().serial);
    manager.clear_history();
    EXPECT_TRUE(manager.history().empty());
    EXPECT_TRUE(manager.process_replay_time(news_notification_tests_at("10:00:00"), {&CPI, 1}).empty()) << "clearing keeps what fired";

    NewsNotificationPreferences keep_none;
    keep_none.max_history = 0;
    NewsNotificationManager forgetful(keep_none);
    EXPECT_EQ(forgetful.process_replay_time(news_notification_tests_at("09:50:00"), {&CPI, 1}).size(), 2U);
    EXPECT_TRUE(forgetful.history().empty());

    const std::pair<int, const char*> durations[] = {
        {900, "15 minutes"}, {600, "10 minutes"}, {60, "1 minute"}, {90, "1 minute"}, {30, "30 seconds"}, {1, "1 second"},
    };
    for (const auto& [seconds, text] : durations) {
        EXPECT_EQ(countdown_message(CPI, seconds), std::string("USD CPI (HIGH) in ") + text) << seconds;
    }
    const NewsEvent bare(news_notification_tests_at("10:00:00"), "EUR", NewsImpact::MEDIUM, "PMI", "51.2");
    EXPECT_EQ(release_message(bare), "EUR PMI released | Impact: MEDIUM | Actual: 51.2");
}

}  // namespace
}  // namespace tav::news
