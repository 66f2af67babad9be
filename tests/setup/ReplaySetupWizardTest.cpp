// The wizard's gates, status line, keys and adaptive spacing over scripted pages.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include "setup/ui/ReplaySetupWizard.hpp"
#include "setup/ui/wizard_page_frame.hpp"

namespace tav::setup_ui {
namespace {

// Scripted pages: each counts its refreshes and reports what the test sets.
struct Script {
    bool symbol_records = true;
    QString replay_validation;
    QString account_validation;
    QStringList summary_errors;
    int replay_refreshes = 0;
    int account_refreshes = 0;
};

template <class Base>
class ScriptedPage : public Base {
public:
    explicit ScriptedPage(Script& script) : script_(script) { new QVBoxLayout(this); }

protected:
    Script& script_;
};

class FakeMarket final : public ScriptedPage<MarketStepPage> {
public:
    using ScriptedPage::ScriptedPage;
    void refresh_market_state() override {}
    void set_market_columns(int count) override { columns = count; }
    void set_responsive_density(bool compact_value) override { compact = compact_value; }
    [[nodiscard]] QAbstractButton* open_data_manager_button() const override { return nullptr; }
    int columns = 0;
    bool compact = false;
};

class FakeSymbol final : public ScriptedPage<SymbolStepPage> {
public:
    using ScriptedPage::ScriptedPage;
    void refresh_symbols() override {}
    void set_compact_layout(bool compact_value) override { compact = compact_value; }
    [[nodiscard]] bool has_records() const override { return script_.symbol_records; }
    bool compact = false;
};

class FakeDataset final : public ScriptedPage<DatasetStepPage> {
public:
    using ScriptedPage::ScriptedPage;
    void refresh_datasets() override {}
    void set_compact_layout(bool) override {}
};

class FakeReplay final : public ScriptedPage<ReplaySettingsStepPage> {
public:
    using ScriptedPage::ScriptedPage;
    void refresh_settings() override { ++script_.replay_refreshes; }
    [[nodiscard]] QString validation_text() const override { return script_.replay_validation; }
};

class FakeTrading final : public ScriptedPage<TradingModeStepPage> {
public:
    using ScriptedPage::ScriptedPage;
    void refresh_page() override {}
    void refresh_challenges() override {}
};

class FakeAccount final : public ScriptedPage<AccountStepPage> {
public:
    using ScriptedPage::ScriptedPage;
    void refresh_page() override { ++script_.account_refreshes; }
    [[nodiscard]] QString validation_text() const override { return script_.account_validation; }
};

class FakeSummary final : public ScriptedPage<SummaryStepPage> {
public:
    using ScriptedPage::ScriptedPage;
    bool refresh_page() override { return script_.summary_errors.isEmpty(); }
    [[nodiscard]] QStringList critical_errors() const override { return script_.summary_errors; }
};

class NoHost final : public AccountStepHost {
public:
    AccountStepControls account_step_controls() override { return {}; }
    void account_step_captions_ready(const AccountStepCaptions&) override {}
};

WizardPageFactory scripted_pages(Script& script) {
    WizardPageFactory factory;
    factory.market = [&script](setup::ReplaySetupContext&) { return new FakeMarket(script); };
    factory.symbol = [&script](setup::ReplaySetupContext&) { return new FakeSymbol(script); };
    factory.dataset = [&script](setup::ReplaySetupContext&) { return new FakeDataset(script); };
    factory.replay_settings = [&script](setup::ReplaySetupContext&) { return new FakeReplay(script); };
    factory.trading_mode = [&script](setup::ReplaySetupContext&) { return new FakeTrading(script); };
    factory.account = [&script](setup::ReplaySetupContext&, AccountStepHost&) { return new FakeAccount(script); };
    factory.summary = [&script](setup::ReplaySetupContext&) { return new FakeSummary(script); };
    return factory;
}

class ReplaySetupWizardTest : public ::testing::Test {
protected:
    //! Every gate open up to (not including) `step`.
    void open_gates_before(int step) {
        context.selected_market = step > 0 ? "Forex" : "";
        context.selected_symbol = step > 1 ? "EURUSD" : "";
        context.selected_dataset_path = step > 2 ? "/data/EURUSD.csv" : "";
        context.selected_dataset_ready = step > 2;
        context.replay_settings_valid = step > 3;
        context.trading_mode_valid = step > 4;
        context.environment_valid = step > 5;
    }
    void walk_to(int step) {
        open_gates_before(step);
        while (wizard.current_step() < step) {
            wizard.go_next();
        }
    }
    [[nodiscard]] QString status() const { return wizard.status_label()->text(); }

