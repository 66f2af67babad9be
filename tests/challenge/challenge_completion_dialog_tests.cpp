// The completion dialog: what it shows of one passed or failed lifecycle
// event, and the result code each way of leaving it gives.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTimer>

#include "challenge/ChallengePresentation.hpp"
#include "challenge/ui/ChallengeCompletionDialog.hpp"

namespace tav::challenge {
namespace {

using core::Json;
using Lines = std::vector<std::string>;

ChallengeLifecycleEvent failed_event() {
    ChallengeLifecycleEvent e;
    e.kind = LifecycleEventKind::FAILED;
    e.timestamp = "2024-03-04T14:05:00+00:00";
    e.challenge_name = "Evaluation 10K";
    e.previous_status = "ACTIVE";
    e.new_status = "FAILED";
    e.reason = "Challenge failed.";
    e.final_balance = 9387.75;
    e.final_equity = 9387.75;
    e.final_profit = -612.25;
    e.final_drawdown = 612.25;
    e.trading_days = 2;
    return e;
}

ChallengeRuleDetail detail(std::string message, Json current, Json limit) {
    ChallengeRuleDetail d;
    d.message = std::move(message);
    d.current_value = std::move(current);
    d.limit_value = std::move(limit);
    return d;
}

TEST(ChallengeCompletion, ReasonLinesAndSummary) {
    struct Case {
        const char* what;
        std::vector<ChallengeRuleDetail> details;
        Lines primary;
        std::string reason;
        Lines expected;
    };
    const Case cases[] = {
        {"rule details, money at two decimals",
         {detail("Daily loss limit exceeded.", 1800.0000000000018, 500.0), detail("Minimum trading days met.", 5, 5)},
         {"ignored"},
         "ignored",
         {"Daily loss limit exceeded. (Current: 1,800.00; Limit: 500.00)",
          "Minimum trading days met. (Current: 5; Limit: 5)"}},
        {"only the present values", {detail("Target reached.", nullptr, 1000.0), detail("Plain.", nullptr, nullptr)}, {}, "",
         {"Target reached. (Limit: 1,000.00)", "Plain."}},
        {"primary reasons without details", {}, {"Profit target reached.", "Days met."}, "x",
         {"Profit target reached.", "Days met."}},
        {"the event's reason last", {}, {}, "Challenge failed.", {"Challenge failed."}},
        {"nothing", {}, {}, "", {}},
    };
    for (const Case& c : cases) {
        ChallengeLifecycleEvent e = failed_event();
        e.rule_details = c.details;
        e.primary_reasons = c.primary;
        e.reason = c.reason;
        EXPECT_EQ(challenge_completion_reasons(e), c.expected) << c.what;
    }
    using Rows = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(challenge_completion_summary(failed_event(), "Europe/Berlin"),
              (Rows{{"Completion time", "2024-03-04 15:05"}, {"Final balance", "9,387.75"}, {"Final equity", "9,387.75"},
                    {"Profit", "-612.25"}, {"Trading days", "2"}, {"Final drawdown", "612.25"}}));
    ChallengeLifecycleEvent unreadable = failed_event();
    unreadable.timestamp.clear();
    EXPECT_EQ(challenge_completion_summary(unreadable, "UTC").front().second, "-");
}

QString label_text(const QDialog& dialog, const char* name) {
    const auto* label = dialog.findChild<QLabel*>(name);
    return label != nullptr ? label->text() : QString("<missing %1>").arg(name);
}

TEST(ChallengeCompletionDialog, ShowsTheEventAndEndsWithTheChosenCode) {
    ChallengeLifecycleEvent unnamed = failed_event();
    unnamed.challenge_name.clear();
    unnamed.rule_details = {detail("Daily loss limit exceeded.", 612.25, 500.0)};
    ui::ChallengeCompletionDialog shown(unnamed, nullptr, [] { return std::string("Europe/Berlin"); });
    EXPECT_EQ(shown.windowTitle(), "Challenge Completed");
    EXPECT_EQ(label_text(shown, "ChallengeCompletionTitle"), "Prop Firm Challenge");
    EXPECT_EQ(label_text(shown, "ChallengeCompletionStatus"), "FAILED");
    EXPECT_EQ(label_text(shown, "ChallengeCompletionReasonTitle"), "Failure reasons");
    QStringList texts;
    for (const QLabel* l : shown.findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("2024-03-04 15:05"));
    EXPECT_TRUE(texts.contains("Daily loss limit exceeded. (Current: 612.25; Limit: 500.00)"));

    ChallengeLifecycleEvent passed = failed_event();
    passed.kind = LifecycleEventKind::PASSED;
    passed.new_status = "PASSED";
    EXPECT_EQ(label_text(ui::ChallengeCompletionDialog(passed), "ChallengeCompletionReasonTitle"), "Success reasons");

    // Each way out of the modal run: its result code and the action left behind.
    struct Exit {
        const char* what;
        std::function<void(ui::ChallengeCompletionDialog&)> leave;
        int code;
        ui::ChallengeCompletionAction action;
    };
    const Exit exits[] = {
        {"Start New Challenge", [](auto& d) { d.start_new_challenge_button()->click(); }, 2,
         ui::ChallengeCompletionAction::START_NEW_CHALLENGE},
        {"Continue Replay", [](auto& d) { d.continue_replay_button()->click(); }, 1,
         ui::ChallengeCompletionAction::CONTINUE_REPLAY},
        {"Escape", [](auto& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 0, ui::ChallengeCompletionAction::CONTINUE_REPLAY},
        {"Enter keeps the replay going", [](auto& d) { QTest::keyClick(d.focusWidget() ? d.focusWidget() : &d, Qt::Key_Return); },
         1, ui::ChallengeCompletionAction::CONTINUE_REPLAY},
    };
    for (const Exit& exit : exits) {
        ui::ChallengeCompletionDialog dialog(failed_event());
        QTimer::singleShot(0, &dialog, [&] { exit.leave(dialog); });
        EXPECT_EQ(dialog.exec(), exit.code) << exit.what;
        EXPECT_EQ(dialog.selected_action(), exit.action) << exit.what;
    }
}

}  // namespace
}  // namespace tav::challenge
