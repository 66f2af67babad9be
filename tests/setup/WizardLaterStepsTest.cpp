// The replay settings and trading mode steps as widgets on the offscreen
// platform, over an in-memory library whose dataset files live in a
// temporary folder, and a scripted challenge manager.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <fstream>

#include "setup/ui/ReplaySettingsPage.hpp"
#include "setup/ui/TradingModeCard.hpp"
#include "setup/ui/TradingModePage.hpp"
#include "storage/TempFolder.hpp"

namespace tav::setup_ui {
namespace {

namespace fs = std::filesystem;

class ScriptedChallenges final : public SetupWindowServices {
public:
    std::vector<ChallengeChoice> challenges;
    std::string selected;
    bool refuse = false;
    std::vector<std::string> selections;

    [[nodiscard]] std::vector<ChallengeChoice> enabled_challenges() const override { return challenges; }
    [[nodiscard]] std::string selected_challenge_id() const override { return selected; }
    void select_challenge(const std::string& id) override {
        if (refuse) {
            throw ChallengeSelectionRefused("An active challenge session keeps its challenge selected.");
        }
        selections.push_back(id);
        selected = id;
    }
};

class WizardLaterStepsTest : public ::testing::Test {
protected:
    storage::MarketDatasetInfo& add(const std::string& file, std::string type, std::string timeframe,
                                    std::string start = "2024-01-01", std::string end = "2024-01-31") {
        storage::MarketDatasetInfo info;
        info.symbol = "EURUSD";
        info.dataset_type = std::move(type);
        info.timeframe = std::move(timeframe);
        info.path = (temp.path() / file).string();
        info.provider = "dukascopy";
        info.start_date = std::move(start);
        info.end_date = std::move(end);
        std::ofstream(info.path) << "data\n";
        datasets.push_back(info);
        return datasets.back();
    }
    void choose(const storage::MarketDatasetInfo& dataset) {
        context.selected_market = "Forex";
        context.selected_symbol = "EURUSD";
        context.selected_dataset_path = dataset.path;
        context.selected_dataset_ready = true;
    }
    setup::WizardLibrarySource source() {
        return {[this] { return datasets; }, {}};
    }