    Script script;
    setup::ReplaySetupContext context;
    NoHost host;
    ReplaySetupWizard wizard{context, scripted_pages(script)};
};

TEST_F(ReplaySetupWizardTest, StepOneRefusesWithTheBlockingMessageAndHelp) {
    EXPECT_EQ(wizard.current_step(), 0);
    EXPECT_EQ(wizard.back_button()->text(), "Cancel");
    EXPECT_EQ(wizard.next_button()->text(), "Next");
    EXPECT_FALSE(wizard.next_button()->isEnabled());
    EXPECT_EQ(status(), "Select a market before continuing. Choose a market to unlock symbol selection.");
    EXPECT_EQ(wizard.status_label()->objectName(), "WizardValidationLabel");
    EXPECT_EQ(wizard.outline_row(0)->objectName(), "WizardOutlineCurrent");
    EXPECT_EQ(wizard.outline_row(1)->objectName(), "WizardOutlineFuture");
    EXPECT_FALSE(wizard.outline_row(1)->isEnabled());

    // A market choice clears the later choices even when it is the same market.
    context.selected_market = "Forex";
    context.selected_symbol = "EURUSD";
    context.selected_dataset_path = "/x";
    context.selected_dataset_ready = true;
    emit wizard.market_page()->market_selected("Forex");
    EXPECT_TRUE(context.selected_symbol.empty());
    EXPECT_TRUE(context.selected_dataset_path.empty());
    EXPECT_FALSE(context.selected_dataset_ready);
    EXPECT_TRUE(context.draft_dirty);
    EXPECT_TRUE(wizard.next_button()->isEnabled());
    EXPECT_EQ(status(), "Choose a market to unlock symbol selection. Draft has unsaved changes.");
    EXPECT_EQ(wizard.status_label()->objectName(), "WizardSubtitle");
}

TEST_F(ReplaySetupWizardTest, BlockingMessagesOfEachStep) {
    wizard.attach_environment_page(host);
    struct Case {
        int step;
        std::function<void()> arrange;
        QString message;
    };
    const std::vector<Case> cases{
        {1, [this] { script.symbol_records = false; },
         "No symbols are available. Open Historical Data Manager to download or verify data."},
        {1, [this] { script.symbol_records = true; }, "Select a symbol from the list before continuing."},
        {2, [] {}, "Select a dataset before continuing."},
        {2, [this] { context.selected_dataset_path = "/data/partial.csv"; },
         "The selected dataset is incomplete. Choose a replay-ready dataset or repair it in Historical Data "
         "Manager."},
        {3, [] {}, "Complete valid replay settings before continuing."},
        {3, [this] { script.replay_validation = "  Choose a start date inside the dataset.  "; },
         "Choose a start date inside the dataset."},
        {4, [] {}, "Choose a trading mode before continuing."},
        {5, [] {}, "Resolve account and environment validation before continuing."},
        {5, [this] { script.account_validation = "Balance must be positive."; }, "Balance must be positive."},
        {6,
         [this] {
             script.summary_errors = {"First.", "Second.", "Third."};
             wizard.refresh_market_state();
         },
         "First. Second."},
    };
    for (const Case& c : cases) {
        script = Script{};
        walk_to(c.step);
        c.arrange();
        wizard.go_next();
        EXPECT_EQ(wizard.current_step(), c.step);
        EXPECT_EQ(wizard.last_blocking_message(), c.message) << "step " << c.step + 1;
        EXPECT_TRUE(status().startsWith(c.message + " " + wizard_step_help().at(c.step)))
            << status().toStdString() << " / " << c.message.toStdString();
        while (wizard.current_step() > 0) {
            wizard.go_back();
        }
    }
}

TEST_F(ReplaySetupWizardTest, ReturnOnARefusedStepMovesTheFocusToTheStatusLine) {
    wizard.show();
    wizard.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    script.symbol_records = false;
    walk_to(1);
    ASSERT_FALSE(wizard.next_button()->isEnabled());
    wizard.back_button()->setFocus();
    QTest::keyClick(wizard.back_button(), Qt::Key_Return);  // Next's key, wherever the focus is
    EXPECT_EQ(wizard.current_step(), 1);
    EXPECT_EQ(QApplication::focusWidget(), wizard.status_label());
    EXPECT_TRUE(status().startsWith("No symbols are available."));

    QSignalSpy cancelled(&wizard, &ReplaySetupWizard::cancelled);
    QTest::keyClick(wizard.status_label(), Qt::Key_Escape);
    EXPECT_EQ(wizard.current_step(), 0);
    QTest::keyClick(wizard.back_button(), Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 1);
}

TEST_F(ReplaySetupWizardTest, BackShowsThePageWithoutRefreshingIt) {
    wizard.attach_environment_page(host);
    walk_to(4);
    const int refreshes = script.replay_refreshes;
    wizard.go_back();
    EXPECT_EQ(wizard.current_step(), 3);
    EXPECT_EQ(script.replay_refreshes, refreshes);
    EXPECT_EQ(wizard.back_button()->text(), "Back");
}

TEST_F(ReplaySetupWizardTest, WithoutTheAccountPageStepFiveAsksTheHostAndStays) {
    QSignalSpy next(&wizard, &ReplaySetupWizard::next_requested);
    walk_to(4);
    open_gates_before(5);
    wizard.go_next();
    EXPECT_EQ(next.count(), 1);
    EXPECT_EQ(wizard.current_step(), 4);

    wizard.attach_environment_page(host);
    wizard.attach_environment_page(host);  // a second call does nothing
    EXPECT_EQ(wizard.stack()->count(), 7);
    wizard.go_next();
    EXPECT_EQ(wizard.current_step(), 5);
    EXPECT_EQ(script.account_refreshes, 1);

    QSignalSpy launch(&wizard, &ReplaySetupWizard::launch_requested);
    open_gates_before(6);
    wizard.go_next();
    EXPECT_EQ(wizard.next_button()->text(), "Launch Replay");
    EXPECT_TRUE(wizard.next_button()->isEnabled());
    wizard.go_next();
    EXPECT_EQ(launch.count(), 1);
    EXPECT_EQ(wizard.current_step(), 6);
}

TEST_F(ReplaySetupWizardTest, BreakpointsRespaceEveryAttachedPage) {
    wizard.attach_environment_page(host);
    walk_to(6);
    auto* market = static_cast<FakeMarket*>(wizard.market_page());
    auto* symbol = static_cast<FakeSymbol*>(wizard.symbol_page());

    wizard.apply_adaptive_breakpoint("small");
    for (int step = 1; step <= 6; ++step) {
        EXPECT_EQ(wizard.page(step)->layout()->contentsMargins(), QMargins(24, 12, 24, 14)) << step;
        EXPECT_EQ(wizard.page(step)->layout()->spacing(), 10) << step;
    }
    EXPECT_TRUE(wizard.help_panel()->isHidden());
    EXPECT_EQ(market->columns, 2);
    EXPECT_TRUE(market->compact);
    EXPECT_TRUE(symbol->compact);
    EXPECT_EQ(wizard.footer_layout()->contentsMargins(), QMargins(34, 8, 34, 14));
    EXPECT_EQ(wizard.outline()->maximumWidth(), 276);
    EXPECT_EQ(wizard.outline_number(0)->size(), QSize(28, 28));

    wizard.apply_adaptive_breakpoint("medium");
    EXPECT_EQ(wizard.page(3)->layout()->contentsMargins(), QMargins(34, 14, 34, 16));
    EXPECT_EQ(wizard.outline()->minimumWidth(), 228);
    EXPECT_FALSE(symbol->compact);

    wizard.apply_adaptive_breakpoint("large");
    for (int step = 1; step <= 6; ++step) {
        EXPECT_EQ(wizard.page(step)->layout()->contentsMargins(), QMargins(54, 26, 54, 28)) << step;
        EXPECT_EQ(wizard.page(step)->layout()->spacing(), 18) << step;
    }
    EXPECT_FALSE(wizard.help_panel()->isHidden());
    EXPECT_EQ(wizard.help_panel()->layout()->contentsMargins(), QMargins(16, 14, 16, 14));
    EXPECT_EQ(wizard.footer_layout()->contentsMargins(), QMargins(54, 14, 54, 24));
    EXPECT_EQ(wizard.footer_layout()->spacing(), 12);
    EXPECT_EQ(wizard.outline()->minimumWidth(), 244);
    EXPECT_EQ(wizard.outline()->maximumWidth(), 320);
    EXPECT_EQ(wizard.outline_number(0)->size(), QSize(34, 34));
    EXPECT_EQ(market->columns, 4);
    EXPECT_FALSE(market->compact);

    wizard.apply_adaptive_breakpoint("panoramic");  // unknown: like large, two market columns
    EXPECT_EQ(market->columns, 2);
    EXPECT_EQ(wizard.page(3)->layout()->spacing(), 18);
}

TEST(WizardPageFrameTest, ProgressStripMarksStepsAroundThePage) {
    QWidget page;
    build_step_page(page, 3, "Choose Dataset", "Pick one.");
    EXPECT_EQ(page.objectName(), "WizardContent");
    const QList<QLabel*> labels = page.findChildren<QLabel*>();
    QStringList bubbles;
    for (QLabel* label : labels) {
        if (label->objectName().startsWith("WizardProgress") && !label->objectName().endsWith("Label")) {
            bubbles << label->objectName();
        }
    }
    EXPECT_EQ(bubbles, (QStringList{"WizardProgressComplete", "WizardProgressComplete", "WizardProgressCurrent",
                                    "WizardProgressFuture", "WizardProgressFuture", "WizardProgressFuture",
                                    "WizardProgressFuture"}));
    EXPECT_TRUE(page.findChildren<QFrame*>("WizardInfoBanner").isEmpty()) << "step 3 has no banner";

    QWidget settings;
    build_step_page(settings, 4, "Replay Settings", "Confirm.", "Banner text");
    EXPECT_EQ(settings.findChildren<QFrame*>("WizardInfoBanner").size(), 1);
    const QList<QLabel*> step_labels = settings.findChildren<QLabel*>("WizardStepLabel");
    ASSERT_EQ(step_labels.size(), 1);
    EXPECT_EQ(step_labels.front()->text(), "Step 4 of 7");
}

}  // namespace
}  // namespace tav::setup_ui
