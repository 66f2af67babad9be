// The floating journal panel over a chart: rendering the queue and the
// selected trade, edits, captures, saving, placement, the Journal menu and
// the panel wired to the journal service with real PNG captures.
#include <filesystem>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QMainWindow>
#include <QTest>

#include "JournalFakes.hpp"
#include "JournalTestSupport.hpp"
#include "journal/JournalErrors.hpp"
#include "journal/JournalService.hpp"
#include "journal/ui/FloatingJournalPanel.hpp"
#include "journal/ui/JournalNavigation.hpp"
#include "journal/ui/JournalWindowAttachment.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::journal::ui {
namespace {

using test_support::message_of;

class JournalPanel : public ::testing::Test {
protected:
    void SetUp() override {
        chart.resize(1000, 600);
        chart.show();
        panel = new FloatingJournalPanel(&chart);
        panel->bind_queue(&queue);
    }

    void open_trade(const std::string& id, const std::string& order) {
        auto trade = test::make_trade(id, order);
        trades.push_back(trade);
        queue.handle_trade_event(test::make_event(trading::LifecycleEventType::OPENED, trade));
    }
    void close_trade(std::size_t index) {
        trades[index]->status = "CLOSED";
        queue.handle_trade_event(test::make_event(trading::LifecycleEventType::CLOSED, trades[index], 25.0));
    }
    [[nodiscard]] QString button_text(const char* key) const { return panel->screenshot_button(key)->text(); }

