// Journal screenshots and the active journal: the reference rules, the
// capture and its refusals, activation, saving and the provisional numbers of
// unsaved trades.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "JournalFakes.hpp"
#include "JournalTestSupport.hpp"
#include "journal/JournalErrors.hpp"
#include "journal/JournalService.hpp"
#include "journal/ScreenshotManager.hpp"
#include "journal/journal_context.hpp"
#include "support/ExceptionMessage.hpp"
#include "support/PublicationKills.hpp"

namespace tav::journal {
namespace {

using test::FakeChart;
using test::FakeWindow;
using test::read_file;
using test_support::message_of;

TEST(ScreenshotPaths, ReferencesFollowTheJournalStemTheUtcYearAndTheNumber) {
    const ScreenshotManager manager;
    struct Case {
        const char* journal;
        std::int64_t number;
        const char* key;
        const char* timestamp;
        const char* expected;
    };
    const Case cases[] = {
        {"/j/MyJournal.ovj", 7, "htf", "2024-05-01T10:00:00+00:00", "MyJournal_Screenshots/2024/000007_HTF.png"},
        // 23:30 at UTC-5 on the last day of 2023 is already 2024 in UTC.
        {"/j/MyJournal.ovj", 3, "mtf", "2023-12-31T23:30:00-05:00", "MyJournal_Screenshots/2024/000003_MTF.png"},
        {"/j/Trade Log 2024.ovj", 12, "entry_tf", "2025-01-01T00:00:00+00:00",
         "Trade Log 2024_Screenshots/2025/000012_ENTRY.png"},
        {"/j/J.ovj", 1234567, "result", "2024-02-02T00:00:00Z", "J_Screenshots/2024/1234567_RESULT.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manager.relative_path(c.journal, c.number, c.key, c.timestamp), c.expected) << c.expected;
    }
    EXPECT_EQ(message_of<JournalValueError>([&] { (void)manager.relative_path("/j/J.ovj", 1, "weekly"); }),
              "Unsupported screenshot key: weekly");
    EXPECT_EQ(ovj_screenshot_root("/j/MyJournal.ovj"), std::filesystem::path("/j/MyJournal_Screenshots"));
}

class ScreenshotCapture : public test::ScratchFolder {
protected:
    [[nodiscard]] std::filesystem::path journal() const { return folder() / "MyJournal.ovj"; }
    FakeChart chart;
};

TEST_F(ScreenshotCapture, WritesThePngAndRecapturesOverTheSameFile) {
    const ScreenshotManager manager([] { return std::optional<std::string>("H1"); },
                                    [] { return std::optional<std::string>("EURUSD"); });
    const ScreenshotMetadata first =
        manager.capture_chart_with_metadata(&chart, journal(), 7, "htf", {}, "2024-03-04T05:06:07.5+00:00");
    EXPECT_EQ(first, (ScreenshotMetadata{"Higher Timeframe", "H1", "MyJournal_Screenshots/2024/000007_HTF.png",
                                         "2024-03-04T05:06:07+00:00", "EURUSD"}));
    const auto file = folder() / "MyJournal_Screenshots/2024/000007_HTF.png";
    EXPECT_EQ(read_file(file), "PNG#1");

    // A later capture with the recorded reference writes there, whatever year it is now.
    const std::string again = manager.capture_chart(&chart, journal(), 9, "htf", first.image, "2026-01-01T00:00:00Z");
    EXPECT_EQ(again, first.image);
    EXPECT_EQ(read_file(file), "PNG#2");
}

// A recapture killed at each step of the image's publication leaves the
// earlier image or the whole new one.
TEST_F(ScreenshotCapture, ARecaptureKilledAtEachStepLeavesTheEarlierOrTheNewImage) {
    const ScreenshotManager manager;
    const std::string reference = manager.capture_chart(&chart, journal(), 7, "htf", {}, "2024-03-04T05:06:07Z");
    const auto file = folder() / reference;
    for (const auto step : {core::PublicationStep::TEMP_WRITTEN, core::PublicationStep::SYNCED,
                            core::PublicationStep::BEFORE_RENAME, core::PublicationStep::RENAMED}) {
        const tav::test::KillPoint point{step, "000007_HTF.png"};
        SCOPED_TRACE(::testing::PrintToString(point));
        const std::string before = read_file(file);
        ASSERT_EQ(tav::test::run_killed_at(
                      point, [&] { (void)manager.capture_chart(&chart, journal(), 7, "htf", reference, "2024-03-04T05:06:07Z"); }),
                  tav::test::KillOutcome::KILLED);
        // The child's grab drew the next number; the parent's chart has not moved on.
        const std::string next = "PNG#" + std::to_string(chart.grabs + 1);
        EXPECT_EQ(read_file(file), step == core::PublicationStep::RENAMED ? next : before);
        (void)manager.capture_chart(&chart, journal(), 7, "htf", reference, "2024-03-04T05:06:07Z");
        EXPECT_EQ(read_file(file), "PNG#" + std::to_string(chart.grabs));
    }
}

TEST_F(ScreenshotCapture, ChartMembersAreUsedWithoutProviders) {
    const ScreenshotManager manager;
    chart.own_timeframe = "M15";
    chart.own_symbol = "GBPUSD";
    const ScreenshotMetadata metadata =
        manager.capture_chart_with_metadata(&chart, journal(), 1, "result", {}, "2024-01-01T00:00:00Z");
    EXPECT_EQ(metadata.timeframe, "M15");
    EXPECT_EQ(metadata.symbol, "GBPUSD");
    EXPECT_EQ(metadata.role, "Result Timeframe");
    chart.own_timeframe.clear();
    EXPECT_EQ(manager.capture_chart_with_metadata(&chart, journal(), 1, "mtf", {}, "2024-01-01T00:00:00Z").timeframe,
              "Unknown");
}

TEST_F(ScreenshotCapture, RefusalsComeBeforeTheGrabAndFailuresNameTheStep) {
    const ScreenshotManager manager;
    const char* TS = "2024-01-01T00:00:00Z";
    for (const char* escape : {"../outside.png", "MyJournal_Screenshots/../../x.png", "/tmp/x.png", "C:/x.png",
                               "MyJournal_Screenshots\\..\\..\\x.png"}) {
        EXPECT_EQ(message_of<JournalValueError>([&] { manager.capture_chart(&chart, journal(), 1, "htf", escape, TS); }),
                  "Screenshot path must be relative to the journal folder.")
            << escape;
    }
    EXPECT_EQ(chart.grabs, 0);
    EXPECT_EQ(message_of<JournalValueError>([&] { manager.capture_chart(nullptr, journal(), 1, "htf", {}, TS); }),
              "A chart widget is required for screenshot capture.");
    chart.grabbable = false;
    EXPECT_EQ(message_of<JournalValueError>([&] { manager.capture_chart(&chart, journal(), 1, "htf", {}, TS); }),
              "A chart widget is required for screenshot capture.");
    chart.grabbable = true;
    EXPECT_EQ(message_of<JournalValueError>([&] { manager.capture_chart(&chart, journal(), 1, "daily", {}, TS); }),
              "Unsupported screenshot key: daily");
    chart.null_image = true;
    EXPECT_EQ(message_of<JournalRuntimeError>([&] { manager.capture_chart(&chart, journal(), 1, "htf", {}, TS); }),
              "Unable to capture chart screenshot.");
    chart.null_image = false;
    chart.fail_encoding = true;
    EXPECT_EQ(message_of<JournalRuntimeError>([&] { manager.capture_chart(&chart, journal(), 1, "htf", {}, TS); }),
              "Unable to save chart screenshot.");
    EXPECT_FALSE(std::filesystem::exists(folder() / "MyJournal_Screenshots/2024/000001_HTF.png"));
}

TEST_F(ScreenshotCapture, ForeignReferencesAndTakenNamesNeverOverwriteOtherFiles) {
    const ScreenshotManager manager;
    const char* TS = "2024-01-01T00:00:00Z";
    std::ofstream(journal()) << "database";
    // The journal itself, another journal's folder or a non-PNG: a fresh name instead.
    for (const char* foreign : {"MyJournal.ovj", "Other_Screenshots/2024/000001_HTF.png",
                                "MyJournal_Screenshots/2024/notes.txt"}) {
        const std::string reference = manager.capture_chart(&chart, journal(), 1, "htf", foreign, TS);
        EXPECT_TRUE(is_journal_screenshot_reference(reference, "MyJournal")) << reference;
    }
    EXPECT_EQ(read_file(journal()), "database");
    const auto folder2024 = folder() / "MyJournal_Screenshots/2024";
    EXPECT_EQ(read_file(folder2024 / "000001_HTF.png"), "PNG#1");
    EXPECT_EQ(read_file(folder2024 / "000001_HTF_2.png"), "PNG#2");
    EXPECT_EQ(read_file(folder2024 / "000001_HTF_3.png"), "PNG#3");
}

TEST_F(ScreenshotCapture, AJournalNameThatNoReferenceCanHoldIsRefusedBeforeAnythingIsWritten) {
    const ScreenshotManager manager;
    // The reference would read as a drive ("C:") or as two folders ("a\\b").
    for (const char* name : {"C:trades.ovj", "a\\b.ovj"}) {
        const std::filesystem::path named = folder() / name;
        EXPECT_EQ(message_of<JournalValueError>(
                      [&] { manager.capture_chart(&chart, named, 1, "htf", {}, "2024-01-01T00:00:00Z"); }),
                  std::string("Chart screenshots cannot be saved beside a journal named \"") + name + "\".");
    }
    EXPECT_EQ(chart.grabs, 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder()));
}

// ---- the active journal ----

class ActiveJournal : public test::ScratchFolder {
protected:
    void SetUp() override {
        test::ScratchFolder::SetUp();
        service = std::make_unique<JournalService>(default_ovj_journal_path(folder()), queue, screenshots,
                                                   [this] { return storage::TimeValue(clock); });
        service->set_current_window(&window);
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

    PendingJournalQueue queue{[] { return std::string("EURUSD"); }};
    ScreenshotManager screenshots;
    FakeWindow window;
    std::string clock = "2024-06-01T12:00:00+00:00";
    std::unique_ptr<JournalService> service;
    std::vector<std::shared_ptr<trading::Trade>> trades;
};

TEST_F(ActiveJournal, ActivationAcceptsOvjInAnyCaseAndKeepsTheOldJournalOnRefusal) {
    EXPECT_FALSE(service->active_ovj_journal_path());
    service->update_active_journal_menu_label();
    EXPECT_EQ(window.current_item, "Current: No Active Journal");

    service->set_active_ovj_journal(folder() / "Swing.OVJ");
    EXPECT_EQ(service->active_ovj_journal_path(), folder() / "Swing.OVJ");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder() / "Swing.OVJ"));
    EXPECT_TRUE(std::filesystem::is_directory(folder() / "Swing_Screenshots"));
    EXPECT_EQ(window.current_item, "Current: Swing.OVJ");
    EXPECT_EQ(window.statuses.back(), "Active journal: Swing.OVJ");

