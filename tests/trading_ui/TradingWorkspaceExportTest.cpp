// The universal report export flow: scope names from the terminal, the
// suffix rule, the replace question, cancellation and failure notices.
#include <gtest/gtest.h>

#include <fstream>

#include "TradingWorkspaceFixtures.hpp"

namespace tav::trading_ui {
namespace {

using testing::WorkspaceRig;

TEST(TradingWorkspaceExport, ScopesComeFromTheRequestAndTheTerminal) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    const std::vector<std::string> ids{"r2", "r1"};
    const auto filtered = ws.report_scope_for_export("filtered_history", ids);
    EXPECT_EQ(filtered.name, "filtered_history");
    EXPECT_EQ(filtered.record_ids, ids);
    EXPECT_EQ(filtered.sort_key, "visible_table");
    EXPECT_EQ(filtered.sort_direction, "current");
    EXPECT_TRUE(filtered.preserve_record_order);
    EXPECT_EQ(filtered.filters, rig.terminal.filters);

    const auto all = ws.report_scope_for_export("all_history", ids);
    EXPECT_FALSE(all.record_ids.has_value()) << "all_history carries no ids";
    EXPECT_EQ(all.sort_key, "event_at_then_record_id");
    EXPECT_FALSE(all.preserve_record_order);
    ASSERT_FALSE(rig.terminal.filters.empty());
    EXPECT_TRUE(all.filters.empty()) << "every row: the History filters were not applied";
    for (const char* scope : {"selected_history", "current_snapshot", "performance_scope"}) {
        EXPECT_TRUE(ws.report_scope_for_export(scope, ids).filters.empty()) << scope;
    }

    EXPECT_EQ(ws.report_scope_for_export("performance_scope", ids).name, "current_session");
    rig.terminal.performance_scope = "Custom Range";
    EXPECT_EQ(ws.report_scope_for_export("performance_scope", ids).name, "custom_range");
    EXPECT_EQ(ws.report_scope_for_export("", ids).name, "all_history");
}

TEST(TradingWorkspaceExport, FileExportsFixTheSuffixAndAskBeforeReplacing) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    const auto reports = rig.services.folder / "Reports";

    rig.prompts.save_answer = reports / "mine.CSV";
    const auto kept = ws.export_universal_report("history", "all_history");
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, reports / "mine.CSV") << "the suffix compares case-insensitively";
    EXPECT_EQ(rig.prompts.proposed, reports / "Report_history.csv");
    EXPECT_EQ(rig.services.messages.back().first, "Export completed: " + kept->string());

    rig.prompts.save_answer = reports / "notes.txt";
    EXPECT_EQ(ws.export_universal_report("history", "all_history"), std::optional(reports / "notes.csv"));

    // The target exists: Cancel writes nothing and says nothing.
    std::ofstream(reports / "notes.csv") << "old";
    const auto writes = rig.reports.writes.size();
    const auto messages = rig.services.messages.size();
    EXPECT_FALSE(ws.export_universal_report("history", "all_history"));
    ASSERT_EQ(rig.prompts.questions.size(), 1U);
    EXPECT_EQ(rig.prompts.questions[0], "notes.csv already exists. Replace it?");
    EXPECT_EQ(rig.reports.writes.size(), writes);
    EXPECT_EQ(rig.services.messages.size(), messages);
    rig.prompts.question_answer = true;
    EXPECT_TRUE(ws.export_universal_report("history", "all_history"));

    rig.prompts.save_answer.reset();
    EXPECT_FALSE(ws.export_universal_report("json", "performance_scope")) << "cancelled dialog";
    EXPECT_TRUE(rig.prompts.warnings.empty());
}

TEST(TradingWorkspaceExport, FailuresAreReportedAndChangeNothing) {
    WorkspaceRig rig;
    auto& ws = *rig.workspace;
    rig.prompts.save_answer = rig.services.folder / "Reports" / "x.csv";
    rig.reports.fail = true;
    const double balance = ws.account_manager().balance();
    EXPECT_FALSE(ws.export_universal_report("history", "all_history"));
    ASSERT_EQ(rig.prompts.warnings.size(), 1U);
    EXPECT_EQ(rig.prompts.warnings[0].first, "Report Export Failed");
    EXPECT_EQ(rig.prompts.warnings[0].second.rfind("Report export failed.", 0), 0U);
    EXPECT_EQ(rig.services.messages.back().first, "Report export failed; trading data was not changed");
    EXPECT_EQ(ws.account_manager().balance(), balance);

    rig.reports.fail = false;
    EXPECT_FALSE(ws.export_universal_report("xlsx", "all_history")) << "an unknown kind is a failure";
    EXPECT_EQ(rig.prompts.warnings.size(), 2U);

    rig.prompts.folder_answer = rig.root / "chosen";
    EXPECT_EQ(ws.export_universal_report("package", "performance_scope"),
              std::optional(rig.root / "chosen" / "Report_package"));
}

}  // namespace
}  // namespace tav::trading_ui