    PendingJournalQueue queue{[] { return std::string("EURUSD"); }};
    QWidget chart;
    FloatingJournalPanel* panel = nullptr;  // owned by the chart
    std::vector<std::shared_ptr<trading::Trade>> trades;
};

TEST_F(JournalPanel, EmptyStateDisablesEverythingThatWouldBelongToNoTrade) {
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(panel->size(), QSize(360, 300));
    EXPECT_EQ(panel->trade_chooser()->count(), 1);
    EXPECT_EQ(panel->trade_chooser()->itemText(0), "No pending trades");
    EXPECT_FALSE(panel->trade_chooser()->isEnabled());
    EXPECT_EQ(panel->identity_label()->text(), "No pending journal");
    EXPECT_FALSE(panel->save_button()->isEnabled());
    EXPECT_FALSE(panel->strategy_edit()->isEnabled());
    for (const char* key : {"htf", "mtf", "entry_tf", "result"}) {
        EXPECT_FALSE(panel->screenshot_button(key)->isEnabled()) << key;
    }
    EXPECT_EQ(button_text("htf"), QString::fromUtf8("HTF \u25cb"));
    EXPECT_EQ(panel->close_button()->accessibleName(), "Close Journal");
    EXPECT_EQ(panel->save_button()->accessibleName(), "Save Journal Entry");
}

TEST_F(JournalPanel, RendersTheSelectedTradeAndFollowsItsClose) {
    open_trade("T7", "7");
    ASSERT_EQ(panel->trade_chooser()->count(), 1);
    EXPECT_EQ(panel->trade_chooser()->itemText(0), "7 | EURUSD | BUY | In Progress");
    EXPECT_TRUE(panel->trade_chooser()->isEnabled());
    EXPECT_EQ(panel->identity_label()->text(), QString::fromUtf8("#7 \u2022 EURUSD \u2022 BUY \u2022 RUNNING"));
    EXPECT_TRUE(panel->screenshot_button("htf")->isEnabled());
    EXPECT_FALSE(panel->screenshot_button("result")->isEnabled());
    EXPECT_FALSE(panel->save_button()->isEnabled());

    close_trade(0);
    EXPECT_EQ(panel->trade_chooser()->itemText(0), "7 | EURUSD | BUY | Completed");
    EXPECT_TRUE(panel->identity_label()->text().endsWith("READY"));
    EXPECT_TRUE(panel->screenshot_button("result")->isEnabled());
    EXPECT_TRUE(panel->save_button()->isEnabled());

    // Picking another trade in the chooser selects it in the queue.
    open_trade("T8", "8");
    panel->trade_chooser()->setCurrentIndex(1);
    EXPECT_EQ(queue.selected_trade_id(), "T8");
    EXPECT_TRUE(panel->identity_label()->text().startsWith("#8"));
}

TEST_F(JournalPanel, TypingReachesTheContextAndKeepsCursorAndUndo) {
    open_trade("T1", "1");
    panel->show_over_chart();
    QLineEdit* strategy = panel->strategy_edit();
    strategy->setFocus();
    QTest::keyClicks(strategy, "Breakout");
    EXPECT_EQ(queue.context_for_trade("T1").candidate().strategy, "Breakout");
    strategy->setCursorPosition(3);
    QTest::keyClicks(strategy, "X");
    EXPECT_EQ(queue.context_for_trade("T1").candidate().strategy, "BreXakout");
    EXPECT_EQ(strategy->cursorPosition(), 4);
    EXPECT_TRUE(strategy->isUndoAvailable());
    QTest::keyClicks(panel->note_edit(), "late");
    EXPECT_EQ(queue.context_for_trade("T1").candidate().remarks, "late");

    // A change from elsewhere is written into the editor.
    queue.context_for_trade("T1").update_user_fields({.strategy = std::nullopt, .mistake = std::string("FOMO"),
                                                      .remarks = std::nullopt});
    EXPECT_EQ(panel->mistake_edit()->text(), "FOMO");
}

TEST_F(JournalPanel, CapturesAskBeforeReplacingAndReuseTheRecordedFile) {
    open_trade("T1", "1");
    std::vector<std::string> existing_seen;
    bool replace_answer = false;
    int questions = 0;
    panel->configure_journal_services(
        {.save_service = {},
         .capture_service =
             [&](const std::string& key, const std::string& existing) {
                 existing_seen.push_back(existing);
                 return JournalCaptureResult(ScreenshotMetadata{
                     "Higher Timeframe", "H1", "J_Screenshots/2024/000001_" + key + ".png", "", "EURUSD"});
             },
         .replace_confirmation =
             [&](const std::string&, const JournalCandidate&) {
                 ++questions;
                 return replace_answer;
             },
         .money_formatter = {}});
    panel->screenshot_button("htf")->click();
    EXPECT_EQ(button_text("htf"), QString::fromUtf8("HTF \u2713"));
    const JournalCandidate after = queue.context_for_trade("T1").candidate();
    EXPECT_EQ(after.screenshot_files.at("htf"), "J_Screenshots/2024/000001_htf.png");
    EXPECT_EQ(after.screenshot_metadata.at("htf").timeframe, "H1");

    panel->screenshot_button("htf")->click();  // Cancel
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(existing_seen.size(), 1U);
    replace_answer = true;
    panel->screenshot_button("htf")->click();
    ASSERT_EQ(existing_seen.size(), 2U);
    EXPECT_EQ(existing_seen[1], "J_Screenshots/2024/000001_htf.png");

    // RESULT is refused while the trade runs, even when called directly.
    panel->mark_screenshot_captured("result");
    EXPECT_EQ(existing_seen.size(), 2U);
}

TEST_F(JournalPanel, SavingMovesToTheNextTradeAndAFailedSaveKeepsTheCandidate) {
    open_trade("T1", "1");
    open_trade("T2", "2");
    int saves = 0;
    bool fail = true;
    panel->configure_journal_services({.save_service =
                                           [&](const JournalCandidate&) {
                                               ++saves;
                                               if (fail) throw JournalRuntimeError("store refused");
                                           },
                                       .capture_service = {},
                                       .replace_confirmation = {},
                                       .money_formatter = {}});
    QMenuBar bar;
    JournalMenu menu = create_journal_menu(&bar, &bar, {});
    auto* pending = new PendingJournalsMenuItem(menu, queue, [] {});
    EXPECT_EQ(pending->action()->text(), "Pending Journals (0)") << "two trades still open";
    EXPECT_FALSE(pending->action()->isEnabled());

    panel->save_current_candidate();  // still open: nothing happens
    EXPECT_EQ(saves, 0);
    close_trade(0);
    EXPECT_EQ(pending->action()->text(), "Pending Journals (1)");
    EXPECT_TRUE(pending->action()->isEnabled());
    QTest::keyClicks(panel->strategy_edit(), "Trend");
    panel->save_button()->click();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(queue.selected_trade_id(), "T1");
    EXPECT_EQ(queue.context_for_trade("T1").candidate().strategy, "Trend");

    fail = false;
    panel->save_button()->click();
    EXPECT_EQ(queue.selected_trade_id(), "T2");
    EXPECT_EQ(panel->trade_chooser()->itemText(0), "2 | EURUSD | BUY | In Progress");
    EXPECT_EQ(pending->action()->text(), "Pending Journals (0)") << "the trade left is in progress";

    close_trade(1);
    panel->save_button()->click();
    EXPECT_EQ(panel->identity_label()->text(), "No pending journal");
    EXPECT_EQ(pending->action()->text(), "Pending Journals (0)");
    EXPECT_FALSE(pending->action()->isEnabled());
    // The saved trade's context is gone; typing or capturing cannot reach it.
    EXPECT_EQ(panel->bound_context(), nullptr);
    EXPECT_FALSE(panel->strategy_edit()->isEnabled());
    panel->mark_screenshot_captured("htf");
    EXPECT_EQ(button_text("htf"), "Captured");
}

TEST_F(JournalPanel, PlacementStaysInsideTheChart) {
    panel->show_over_chart();
    EXPECT_EQ(panel->pos(), QPoint(320, 58));
    EXPECT_TRUE(panel->isVisible());

    panel->move(600, 58);
    chart.resize(700, 600);  // the event filter clamps after the resize
    EXPECT_EQ(panel->pos(), QPoint(340, 58));

    QWidget narrow;
    narrow.resize(300, 200);
    auto* small = new FloatingJournalPanel(&narrow);
    small->show_over_chart();
    EXPECT_EQ(small->pos(), QPoint(0, 0));

    chart.resize(1200, 700);
    panel->restore_saved_panel_state(core::Json{{"x", 5000}, {"y", 10}, {"visible", true}});
    EXPECT_EQ(panel->pos(), QPoint(840, 10));
    EXPECT_TRUE(panel->isVisible());
    panel->restore_saved_panel_state(core::Json{{"x", "12.9"}, {"y", nullptr}, {"visible", false}});
    EXPECT_EQ(panel->pos(), QPoint(12, 0));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->saved_panel_state(), (core::Json{{"visible", false}, {"x", 12}, {"y", 0}}));
    EXPECT_EQ(message_of<JournalValueError>(
                  [&] { panel->restore_saved_panel_state(core::Json{{"x", "left"}, {"y", 1}, {"visible", true}}); }),
              "Saved journal panel position must be a number.");
}