    EXPECT_EQ(message_of<JournalValueError>([&] { service->set_active_ovj_journal(folder() / "notes.txt"); }),
              "Active journal path must use the .ovj extension.");
    EXPECT_EQ(service->active_ovj_journal_path(), folder() / "Swing.OVJ");
    EXPECT_EQ(service->ensure_ovj_journal_manager().path(), folder() / "Swing.OVJ");

    // Without any window the label update does nothing.
    service->set_current_window(nullptr);
    window.current_item.clear();
    service->update_active_journal_menu_label();
    EXPECT_EQ(window.current_item, "");
}

TEST_F(ActiveJournal, SavingReportsDraftsAndEntriesAndRecreatesADeletedJournal) {
    open_trade("T1", "3");
    open_trade("T2", "4");
    EXPECT_EQ(message_of<JournalRuntimeError>(
                  [&] { service->save_ovj_journal_candidate(queue.context_for_trade("T1").candidate()); }),
              "No active journal. Create a new journal or open an existing journal first.");
    EXPECT_EQ(window.statuses.back(), "No active journal. Create a new journal or open an existing journal first.");
    ASSERT_EQ(window.warnings.size(), 1U);
    EXPECT_EQ(window.warnings[0].first, "No Active Journal");

    const auto path = folder() / "MyJournal.ovj";
    service->set_active_ovj_journal(path, true);
    EXPECT_EQ(service->save_ovj_journal_candidate(queue.context_for_trade("T1").candidate()), 1);
    EXPECT_EQ(window.statuses.back(), "Journal draft 000001 saved");
    close_trade(1);
    EXPECT_EQ(service->save_ovj_journal_candidate(queue.context_for_trade("T2").candidate()), 2);
    EXPECT_EQ(window.statuses.back(), "Journal entry 000002 completed");

    std::filesystem::remove(path);
    close_trade(0);
    EXPECT_EQ(service->save_ovj_journal_candidate(queue.context_for_trade("T1").candidate()), 1);
    EXPECT_EQ(window.statuses.back(), "Journal entry 000001 completed");
    EXPECT_EQ(service->ensure_ovj_journal_manager().ovj_entry_count(), 1);
}

TEST_F(ActiveJournal, StoreFailuresGiveAStatusMessageAndReachTheCaller) {
    service->set_active_ovj_journal(folder() / "MyJournal.ovj", true);
    JournalCandidate incomplete;
    incomplete.trade_id = "T9";
    EXPECT_THROW(service->save_ovj_journal_candidate(incomplete), JournalValueError);
    EXPECT_EQ(window.statuses.back(), "Journal entry requires a symbol.");

    open_trade("T1", "1");
    clock = "not a time";
    EXPECT_THROW(service->save_ovj_journal_candidate(queue.context_for_trade("T1").candidate()), core::ValueError);
    EXPECT_FALSE(window.statuses.back().starts_with("Journal draft"));

    clock = "2024-06-01T12:00:00+00:00";
    window.chart.null_image = true;
    EXPECT_THROW(service->capture_ovj_journal_screenshot("htf"), JournalRuntimeError);
    EXPECT_EQ(window.statuses.back(), "Unable to capture chart screenshot.");
    window.has_chart = false;
    EXPECT_THROW(service->capture_ovj_journal_screenshot("htf"), JournalValueError);
    EXPECT_EQ(window.statuses.back(), "A chart widget is required for screenshot capture.");
}

TEST_F(ActiveJournal, UnsavedTradesReserveTheirOwnNumbersAndSavedOnesUseTheirRow) {
    service->set_active_ovj_journal(folder() / "MyJournal.ovj", true);
    open_trade("T1", "1");
    open_trade("T2", "2");
    const ScreenshotMetadata first = service->capture_ovj_journal_screenshot("htf");  // T1 is selected
    queue.select_trade("T2");
    const ScreenshotMetadata second = service->capture_ovj_journal_screenshot("htf");
    EXPECT_EQ(first.image, "MyJournal_Screenshots/2024/000001_HTF.png");
    EXPECT_EQ(second.image, "MyJournal_Screenshots/2024/000002_HTF.png");
    EXPECT_EQ(read_file(folder() / first.image), "PNG#1");
    EXPECT_EQ(read_file(folder() / second.image), "PNG#2");

    // T2 saved first takes row 1; T1 keeps its reservation, T2's later captures use its row.
    queue.context_for_trade("T2").mark_screenshot_captured("htf", second.image, second);
    EXPECT_EQ(service->save_ovj_journal_candidate(queue.context_for_trade("T2").candidate()), 1);
    EXPECT_EQ(service->capture_ovj_journal_screenshot("mtf").image, "MyJournal_Screenshots/2024/000001_MTF.png");
    queue.select_trade("T1");
    EXPECT_EQ(service->capture_ovj_journal_screenshot("mtf").image, "MyJournal_Screenshots/2024/000001_MTF_2.png");
    // A third trade takes a number above every reservation.
    open_trade("T3", "3");
    queue.select_trade("T3");
    EXPECT_EQ(service->capture_ovj_journal_screenshot("entry_tf").image,
              "MyJournal_Screenshots/2024/000003_ENTRY.png");
}

TEST_F(ActiveJournal, NewAndOpenGoThroughTheWindowsChoosers) {
    EXPECT_FALSE(service->create_new_journal());  // cancelled
    EXPECT_EQ(window.proposed_new, folder() / "New Journal.ovj");
    window.next_choice = folder() / "Scalps.db";
    EXPECT_TRUE(service->create_new_journal());
    EXPECT_EQ(service->active_ovj_journal_path(), folder() / "Scalps.ovj");
    EXPECT_EQ(window.panel_shows, 1);

    window.next_choice = folder() / "Fresh.ovj";
    EXPECT_TRUE(service->open_existing_journal());
    EXPECT_EQ(window.proposed_open, folder());
    EXPECT_EQ(service->active_ovj_journal_path(), folder() / "Fresh.ovj");
    EXPECT_TRUE(std::filesystem::exists(folder() / "Fresh.ovj"));
    EXPECT_EQ(window.panel_shows, 2);
}

}  // namespace
}  // namespace tav::journal
