// The report export command through recorded dialog ports: scopes of the
// requests, targets and forced suffixes, the replace question and failures.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "journal/JournalTestSupport.hpp"
#include "journal/UniversalReportExport.hpp"
#include "journal/UniversalReportExportCommand.hpp"

namespace {

using namespace std::chrono;
namespace fs = std::filesystem;
using namespace tav::journal;

const tav::core::UtcTime GENERATED = sys_days{2026y / January / 2} + 3h + 4min + 5s;

TEST(UniversalReportCommandTest, ScopesOfTheRequests) {
    const std::vector<std::string> ids = {"b", "a"};
    const std::vector<std::pair<std::string, std::string>> filters = {{"market", "All"}};

    auto all = report_export_scope("", ids, filters, "Today");
    EXPECT_EQ(all.name, "all_history");
    EXPECT_FALSE(all.record_ids.has_value()) << "every row";
    EXPECT_EQ(all.sort, (std::pair<std::string, std::string>{"event_at_then_record_id", "ascending"}));
    EXPECT_TRUE(all.filters.empty()) << "every row: no filter was applied";

    auto filtered = report_export_scope("filtered_history", ids, filters, "Today");
    EXPECT_EQ(filtered.filters, filters) << "the filters its rows passed";
    EXPECT_EQ(filtered.record_ids, ids);
    EXPECT_TRUE(filtered.preserve_record_order);
    EXPECT_EQ(filtered.sort, (std::pair<std::string, std::string>{"visible_table", "current"}));

    auto performance = report_export_scope("performance_scope", ids, filters, "Custom Range");
    EXPECT_EQ(performance.name, "custom_range");
    EXPECT_TRUE(performance.filters.empty());
    EXPECT_TRUE(report_export_scope("selected_history", ids, filters, "Today").filters.empty());
    EXPECT_EQ(performance.record_ids, ids);
    EXPECT_FALSE(performance.preserve_record_order);
    EXPECT_FALSE(report_export_scope("performance_scope", ids, {}, "All History").record_ids.has_value());
}

class UniversalReportCommandFlow : public tav::journal::test::ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        ports.reports_folder = folder() / "Reports";
        ports.current_universal_report = [this](const ReportScope& scope) {
            seen_scope = scope;
            UniversalReportRequest request;
            request.scope = scope;
            request.generated_at = GENERATED;
            return build_universal_report(request);
        };
        ports.choose_folder = [this](std::string_view title, const fs::path& start) -> std::optional<fs::path> {
            calls.push_back(std::string(title) + " @ " + start.filename().string());
            return answer;
        };
        ports.choose_save_file = [this](std::string_view title, const fs::path& proposed,
                                        std::string_view filter) -> std::optional<fs::path> {
            calls.push_back(std::string(title) + " @ " + proposed.filename().string() + " [" + std::string(filter) +
                            "]");
            return answer;
        };
        ports.confirm_replace = [this](std::string_view title, std::string_view text) {
            calls.push_back(std::string(title) + " " + std::string(text));
            return replace;
        };
        ports.show_critical = [this](std::string_view title, std::string_view text) {
            calls.push_back(std::string(title) + ": " + std::string(text));
        };
        ports.show_status = [this](std::string_view text) { calls.push_back("status " + std::string(text)); };
        ports.log_error = [this](std::string_view message, std::string_view) { calls.push_back(std::string(message)); };
    }

    ReportExportPorts ports;
    std::optional<fs::path> answer;
    bool replace = false;
    std::vector<std::string> calls;
    ReportScope seen_scope;
};

TEST_F(UniversalReportCommandFlow, SingleFileWithForcedSuffixAndReplaceQuestion) {
    answer = folder() / "Reports" / "my:report.txt";
    const auto written = export_universal_report(ports, "json", "all_history", {});
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, folder() / "Reports" / "my_report.json");
    EXPECT_TRUE(fs::exists(*written));
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "Export Universal Report @ Orvanta_UniversalReport_20260102_030405.json [JSON Files (*.json)]",
                         "status Export completed: " + written->string()}));

    // The target exists: Cancel ends without writing, Yes replaces.
    std::ofstream(*written, std::ios::trunc) << "old";
    calls.clear();
    EXPECT_FALSE(export_universal_report(ports, "json", "all_history", {}));
    EXPECT_EQ(calls.back(), "Replace Export? my_report.json already exists. Replace it?");
    replace = true;
    EXPECT_TRUE(export_universal_report(ports, "json", "all_history", {}));
    EXPECT_TRUE(tav::core::read_json_file(*written).contains("report_id"));
}

TEST_F(UniversalReportCommandFlow, PackageCancelAndFailure) {
    EXPECT_FALSE(export_universal_report(ports, "package", "performance_scope", {"x"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"Export Complete Report @ Reports"}));
    EXPECT_TRUE(fs::is_directory(folder() / "Reports"));  // created before asking

    answer = folder() / "Reports";
    const auto package = export_universal_report(ports, "package", "selected_history", {"x"});
    ASSERT_TRUE(package);
    EXPECT_EQ(*package, folder() / "Reports" / "Orvanta_CompleteReport_20260102_030405");
    EXPECT_EQ(seen_scope.record_ids, std::vector<std::string>{"x"});

    calls.clear();
    answer = folder() / "Reports" / "x.csv";
    EXPECT_FALSE(export_universal_report(ports, "segments_pdf", "all_history", {}));
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "Export Universal Report @ Orvanta_Report_20260102_030405.csv [CSV Files (*.csv)]",
                         "Universal report export failed",
                         "Report Export Failed: Report export failed.\n\nThe simulator and trading data were not "
                         "changed. Try again, choose another location, or close the destination file if it is open.",
                         "status Report export failed; trading data was not changed"}));
    EXPECT_FALSE(fs::exists(folder() / "Reports" / "x.csv"));
}

}  // namespace