TEST_F(JournalPanel, DraggingTheTitleBarMovesThePanel) {
    panel->show_over_chart();
    QWidget* bar = panel->title_bar();
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(50, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), bar->mapToGlobal(QPointF(10, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(10, 30));
    EXPECT_EQ(panel->pos(), QPoint(280, 78));
}

TEST(JournalMenuTest, ItemsDispatchToHandlersOrThePlaceholder) {
    QMenuBar bar;
    std::vector<std::string> calls;
    JournalMenu menu = create_journal_menu(
        &bar, &bar, [&](const std::string& text) { calls.push_back("placeholder:" + text); },
        {{"Trade Review", [&] { calls.emplace_back("review"); }}});
    EXPECT_EQ(menu.menu->title(), "Journal");
    QStringList texts;
    for (QAction* action : menu.menu->actions()) texts << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(texts, (QStringList{"New Journal...", "Open Journal...", "-", "Current: No Active Journal", "-",
                                  "Trade Review", "Analyze My Trades", "Settings"}));
    EXPECT_FALSE(menu.actions.at("Current: No Active Journal")->isEnabled());
    menu.actions.at("Trade Review")->trigger();
    menu.actions.at("Settings")->trigger();
    EXPECT_EQ(calls, (std::vector<std::string>{"review", "placeholder:Settings"}));
    for (QAction* action : menu.menu->actions()) EXPECT_TRUE(action->shortcut().isEmpty());
}

// ---- the panel wired to the journal service, capturing real PNGs ----

class WiredPanel : public test::ScratchFolder {
protected:
    void SetUp() override {
        test::ScratchFolder::SetUp();
        window.resize(1000, 700);
        chart = new QWidget(&window);
        chart->setStyleSheet("background: #203040;");
        window.setCentralWidget(chart);
        panel = new FloatingJournalPanel(chart);
        menu = create_journal_menu(window.menuBar(), &window, {});
        pending = new PendingJournalsMenuItem(menu, queue, [this] { panel->show_over_chart(); });
        bridge = std::make_unique<JournalWindowBridge>(&window, chart, panel, menu,
                                                       [this](const std::string& text) { statuses.push_back(text); });
        service = std::make_unique<JournalService>(default_ovj_journal_path(folder()), queue, screenshots,
                                                   [] { return storage::TimeValue("2024-06-01T12:00:00Z"); });
        service->set_current_window(bridge.get());
        service->update_active_journal_menu_label();
        configure_panel_with_service(*panel, *service);
        panel->bind_queue(&queue);
        window.show();
    }
    void TearDown() override {
        service->forget_window(bridge.get());
        panel->dispose();
        test::ScratchFolder::TearDown();
    }
    void open_trade(const std::string& id, const std::string& order) {
        auto trade = test::make_trade(id, order);
        trades.push_back(trade);
        queue.handle_trade_event(test::make_event(trading::LifecycleEventType::OPENED, trade));
    }
    void close_trade(std::size_t index) {
        trades.at(index)->status = "CLOSED";
        queue.handle_trade_event(test::make_event(trading::LifecycleEventType::CLOSED, trades.at(index)));
    }

    PendingJournalQueue queue{[] { return std::string("EURUSD"); }};
    ScreenshotManager screenshots;
    QMainWindow window;
    QWidget* chart = nullptr;
    FloatingJournalPanel* panel = nullptr;
    JournalMenu menu;
    PendingJournalsMenuItem* pending = nullptr;
    std::unique_ptr<JournalWindowBridge> bridge;
    std::unique_ptr<JournalService> service;
    std::vector<std::string> statuses;
    std::vector<std::shared_ptr<trading::Trade>> trades;
};

TEST_F(WiredPanel, TwoUnsavedTradesCaptureIntoTwoFilesAndTheJournalIsNeverOverwritten) {
    EXPECT_EQ(menu.actions.at("Current: No Active Journal")->text(), "Current: No Active Journal");
    const auto journal = folder() / "MyJournal.ovj";
    service->set_active_ovj_journal(journal, true);
    EXPECT_EQ(menu.actions.at("Current: No Active Journal")->text(), "Current: MyJournal.ovj");
    EXPECT_EQ(statuses.back(), "Active journal: MyJournal.ovj");

    open_trade("T1", "1");
    open_trade("T2", "2");
    EXPECT_EQ(pending->action()->text(), "Pending Journals (0)") << "open trades wait for nothing";
    close_trade(0);
    close_trade(1);
    EXPECT_EQ(pending->action()->text(), "Pending Journals (2)");
    pending->action()->trigger();
    EXPECT_TRUE(panel->isVisible());
    panel->screenshot_button("htf")->click();
    queue.select_trade("T2");
    panel->screenshot_button("htf")->click();
    const auto year = folder() / "MyJournal_Screenshots/2024";
    ASSERT_TRUE(std::filesystem::exists(year / "000001_HTF.png"));
    ASSERT_TRUE(std::filesystem::exists(year / "000002_HTF.png"));
    const std::string png = test::read_file(year / "000001_HTF.png");
    EXPECT_EQ(png.substr(1, 3), "PNG");

    // A candidate whose recorded reference names the journal itself captures
    // under a fresh name; the database stays intact.
    const std::uintmax_t journal_size = std::filesystem::file_size(journal);
    const ScreenshotMetadata metadata = service->capture_ovj_journal_screenshot("mtf", "MyJournal.ovj");
    EXPECT_EQ(metadata.image, "MyJournal_Screenshots/2024/000002_MTF.png");
    EXPECT_EQ(std::filesystem::file_size(journal), journal_size);
    EXPECT_EQ(service->ensure_ovj_journal_manager().ovj_entry_count(), 0);

    panel->grab().save(QString::fromStdString((folder() / "panel.png").string()));
    if (const char* out = std::getenv("TAV_JOURNAL_PANEL_SHOT")) panel->grab().save(out);
}

TEST_F(WiredPanel, TheResultScreenshotIsOfTheChartNotOfThePanelOverIt) {
    service->set_active_ovj_journal(folder() / "MyJournal.ovj", true);
    open_trade("T1", "1");
    close_trade(0);
    panel->show_over_chart();
    QApplication::processEvents();
    const QPoint inside_panel = panel->geometry().center();
    panel->screenshot_button("result")->click();
    const auto file = folder() / "MyJournal_Screenshots/2024/000001_RESULT.png";
    ASSERT_TRUE(std::filesystem::exists(file));
    QImage image(QString::fromStdString(file.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(inside_panel).name(), QStringLiteral("#203040"))
        << "the chart under the panel, not the panel";
    EXPECT_TRUE(panel->isVisible()) << "the panel stays where the trader left it";
}

TEST_F(WiredPanel, NoActiveJournalLeavesTheScreenshotUncaptured) {
    open_trade("T1", "1");
    service->set_current_window(nullptr);  // no modal warning in the test
    panel->screenshot_button("htf")->click();
    EXPECT_EQ(panel->screenshot_button("htf")->text(), QString::fromUtf8("HTF \u25cb"));
    EXPECT_EQ(queue.context_for_trade("T1").candidate().screenshot_states.at("htf"), "Capture");
}

}  // namespace
}  // namespace tav::journal::ui

