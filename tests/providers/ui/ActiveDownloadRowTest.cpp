// The active download row shows whatever progress mapping it is given, with
// the documented fallbacks, and each outcome's own words.
#include "providers/ui/ActiveDownloadRow.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

namespace tav::providers::ui {
namespace {

TEST(ActiveDownloadRowTest, ShowsEachMappingWithItsFallbacks) {
    struct Case {
        const char* name;
        core::Json mapping;
        int bar;
        const char* stage;
        const char* task;
        const char* details;
    };
    const std::vector<Case> cases = {
        {"a full mapping",
         {{"percent", 42}, {"stage", "validating_and_publishing"}, {"speed", "1.2 MB/s"}, {"downloaded_size", "12 MB"},
          {"remaining_size", "3 MB"}, {"eta", "0m 5s"}, {"symbol", "EURUSD"}, {"remaining_items", 0}},
         42, "Validating And Publishing", "Current task: Validating And Publishing | Symbol: EURUSD | Remaining: 0",
         "1.2 MB/s    12 MB / 3 MB remaining    ETA: 0m 5s"},
        {"nothing but a stage", {{"stage", "cancelling"}}, 0, "Cancelling", "Current task: Cancelling",
         "Starting...    0 B / calculating remaining    ETA: Calculating..."},
        {"no stage; an empty remaining item falls to the next key",
         {{"percent", 7.9}, {"current_symbol", "GBPUSD"}, {"remaining_items", ""}, {"remaining_tasks", "2 hours"}},
         7, "Downloading", "Current task: Downloading | Symbol: GBPUSD | Remaining: 2 hours",
         "Starting...    0 B / calculating remaining    ETA: Calculating..."},
        {"an empty remaining text is left out", {{"percent", nullptr}, {"remaining", ""}}, 0, "Downloading",
         "Current task: Downloading", "Starting...    0 B / calculating remaining    ETA: Calculating..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QObject operation;
        ActiveDownloadRow row(&operation, "EURUSD - Dukascopy - Tick Data");
        row.apply_progress({{"percent", 55}});
        row.apply_progress(c.mapping);
        EXPECT_EQ(row.progress_bar()->value(), c.bar);
        EXPECT_EQ(row.percent_label()->text(), QString::number(c.bar) + "%");
        EXPECT_EQ(row.stage_label()->text(), c.stage);
        EXPECT_EQ(row.task_label()->text(), c.task);
        EXPECT_EQ(row.details_label()->text(), c.details);
        EXPECT_EQ(row.last_progress(), c.mapping);
    }
}

TEST(ActiveDownloadRowTest, RetriesShowInTheRecoveryLineAndStay) {
    QObject operation;
    ActiveDownloadRow row(&operation, "EURUSD");
    const QString initial = row.recovery_label()->text();
    row.apply_progress({{"retry_count", 0}, {"timeouts", 0}});
    EXPECT_EQ(row.recovery_label()->text(), initial);
    row.apply_progress({{"retry_count", 2}});
    const QString retries = "Recovery: retry count 2, timeouts 0. The provider runtime continues with its existing "
                            "retry policy.";
    EXPECT_EQ(row.recovery_label()->text(), retries);
    row.apply_progress({{"percent", 60}});
    EXPECT_EQ(row.recovery_label()->text(), retries);
}

TEST(ActiveDownloadRowTest, EachOutcomeDisablesCancelAndShowsItsWords) {
    struct Case {
        const char* text;
        int bar;
        const char* task;
        const char* recovery;
    };
    const char* running_task = "Current task: Downloading";
    const char* running_recovery = "Recovery: retry or diagnostics actions appear if the provider reports a failure.";
    for (const Case& c : {
             Case{"Completed", 100, "Current task: verification and repository update complete",
                  "Success: data is in the repository and ready for Replay Setup after refresh."},
             Case{"Failed", 30, "Current task: failed",
                  "Recovery: review the error, reconnect provider if needed, retry the download or open Diagnostics."},
             Case{"Cancelled", 30, "Current task: cancelled by user", "Recovery: start the download again when ready."},
             Case{"Partially completed", 30, running_task, running_recovery},
         }) {
        SCOPED_TRACE(c.text);
        QObject operation;
        ActiveDownloadRow row(&operation, "EURUSD");
        row.apply_progress({{"percent", 30}});
        row.mark_finished(c.text);
        EXPECT_EQ(row.stage_label()->text(), c.text);
        EXPECT_FALSE(row.cancel_button()->isEnabled());
        EXPECT_EQ(row.progress_bar()->value(), c.bar);
        EXPECT_EQ(row.task_label()->text(), c.task);
        EXPECT_EQ(row.recovery_label()->text(), c.recovery);
    }
    QObject operation;
    ActiveDownloadRow row(&operation, "EURUSD");
    row.mark_finished("Completed");
    EXPECT_EQ(row.last_progress().at("percent"), 100);
    EXPECT_EQ(row.last_progress().at("stage"), "completed");
}

TEST(ActiveDownloadRowTest, CancelOnlyReportsTheOperation) {
    QObject operation;
    ActiveDownloadRow row(&operation, "EURUSD");
    EXPECT_FALSE(row.pause_button()->isEnabled());
    EXPECT_EQ(row.objectName(), "DownloadQueueCard");
    QSignalSpy spy(&row, &ActiveDownloadRow::cancelled);
    row.cancel_button()->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<QObject*>(), &operation);
    EXPECT_TRUE(row.cancel_button()->isEnabled());
}

}  // namespace
}  // namespace tav::providers::ui