    storage::testing::TempFolder temp;
    std::vector<storage::MarketDatasetInfo> datasets;
    setup::ReplaySetupContext context;
    ScriptedChallenges challenges;
};

// --- Step 4 ----------------------------------------------------------------------------

TEST_F(WizardLaterStepsTest, ATickDatasetAllowsOnlyTickReplayWithAFreeTimeframe) {
    choose(add("EURUSD_ticks.vaza", "tick", "Tick"));
    context.replay_timeframe = "M15";
    ReplaySettingsPage page(context, source());
    QSignalSpy changed(&page, &ReplaySettingsStepPage::settings_changed);
    page.refresh_settings();

    EXPECT_EQ(changed.count(), 1) << "a refresh reports once";
    EXPECT_TRUE(page.tick_option()->isEnabled());
    EXPECT_TRUE(page.tick_option()->isChecked());
    EXPECT_FALSE(page.candle_option()->isEnabled());
    EXPECT_TRUE(page.timeframe_combo()->isEnabled());
    EXPECT_EQ(page.timeframe_combo()->currentText(), "M15");
    EXPECT_EQ(context.replay_mode, "Tick Replay");
    EXPECT_TRUE(context.replay_settings_valid);
    EXPECT_TRUE(page.validation_label()->isHidden());
    EXPECT_EQ(page.context_card().value("Dataset"), "Tick Data");

    context.replay_timeframe = "H2";
    page.refresh_settings();
    EXPECT_EQ(page.timeframe_combo()->currentText(), "M1");
    EXPECT_EQ(context.replay_timeframe, "M1");
}

TEST_F(WizardLaterStepsTest, AnHourlyDatasetLocksItsTimeframeAndBoundsTheStart) {
    choose(add("EURUSD_H1.csv", "candle", "H1"));
    context.replay_timeframe = "M5";
    context.replay_start_date = "2023-12-01";  // before the coverage
    context.replay_start_time = "25:99";
    ReplaySettingsPage page(context, source());
    page.refresh_settings();

    EXPECT_TRUE(page.candle_option()->isChecked());
    EXPECT_FALSE(page.tick_option()->isEnabled());
    EXPECT_EQ(page.timeframe_combo()->currentText(), "H1");
    EXPECT_FALSE(page.timeframe_combo()->isEnabled());
    EXPECT_EQ(page.start_date_edit()->date(), QDate(2024, 1, 1));
    EXPECT_EQ(page.start_date_edit()->minimumDate(), QDate(2024, 1, 1));
    EXPECT_EQ(page.start_date_edit()->maximumDate(), QDate(2024, 1, 31));
    EXPECT_EQ(context.replay_start_date, "2024-01-01");
    EXPECT_EQ(context.replay_start_time, "00:00") << "an unreadable time becomes midnight";
    EXPECT_EQ(page.coverage_label()->text(), QString::fromUtf8("Available data: 01 Jan 2024 \u2013 31 Jan 2024"));
    EXPECT_EQ(page.context_card().value("Coverage"), "2024-01-01 to 2024-01-31");
    EXPECT_EQ(page.context_card().value("Provider"), "dukascopy");

    context.replay_start_date = "2024-01-20";
    context.replay_start_time = "09:45";
    page.refresh_settings();
    EXPECT_EQ(page.start_date_edit()->date(), QDate(2024, 1, 20)) << "a start inside the coverage stays";
    EXPECT_EQ(page.start_time_edit()->time(), QTime(9, 45));

    page.start_time_edit()->setTime(QTime(14, 5));
    EXPECT_EQ(context.replay_start_time, "14:05") << "every change is written at once";
}

// A stored start after the data settles on the data's last day instead of
// jumping back to its first.
TEST_F(WizardLaterStepsTest, ADayPastTheDataSettlesOnItsLastDay) {
    choose(add("EURUSD_2019-01-01_2019-01-06_M1.csv", "candle", "M1", "2019-01-01", "2019-01-06"));
    context.replay_start_date = "2019-03-05";
    ReplaySettingsPage page(context, source());
    page.refresh_settings();
    EXPECT_EQ(page.start_date_edit()->date(), QDate(2019, 1, 6));
    EXPECT_EQ(context.replay_start_date, "2019-01-06");
}

// Refreshed before any dataset is chosen, the page shows today, disabled; that
// is no start of the user's: the dataset chosen next starts on its first day.
TEST_F(WizardLaterStepsTest, TheDateShownWithoutADatasetIsNoChoiceOfTheUsers) {
    ReplaySettingsPage page(context, source());
    page.refresh_settings();
    EXPECT_FALSE(page.start_date_edit()->isEnabled());
    EXPECT_TRUE(context.replay_start_date.empty());
    choose(add("EURUSD_2019-01-01_2019-01-06_M1.csv", "candle", "M1", "2019-01-01", "2019-01-06"));
    page.refresh_settings();
    EXPECT_EQ(page.start_date_edit()->date(), QDate(2019, 1, 1));
    EXPECT_EQ(context.replay_start_date, "2019-01-01");
}

TEST_F(WizardLaterStepsTest, ReversedOrMissingCoverageAndVanishedFilesFailTheStep) {
    choose(add("EURUSD_reversed.csv", "candle", "M1", "2024-02-01", "2024-01-01"));
    ReplaySettingsPage page(context, source());
    page.refresh_settings();
    EXPECT_FALSE(page.start_date_edit()->isEnabled());
    EXPECT_EQ(page.coverage_label()->text(), "Available data: No valid dataset loaded");
    EXPECT_FALSE(context.replay_settings_valid);
    EXPECT_EQ(page.validation_text(), "The selected dataset coverage could not be validated.");
    EXPECT_FALSE(page.validation_label()->isHidden());

    // Listed, but its file has gone.
    choose(add("EURUSD_gone.csv", "candle", "M1"));
    fs::remove(datasets.back().path);
    page.refresh_settings();
    EXPECT_EQ(page.validation_text(), "The selected dataset file could not be found.");

    // No longer listed at all: no dataset.
    datasets.pop_back();
    page.refresh_settings();
    EXPECT_EQ(page.validation_text(), "Select an available dataset before configuring replay settings.");
    EXPECT_FALSE(page.candle_option()->isEnabled());
    EXPECT_FALSE(page.tick_option()->isEnabled());
    EXPECT_EQ(page.context_card().value("Dataset"), "Not available");
    EXPECT_EQ(page.context_card().value("Market"), "Forex");
}

TEST_F(WizardLaterStepsTest, SpeedsDisplayOptionsAndTheAdvancedDisclosure) {
    choose(add("EURUSD_M1.csv", "candle", "M1"));
    context.replay_speed = 3;
    context.news_enabled = true;
    context.replay_auto_scroll_chart = false;
    ReplaySettingsPage page(context, source());
    page.refresh_settings();
    EXPECT_EQ(context.replay_speed, 1);
    EXPECT_TRUE(page.speed_button(1)->isChecked());
    EXPECT_TRUE(page.news_events_checkbox()->isChecked());
    EXPECT_FALSE(page.auto_scroll_checkbox()->isChecked());

    QSignalSpy changed(&page, &ReplaySettingsStepPage::settings_changed);
    page.speed_button(20)->click();
    EXPECT_EQ(context.replay_speed, 20);
    EXPECT_TRUE(page.speed_button(20)->isChecked());
    EXPECT_FALSE(page.speed_button(1)->isChecked());
    EXPECT_EQ(changed.count(), 1);
    page.news_markers_checkbox()->setChecked(false);
    EXPECT_FALSE(context.news_markers_enabled);

    EXPECT_TRUE(page.advanced_note()->isHidden());
    page.advanced_button()->click();
    EXPECT_FALSE(page.advanced_note()->isHidden());
    EXPECT_EQ(page.advanced_button()->text(), "Hide Advanced Replay Options");
    page.advanced_button()->click();
    EXPECT_TRUE(page.advanced_note()->isHidden());
    EXPECT_EQ(page.advanced_button()->text(), "Show Advanced Replay Options");
    EXPECT_TRUE(context.replay_settings_valid);
}

// --- Step 5 ----------------------------------------------------------------------------

TEST_F(WizardLaterStepsTest, PropFirmWithoutChallengesIsValidHereAndTrainingClearsTheChallenge) {
    choose(add("EURUSD_M1.csv", "candle", "M1"));
    context.replay_mode = "Candle Replay";
    TradingModePage page(context, source(), challenges);
    page.refresh_page();
    EXPECT_FALSE(context.trading_mode_valid);
    EXPECT_EQ(page.purpose_value()->text(), "Select a trading mode to see how this replay will behave.");
    EXPECT_EQ(page.context_card().value("Replay Mode"), "Candle Replay");
    EXPECT_TRUE(page.prop_firm_options()->isHidden());

    QSignalSpy reports(&page, &TradingModeStepPage::mode_selected);
    QTest::mouseClick(page.card("Prop Firm Challenge"), Qt::LeftButton);
    EXPECT_EQ(reports.count(), 2) << "the challenge entry reports, then the card";
    EXPECT_EQ(context.trading_mode, "Prop Firm Challenge");
    EXPECT_TRUE(context.trading_mode_valid);
    EXPECT_TRUE(context.selected_challenge_id.empty());
    EXPECT_FALSE(page.prop_firm_options()->isHidden());
    EXPECT_EQ(page.challenge_list()->currentText(), "No challenges configured");
    EXPECT_FALSE(page.challenge_list()->isEnabled());
    EXPECT_TRUE(page.card("Prop Firm Challenge")->is_selected());
    EXPECT_EQ(page.card("Prop Firm Challenge")->indicator()->text(), "*");
    EXPECT_EQ(page.limitations_value()->text(),
              "- Requires a challenge profile\n- Account settings are governed by the selected challenge");

    page.select_mode("Training Mode");
    EXPECT_TRUE(page.prop_firm_options()->isHidden());
    EXPECT_FALSE(page.card("Prop Firm Challenge")->is_selected());
    EXPECT_EQ(page.card("Prop Firm Challenge")->indicator()->text(), "");
    page.select_mode("Arcade Mode");
    EXPECT_EQ(context.trading_mode, "Training Mode") << "an unknown name is ignored";

    page.clear_selection();
    EXPECT_TRUE(context.trading_mode.empty());
    EXPECT_FALSE(context.trading_mode_valid);
    EXPECT_TRUE(page.intended_for_value()->text().isEmpty());
}

TEST_F(WizardLaterStepsTest, SpaceOnAFocusedCardSelectsItsModeAsAClickDoes) {
    TradingModePage page(context, source(), challenges);
    page.refresh_page();
    TradingModeCard* card = page.card("Realistic Mode");
    QSignalSpy chosen(card, &TradingModeCard::selected);
    QTest::keyClick(card, Qt::Key_Space);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.front().front().toString(), "Realistic Mode");
    EXPECT_EQ(context.trading_mode, "Realistic Mode");
    EXPECT_TRUE(card->is_selected());
    QTest::keyClick(card, Qt::Key_A);
    EXPECT_EQ(chosen.count(), 1) << "other keys do not choose";
}

TEST_F(WizardLaterStepsTest, TheChallengeListFollowsTheManagerAndARefusalKeepsItsChoice) {
    ChallengeChoice alpha;
    alpha.challenge_id = "a";
    alpha.name = "Alpha";
    ChallengeChoice beta;
    beta.challenge_id = "b";
    beta.name = "Beta";
    challenges.challenges = {alpha, beta};
    challenges.selected = "b";
    context.trading_mode = "Prop Firm Challenge";
    TradingModePage page(context, source(), challenges);
    QSignalSpy reports(&page, &TradingModeStepPage::mode_selected);
    page.refresh_page();
    EXPECT_EQ(reports.count(), 1) << "a prop-firm refresh reports once";
    EXPECT_TRUE(page.challenge_list()->isEnabled());
    EXPECT_EQ(page.challenge_list()->currentText(), "Beta");
    EXPECT_EQ(context.selected_challenge_id, "b");

    page.challenge_list()->setCurrentIndex(0);
    EXPECT_EQ(context.selected_challenge_id, "a");
    EXPECT_EQ(challenges.selected, "a");

    challenges.refuse = true;
    page.challenge_list()->setCurrentIndex(1);
    EXPECT_EQ(page.challenge_list()->currentText(), "Alpha");
    EXPECT_EQ(context.selected_challenge_id, "a") << "the step keeps the challenge the manager holds";
}

}  // namespace
}  // namespace tav::setup_ui
