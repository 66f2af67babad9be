// The challenge dashboard and banner fed by the presentation feed, and the
// display values they show.
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "challenge/ChallengePresentation.hpp"
#include "challenge/ui/ChallengeDashboardFeed.hpp"
#include "challenge/ui/ChallengeViews.hpp"

namespace tav::challenge {
namespace {

using core::Json;

TEST(ChallengePresentation, DisplayValuesAndTradingDayProgress) {
    const std::pair<Json, const char*> values[] = {
        {Json(nullptr), "-"}, {Json(12345.6), "12,345.60"}, {Json(612.5), "612.50"},
        {Json(7), "7"},       {Json("n/a"), "n/a"},         {Json(-1500.0), "-1,500.00"},
    };
    for (const auto& [value, shown] : values) {
        EXPECT_EQ(challenge_display_value(value), shown) << value.dump();
    }
    const std::tuple<Json, Json, const char*> days[] = {
        {7, 5, "5 / 5"}, {3, 0, "3 / 0"}, {nullptr, 5, "0 / 5"}, {-2, nullptr, "0 / 0"}, {2.9, "4", "2 / 4"},
    };
    for (const auto& [current, required, shown] : days) {
        EXPECT_EQ(minimum_trading_days_progress(current, required), shown);
    }
    EXPECT_EQ(challenge_status_style("ACTIVE").text, "#FFD54A");
    EXPECT_EQ(challenge_status_style("ACTIVE").background, "#3B3214");
    EXPECT_EQ(challenge_status_style("PAUSED").background, challenge_status_style("CREATED").background);
    EXPECT_EQ(challenge_rule_style("FAILED").icon, "\u2716");
    EXPECT_EQ(challenge_rule_style("SKIPPED").icon, "*");
    EXPECT_EQ(challenge_rule_style("SKIPPED").colour, "#AAB3C2");
    EXPECT_EQ(challenge_time_text("2024-03-04T09:30:00+00:00", "Europe/Berlin"), "2024-03-04 10:30");
    EXPECT_EQ(challenge_time_text("2024-03-04T09:30:00+00:00", "Nowhere/Unknown"), "2024-03-04 09:30");
    EXPECT_EQ(challenge_time_text("yesterday", "UTC"), "-");
}

RuleResultPtr rule(std::string id, RuleStatus status, Json current, Json limit) {
    RuleResult r;
    r.rule_name = id + " rule";
    r.rule_identifier = std::move(id);
    r.status = status;
    r.current_value = std::move(current);
    r.limit_value = std::move(limit);
    return std::make_shared<const RuleResult>(r);
}

ChallengeSession challenge_views_session(std::string status, std::string name = "Evaluation 10K") {
    ChallengeSession s;
    s.challenge_name = std::move(name);
    s.status = std::move(status);
    s.start_timestamp = "2024-03-04T09:30:00+00:00";
    return s;
}

TEST(ChallengeViews, DashboardShowsTheLatestStateWhenShownAndKeepsSilentRulesCards) {
    ui::ChallengeDashboardFeed feed(nullptr, 0);
    const ChallengeSession first = challenge_views_session("CREATED");
    feed.core().publish(&first, nullptr);  // before the dashboard exists

    ui::PropFirmChallengeDashboard dashboard(&feed, nullptr, [] { return std::string("Europe/Berlin"); });
    EXPECT_EQ(dashboard.title_label()->text(), "-");  // hidden: held, not shown
    const ChallengeSession active = challenge_views_session("ACTIVE");
    RuleEvaluation both{.rule_results = {rule("daily-loss", RuleStatus::WARNING, 612.5, 500.0),
                                         rule("minimum-trading-days", RuleStatus::WARNING, 7, 5)}};
    feed.core().publish(&active, &both, {});
    feed.core().flush_pending();
    EXPECT_TRUE(dashboard.has_pending_update());

    dashboard.show();
    EXPECT_FALSE(dashboard.has_pending_update());
    EXPECT_EQ(dashboard.title_label()->text(), "Evaluation 10K");
    EXPECT_EQ(dashboard.status_badge()->text(), "ACTIVE");
    EXPECT_TRUE(dashboard.status_badge()->styleSheet().contains("color: #FFD54A; background: #3B3214"));
    EXPECT_EQ(dashboard.started_label()->text(), "2024-03-04 10:30");
    ASSERT_EQ(dashboard.rule_cards().size(), 2U);
    EXPECT_EQ(dashboard.rule_cards()[0]->values_label()->text(), "612.50 / 500.00");
    EXPECT_EQ(dashboard.rule_cards()[1]->values_label()->text(), "5 / 5");
    EXPECT_EQ(dashboard.rule_cards()[1]->icon_label()->text(), "\u25F7");
    // Every rule state's mark is a glyph the card's fonts can draw, never a box.
    const QFontMetrics metrics(dashboard.rule_cards()[1]->icon_label()->font());
    for (const char* status : {"PASSED", "WARNING", "FAILED", "NOT_APPLICABLE", "PENDING"}) {
        const QString glyph = QString::fromStdString(std::string(challenge_rule_style(status).icon));
        EXPECT_TRUE(metrics.inFontUcs4(glyph.toUcs4().front())) << status;
    }

    // Only one rule reports now; the other card keeps its last state.
    RuleEvaluation one{.rule_results = {rule("minimum-trading-days", RuleStatus::PASSED, 5, 5)}};
    ChallengeSession odd = challenge_views_session("PAUSED", "");
    feed.core().publish(&odd, &one, {});
    feed.core().flush_pending();
    ASSERT_EQ(dashboard.rule_cards().size(), 2U);
    EXPECT_EQ(dashboard.rule_cards()[0]->values_label()->text(), "612.50 / 500.00");
    EXPECT_EQ(dashboard.rule_cards()[1]->icon_label()->text(), "\u2714");
    EXPECT_EQ(dashboard.title_label()->text(), "-");
    EXPECT_TRUE(dashboard.status_badge()->styleSheet().contains("background: #252B35"));  // drawn like CREATED

    dashboard.dispose();
    dashboard.dispose();
    const ChallengeSession later = challenge_views_session("FAILED");
    feed.core().publish(&later, nullptr);
    EXPECT_EQ(dashboard.status_badge()->text(), "PAUSED");
}

TEST(ChallengeViews, BannerDefaultsAndSessionOnly) {
    ui::ChallengeDashboardFeed feed;
    ui::ChallengeRuntimeBanner banner(&feed);
    EXPECT_EQ(banner.mode_label()->text(), "PROP FIRM");
    EXPECT_EQ(banner.name_label()->text(), "No challenge session");
    EXPECT_EQ(banner.status_badge()->text(), "CREATED");
    EXPECT_EQ(banner.height(), 52);
    banner.show();
    const ChallengeSession failed = challenge_views_session("FAILED", "");
    feed.core().publish(&failed, nullptr);  // a terminal status is presented at once
    EXPECT_EQ(banner.name_label()->text(), "");
    EXPECT_EQ(banner.status_badge()->text(), "FAILED");
    EXPECT_TRUE(banner.status_badge()->styleSheet().contains("border: 1px solid #7C303A"));
}

}  // namespace
}  // namespace tav::challenge
