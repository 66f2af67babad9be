// The first-generation progress dialog: an up-to-date plan closes it without
// a download; mappings show in the status line and figures.
#include "providers/ui/DownloadProgressDialog.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "support/EventLoopWait.hpp"

namespace tav::providers::ui {
namespace {

storage::DownloadPlan up_to_date_plan() {
    storage::DownloadPlan plan;
    plan.symbol = "EURUSD";
    plan.provider = "Dukascopy";
    return plan;
}

TEST(DownloadProgressDialogTest, AnUpToDatePlanClosesAcceptedWithoutDownloading) {
    DownloadProgressDialog dialog({.symbol = "EURUSD"}, nullptr, up_to_date_plan());
    dialog.start();
    EXPECT_EQ(dialog.status_label()->text(), "No download required.");
    EXPECT_EQ(dialog.cancel_button()->text(), "Up to date");
    EXPECT_FALSE(dialog.cancel_button()->isEnabled());
    EXPECT_TRUE(test_support::wait_until([&] { return dialog.result() == QDialog::Accepted; }));
}

TEST(DownloadProgressDialogTest, MappingsShowTheirStatusAndNetworkNote) {
    storage::DownloadPlan plan = up_to_date_plan();
    DownloadProgressDialog dialog({.symbol = "EURUSD"}, nullptr, plan);
    dialog.update_progress({{"stage", "retrying"}, {"attempt", 2}, {"percent", 40}});
    EXPECT_EQ(dialog.status_label()->text(), "Retrying (Attempt 2/3)...");
    dialog.update_progress({{"stage", "downloading"},
                            {"network_status", "Busy"},
                            {"active_worker_count", 3},
                            {"max_worker_count", 4},
                            {"retry_queue_depth", 2}});
    EXPECT_EQ(dialog.status_label()->text(), "Downloading... (Busy: Workers 3/4, Retries 2)");
    // Nothing runs, so Cancel does nothing.
    dialog.cancel_download();
    EXPECT_EQ(dialog.cancel_button()->text(), "Cancel");
}

}  // namespace
}  // namespace tav::providers::ui
