#include <gtest/gtest.h>

#include <limits>

#include "core/IsoTime.hpp"
#include "news/WorkspaceNewsRules.hpp"
#include "news/news_chart_marker_range.hpp"

namespace tav::news {
namespace {

core::UtcTime workspace_news_rules_at(std::string_view iso) { return core::parse_iso_datetime(std::string(iso))->utc_us(); }

TEST(WorkspaceNewsRules, PreferencesFromAConfiguration) {
    setup::SimulationConfig config;
    config.news_enabled = true;
    const NewsNotificationPreferences defaults = news_notification_preferences_from_config(config);
    EXPECT_TRUE(defaults.enabled);
    EXPECT_EQ(defaults.countdown_seconds, (std::vector<int>{900, 600, 300, 60, 30}));
    EXPECT_EQ(defaults.impact_policy, "High + Medium");
    EXPECT_EQ(defaults.duration_seconds, 8);
    EXPECT_EQ(defaults.position, "Bottom Right");
    EXPECT_EQ(defaults.max_history, 100);

    config.news_countdown_10m = false;
    config.news_countdown_30s = false;
    config.news_notification_impact_policy.clear();
    config.news_notification_position.clear();
    config.news_notification_duration_seconds = 0;
    config.news_notification_history_size = 0;
    config.news_notification_sound_enabled = true;
    const NewsNotificationPreferences changed = news_notification_preferences_from_config(config);
    EXPECT_EQ(changed.countdown_seconds, (std::vector<int>{900, 300, 60}));
    EXPECT_EQ(changed.impact_policy, "High + Medium");
    EXPECT_EQ(changed.position, "Bottom Right");
    EXPECT_EQ(changed.duration_seconds, 8);
    EXPECT_EQ(changed.max_history, 0);
    EXPECT_TRUE(changed.sound_enabled);

    // Notifications need both switches.
    config.news_enabled = false;
    EXPECT_FALSE(news_notification_preferences_from_config(config).enabled);
    config.news_enabled = true;
    config.news_notifications_enabled = false;
    EXPECT_FALSE(news_notification_preferences_from_config(config).enabled);
}

TEST(WorkspaceNewsRules, CurrenciesOfASymbolInTheNewsOrder) {
    using Codes = std::vector<std::string>;
    const std::pair<const char*, Codes> cases[] = {
        {"EURUSD", {"USD", "EUR"}}, {"eur/usd", {"USD", "EUR"}}, {"XAUUSD", {"USD"}},
        {"GER40", {}},              {"CHFJPY", {"JPY", "CHF"}},  {"", {}},
    };
    for (const auto& [symbol, codes] : cases) EXPECT_EQ(currencies_for_news_symbol(symbol), codes) << symbol;
}

TEST(WorkspaceNewsRules, MarkerImpactsFollowTheSwitches) {
    setup::SimulationConfig config;
    EXPECT_EQ(enabled_news_marker_impacts(config),
              (std::vector<NewsImpact>{NewsImpact::HIGH, NewsImpact::MEDIUM, NewsImpact::LOW, NewsImpact::HOLIDAY}));
    config.show_medium_impact_news = false;
    EXPECT_EQ(enabled_news_marker_impacts(config),
              (std::vector<NewsImpact>{NewsImpact::HIGH, NewsImpact::LOW, NewsImpact::HOLIDAY}));
    config.show_high_impact_news = config.show_low_impact_news = config.show_holiday_news = false;
    EXPECT_TRUE(enabled_news_marker_impacts(config).empty());
}

TEST(WorkspaceNewsRules, ToastWidthPlaceAndDuration) {
    EXPECT_EQ(news_toast_max_width(1000), 520);
    EXPECT_EQ(news_toast_max_width(300), 260);
    EXPECT_EQ(news_toast_max_width(500), 420);

    struct Case {
        const char* position;
        int window_width, window_height, width, height;
        NewsToastPlace place;
    };
    const Case cases[] = {
        {"Top Left", 1200, 800, 300, 60, {18, 18}},
        {"Bottom Right", 1200, 800, 300, 60, {882, 694}},
        {"Top Right", 1200, 800, 300, 60, {882, 18}},
        {"Bottom Left", 1200, 800, 300, 60, {18, 694}},
        // A window smaller than the toast keeps it at the margin.
        {"Bottom Right", 200, 50, 300, 60, {18, 18}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(news_toast_place(c.position, c.window_width, c.window_height, c.width, c.height), c.place)
            << c.position << " in " << c.window_width;
    }

    EXPECT_EQ(news_notification_duration_ms(8), 8000);
    EXPECT_EQ(news_notification_duration_ms(0), 1000);
    EXPECT_EQ(news_notification_duration_ms(-5), 1000);
    // A saved file may hold any integer: the toast never outlives an hour, and nothing overflows.
    EXPECT_EQ(news_notification_duration_ms(std::numeric_limits<int>::max()), 3'600'000);
}

TEST(WorkspaceNewsRules, DisplayMessages) {
    const NewsEvent cpi(workspace_news_rules_at("2026-03-11T12:30:00Z"), "USD", NewsImpact::HIGH, "CPI", "", "0.3%", "");
    NewsNotification release{1, NewsNotificationKind::RELEASE, cpi, workspace_news_rules_at("2026-03-11T12:30:00Z"), "ignored", {}};
    EXPECT_EQ(news_notification_display_message(release, "Europe/London"),
              "USD CPI released | Impact: HIGH | Scheduled: 2026-03-11 12:30 (Europe/London) | Forecast: 0.3%");
    // In summer London is an hour ahead; the figures keep their order.
    const NewsEvent nfp(workspace_news_rules_at("2026-07-03T12:30:00Z"), "USD", NewsImpact::HIGH, "NFP", "200K", "180K", "150K");
    release.event = nfp;
    EXPECT_EQ(news_notification_display_message(release, "Europe/London"),
              "USD NFP released | Impact: HIGH | Scheduled: 2026-07-03 13:30 (Europe/London) | Forecast: 180K | "
              "Previous: 150K | Actual: 200K");
    EXPECT_EQ(news_notification_display_message(release, ""),
              "USD NFP released | Impact: HIGH | Scheduled: 2026-07-03 12:30 (UTC) | Forecast: 180K | "
              "Previous: 150K | Actual: 200K");

    const NewsNotification countdown{2, NewsNotificationKind::COUNTDOWN, cpi, workspace_news_rules_at("2026-03-11T12:15:00Z"),
                                     "USD CPI (HIGH) in 15 minutes", 900};
    EXPECT_EQ(news_notification_display_message(countdown, "Europe/London"), "USD CPI (HIGH) in 15 minutes");
}

TEST(WorkspaceNewsRules, AfterAJumpTheToastShowsOnlyWhatHoldsNow) {
    // A replay on M5 jumps from Monday morning to Friday 13:20: the manager fires everything
    // it passed and every threshold it crossed at once.
    const NewsEvent monday(workspace_news_rules_at("2024-03-04T10:00:00Z"), "USD", NewsImpact::HIGH, "ISM Services PMI");
    const NewsEvent wednesday(workspace_news_rules_at("2024-03-06T14:00:00Z"), "EUR", NewsImpact::MEDIUM, "ECB Speech");
    const NewsEvent early(workspace_news_rules_at("2024-03-08T13:10:00Z"), "USD", NewsImpact::HIGH, "Fed Speech");
    const NewsEvent in_bar(workspace_news_rules_at("2024-03-08T13:18:00Z"), "USD", NewsImpact::HIGH, "Trade Balance");
    const NewsEvent now(workspace_news_rules_at("2024-03-08T13:20:00Z"), "EUR", NewsImpact::MEDIUM, "PMI");
    const NewsEvent soon(workspace_news_rules_at("2024-03-08T13:21:00Z"), "USD", NewsImpact::HIGH, "Auction");
    const NewsEvent payrolls(workspace_news_rules_at("2024-03-08T13:30:00Z"), "USD", NewsImpact::HIGH, "Non-Farm Payrolls");
    const NewsEvent rate(workspace_news_rules_at("2024-03-08T13:30:00Z"), "USD", NewsImpact::HIGH, "Unemployment Rate");
    const std::vector<NewsEvent> events = {monday, wednesday, early, in_bar, now, soon, payrolls, rate};
    NewsNotificationManager manager;
    ASSERT_TRUE(manager.process_replay_time(workspace_news_rules_at("2024-03-04T09:00:00Z"), events).empty());
    const std::vector<NewsNotification> fired = manager.process_replay_time(workspace_news_rules_at("2024-03-08T13:20:00Z"), events);
    ASSERT_EQ(fired.size(), 18U) << "5 releases, 5 stale countdowns of 13:20, 4 of 13:21, 2 + 2 of 13:30";

    const auto shown = [](std::span<const NewsNotification> batch, core::Microseconds bar) {
        std::vector<std::string> messages;
        for (const NewsNotification* notification : news_toast_notifications(batch, bar)) {
            messages.push_back(notification->message);
        }
        return messages;
    };
    const std::vector<std::string> m5 = {
        "USD Trade Balance released | Impact: HIGH",
        "EUR PMI released | Impact: MEDIUM",
        "USD Auction (HIGH) in 1 minute",
        "USD Non-Farm Payrolls (HIGH) in 10 minutes",
        "USD Unemployment Rate (HIGH) in 10 minutes",
    };
    EXPECT_EQ(shown(fired, std::chrono::minutes{5}), m5);
    // A bar of M1 reaches back to 13:19 only; one of H1 takes the 13:10 release in too.
    std::vector<std::string> m1(m5.begin() + 1, m5.end());
    EXPECT_EQ(shown(fired, std::chrono::minutes{1}), m1);
    std::vector<std::string> h1 = m5;
    h1.insert(h1.begin(), "USD Fed Speech released | Impact: HIGH");
    EXPECT_EQ(shown(fired, std::chrono::hours{1}), h1);

    // An ordinary step shows each alert it fired: one countdown, one release.
    NewsNotificationManager stepping;
    (void)stepping.process_replay_time(workspace_news_rules_at("2024-03-08T13:05:00Z"), events);
    const std::vector<NewsNotification> step = stepping.process_replay_time(workspace_news_rules_at("2024-03-08T13:10:00Z"), events);
    EXPECT_EQ(shown(step, std::chrono::minutes{5}),
              (std::vector<std::string>{"USD Fed Speech released | Impact: HIGH",
                                        "USD Trade Balance (HIGH) in 10 minutes", "EUR PMI (MEDIUM) in 10 minutes",
                                        "USD Auction (HIGH) in 15 minutes"}));
}

TEST(WorkspaceNewsRules, AnAlertStaysActiveForItsDurationInReplayTime) {
    const NewsEvent cpi(workspace_news_rules_at("2026-03-11T12:30:00Z"), "USD", NewsImpact::HIGH, "CPI");
    const std::vector<NewsNotification> history = {
        {2, NewsNotificationKind::RELEASE, cpi, workspace_news_rules_at("2026-03-11T12:30:00Z"), "", {}},
        {1, NewsNotificationKind::COUNTDOWN, cpi, workspace_news_rules_at("2026-03-11T12:00:00Z"), "", 1800},
    };
    const std::pair<const char*, bool> cases[] = {
        {"2026-03-11T12:30:00Z", true},  {"2026-03-11T12:30:08Z", true},  {"2026-03-11T12:29:52Z", true},
        {"2026-03-11T12:30:09Z", false}, {"2026-03-11T12:00:00Z", false},  // only the newest entry counts
    };
    for (const auto& [time, active] : cases) EXPECT_EQ(has_active_news_alert(history, 8, workspace_news_rules_at(time)), active) << time;
    EXPECT_FALSE(has_active_news_alert(history, 8, std::nullopt));
    EXPECT_FALSE(has_active_news_alert({}, 8, workspace_news_rules_at("2026-03-11T12:30:00Z")));
    // A duration below one second still spans one.
    EXPECT_TRUE(has_active_news_alert(history, 0, workspace_news_rules_at("2026-03-11T12:30:01Z")));
}

TEST(WorkspaceNewsRules, MarkersAreActiveWithinAMinute) {
    const core::UtcTime replay = workspace_news_rules_at("2026-03-11T10:00:30Z");
    EXPECT_TRUE(news_marker_active(workspace_news_rules_at("2026-03-11T10:01:30Z"), replay));
    EXPECT_FALSE(news_marker_active(workspace_news_rules_at("2026-03-11T10:01:31Z"), replay));
    EXPECT_TRUE(news_marker_active(workspace_news_rules_at("2026-03-11T09:59:30Z"), replay));
    EXPECT_FALSE(news_marker_active(workspace_news_rules_at("2026-03-11T10:00:30Z"), std::nullopt));
}

TEST(WorkspaceNewsRules, TerminalSignatureKeys) {
    EXPECT_EQ((NewsTerminalSignature{true, 3, {}, 0}.key()), "disabled|3");
    EXPECT_EQ((NewsTerminalSignature{false, 3, "EURUSD", 12}.key()), "3|EURUSD|12");
}

TEST(NewsChartMarkerRange, VisibleRowBounds) {
    using Bounds = std::optional<DataframeIndexBounds>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::size_t rows;
        double start, end;
        Bounds bounds;
    };
    const Case cases[] = {
        {1000, 100.4, 160.9, DataframeIndexBounds{40, 220}},
        {1000, 2, 4, DataframeIndexBounds{0, 9}},
        {1000, -10, -3, std::nullopt},
        {1000, 1000, 1100, std::nullopt},
        {1000, 990, 1200, DataframeIndexBounds{981, 999}},
        {1000, -50, 20, DataframeIndexBounds{0, 40}},
        // An end before the start still covers the start's row.
        {1000, 500, 400, DataframeIndexBounds{495, 505}},
        {1, 0, 0, DataframeIndexBounds{0, 0}},
        {0, 0, 10, std::nullopt},
        {1000, nan, 10, std::nullopt},
        {1000, 0, inf, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(visible_dataframe_index_bounds(c.rows, c.start, c.end), c.bounds)
            << c.rows << " rows, " << c.start << " to " << c.end;
    }
    struct FakeCamera {
        double visible_start, visible_end;
    };
    const FakeCamera camera{2, 4};
    EXPECT_EQ(visible_dataframe_index_bounds(static_cast<const core::SeriesBase*>(nullptr), &camera), std::nullopt);
}

TEST(NewsChartMarkerRange, AnEventGoesOnTheFirstBarAtOrAfterIt) {
    const std::vector<core::UtcTime> h1 = {workspace_news_rules_at("2026-03-11T08:00:00Z"), workspace_news_rules_at("2026-03-11T09:00:00Z"),
                                           workspace_news_rules_at("2026-03-11T10:00:00Z")};
    const std::pair<const char*, double> cases[] = {
        {"2026-03-11T08:30:00Z", 1.0},  // between two bars: the later one
        {"2026-03-11T09:00:00Z", 1.0},  // on a bar: that bar
        {"2026-03-11T07:00:00Z", 0.0},
        {"2026-03-11T12:00:00Z", 2.0},  // after the last bar: the last bar
    };
    for (const auto& [time, index] : cases) EXPECT_EQ(logical_index_for_news_timestamp(h1, workspace_news_rules_at(time)), index) << time;
    EXPECT_EQ(logical_index_for_news_timestamp({}, workspace_news_rules_at("2026-03-11T08:30:00Z")), std::nullopt);
}

}  // namespace
}  // namespace tav::news