namespace tav::journal::ui {
namespace {

class WiredPanelAttachment : public test::ScratchFolder {
protected:
    PendingJournalQueue queue{[] { return std::string("EURUSD"); }};
    ScreenshotManager screenshots;
    JournalService service{default_ovj_journal_path(std::filesystem::temp_directory_path()), queue, screenshots,
                           [] { return storage::TimeValue("2024-06-01T12:00:00Z"); }};
};

TEST_F(WiredPanelAttachment, BuildsThePanelAndMenuAndReportsThroughTheWindow) {
    service.set_active_ovj_journal(folder() / "Swing.ovj", true);  // active before the window exists
    QMainWindow window;
    window.resize(1000, 700);
    auto* chart = new QWidget(&window);
    window.setCentralWidget(chart);
    window.show();
    std::vector<std::string> statuses;
    int reviews = 0;
    auto attachment = std::make_unique<JournalWindowAttachment>(
        &window, window.menuBar(), chart, queue, service,
        JournalWindowHooks{.show_status = [&](const std::string& text) { statuses.push_back(text); },
                           .show_trade_review = [&] { ++reviews; },
                           .analyze_active_journal = {},
                           .format_money = {}});
    EXPECT_EQ(attachment->menu().actions.at("Current: No Active Journal")->text(), "Current: Swing.ovj");
    attachment->make_current();
    EXPECT_EQ(service.current_window(), &attachment->port());

    attachment->menu().actions.at("Settings")->trigger();
    EXPECT_EQ(statuses.back(), "Settings will be available in a future Journal phase.");
    attachment->menu().actions.at("Trade Review")->trigger();
    EXPECT_EQ(reviews, 1);

    auto trade = test::make_trade("T1", "1");
    queue.handle_trade_event(test::make_event(trading::LifecycleEventType::OPENED, trade));
    trade->status = "CLOSED";
    queue.handle_trade_event(test::make_event(trading::LifecycleEventType::CLOSED, trade, 25.0));
    ASSERT_NE(attachment->panel(), nullptr);
    EXPECT_TRUE(attachment->panel()->isHidden());  // no trade event shows the panel
    attachment->pending_item()->action()->trigger();
    EXPECT_TRUE(attachment->panel()->isVisible());
    attachment->panel()->screenshot_button("htf")->click();
    EXPECT_TRUE(std::filesystem::exists(folder() / "Swing_Screenshots/2024/000001_HTF.png"));

    attachment->detach();
    EXPECT_EQ(service.current_window(), nullptr);
    attachment.reset();
    queue.handle_trade_event(test::make_event(trading::LifecycleEventType::CLOSED, trade, 5.0));  // no listener left
}

}  // namespace
}  // namespace tav::journal::ui
