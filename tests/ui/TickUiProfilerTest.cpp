#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DiagnosticsTestSupport.hpp"
#include "core/Log.hpp"
#include "ui/performance/JsonLineWriter.hpp"
#include "ui/performance/TickUiProfiler.hpp"

namespace tav::ui {
namespace {
using testing::ManualClock;
using testing::TempFolder;

struct ProfilerFixture {
    TempFolder temp;
    ManualClock clock;
    std::ostringstream out;
    std::unique_ptr<TickUiProfiler> profiler;

    explicit ProfilerFixture(std::optional<std::filesystem::path> root = std::nullopt) {
        TickUiProfilerOptions options;
        options.clock = &clock;
        options.output = &out;
        options.artifacts = DeveloperArtifactPaths(root.value_or(temp.path() / "artifacts"));
        profiler = std::make_unique<TickUiProfiler>(options);
    }
};

TEST(TickUiProfiler, SummaryLineGoldenAfterTwoSeconds) {
    ProfilerFixture f;
    f.profiler->maybe_log();
    EXPECT_EQ(f.out.str(), "");
    f.profiler->count(&TickUiWindow::ticks_processed, 120);
    {
        const TickUiProfiler::Measure measure(*f.profiler, &TickUiWindow::tick_processing_ms);
        f.clock.advance_ms(12.5);
    }
    EXPECT_THROW(
        {
            const TickUiProfiler::Measure measure(*f.profiler, &TickUiWindow::update_view_ms);
            f.clock.advance_ms(2.0);
            throw std::runtime_error("x");
        },
        std::runtime_error);
    f.profiler->record_tick_timer(16);
    f.clock.advance_ms(20.0);
    f.profiler->record_tick_timer(16);
    f.profiler->count(&TickUiWindow::text_items_created, 9);
    f.profiler->count(&TickUiWindow::trade_line_creates);
    f.clock.now = 1000.0 + 3.0;  // the window has run three seconds
    f.profiler->maybe_log();
    EXPECT_EQ(f.out.str(),
              "[TICK_UI_PROFILE] ticks_processed=120 tick_processing_ms=12.50 dataframe_export_ms=0.00 "
              "update_view_ms=2.00 render_visible_candles_ms=0.00 indicator_ms=0.00 trade_ui_refresh_ms=0.00 "
              "trade_line_refresh_ms=0.00 terminal_refresh_ms=0.00 crosshair_events_per_sec=0.0 "
              "mouse_move_ms_avg=0.000 qt_timer_interval_ms=16 qt_timer_actual_gap_ms=20.00 "
              "CandlestickItems_created_per_sec=0.0 CandlestickItems_removed_per_sec=0.0 "
              "TextItems_created_per_sec=3.0 TextItems_removed_per_sec=0.0 "
              "indicators_recalculate_during_mouse_move=no trade_lines_recreated_every_redraw=yes "
              "trade_line_refreshes=0 chart_mouse_move_ms=0.00 chart_drag_ms=0.00 autosave_ms=0.00\n");
    EXPECT_EQ(f.profiler->window().ticks_processed, 0);  // reset after the line
}

// Tick replay hands the profiler the clock reading its step starts with: the
// timer gap is measured between those readings, not the profiler's own clock,
// and a window's first reading measures none.
TEST(TickUiProfiler, TimerGapComesFromTheCallersReadings) {
    ProfilerFixture f;
    const auto gap_item = [&f] {
        const std::string line = f.profiler->summary_line();
        const auto at = line.find("qt_timer_actual_gap_ms=");
        return at == std::string::npos ? std::string() : line.substr(at, line.find(' ', at) - at);
    };
    f.profiler->record_tick_timer(1, 50.000);
    EXPECT_EQ(gap_item(), "qt_timer_actual_gap_ms=0.00");
    f.clock.advance_ms(400.0);  // the profiler's own clock is not read for the gap
    f.profiler->record_tick_timer(1, 50.0125);
    EXPECT_EQ(gap_item(), "qt_timer_actual_gap_ms=12.50");
    f.profiler->reset();
    f.profiler->record_tick_timer(4, 51.0);
    EXPECT_EQ(gap_item(), "qt_timer_actual_gap_ms=0.00");
}

TEST(TickUiProfiler, DragProfilePrintsItsBlockAndWritesAReport) {
    ProfilerFixture f;
    f.profiler->count_drag("pan_range_targets");  // no profile: ignored
    f.profiler->start_drag_profile("chart_pan");
    f.profiler->start_drag_profile("chart_pan");  // refused while active
    for (int i = 0; i < 4; ++i) {
        const TickUiProfiler::MeasureDrag step(*f.profiler, "pan_mouse_move");
        f.clock.advance_ms(2.0);
    }
    f.profiler->count_drag("pan_range_targets", 3);
    f.profiler->finish_drag_profile("chart_release");
    f.profiler->finish_drag_profile("chart_release");  // nothing active: nothing printed
    const std::string text = f.out.str();
    EXPECT_EQ(text.substr(0, text.find("[DRAG_PROFILE_ARTIFACT]")),
              "[DRAG_PROFILE_START] reason=chart_pan target_seconds=10\n"
              "[DRAG_PROFILE_SUMMARY] reason=chart_release elapsed_seconds=0.01\n"
              "[DRAG_PROFILE_COUNT] chart_pan_sessions 1\n"
              "[DRAG_PROFILE_COUNT] pan_mouse_move_calls 4\n"
              "[DRAG_PROFILE_COUNT] pan_range_targets 3\n"
              "[DRAG_PROFILE_TIME] pan_mouse_move total_ms=8.000 calls=4 avg_ms=2.000\n");
    const DeveloperArtifactPaths paths(f.temp.path() / "artifacts");
    const auto report = paths.qa_profiling() / "profiling_drag_chart_release_20240305_120000.txt";
    ASSERT_TRUE(std::filesystem::exists(report)) << text;
    EXPECT_NE(text.find("[DRAG_PROFILE_ARTIFACT] " + report.string() + "\n[DRAG_PROFILE_CALL_HIERARCHY]\n"),
              std::string::npos);
    EXPECT_EQ(testing::read_lines(report)[1], "8.000 4 pan_mouse_move");
}

// A long session pans many times: only the newest reports stay in the
// profiling folder, and files that are not drag reports are left alone.
TEST(TickUiProfiler, OnlyTheNewestDragReportsStay) {
    ProfilerFixture f;
    const DeveloperArtifactPaths paths(f.temp.path() / "artifacts");
    std::filesystem::create_directories(paths.qa_profiling());
    std::ofstream(paths.qa_profiling() / "notes.txt") << "kept";
    std::vector<std::string> names;
    for (int pan = 0; pan < 8; ++pan) {
        f.profiler->start_drag_profile("chart_pan");
        f.profiler->finish_drag_profile("chart_release");
        names.push_back(local_file_stamp(f.clock.wall));
        f.clock.wall += std::chrono::seconds{1};
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(paths.qa_profiling())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected{"notes.txt"};
    for (std::size_t i = names.size() - TickUiProfiler::KEPT_DRAG_REPORTS; i < names.size(); ++i) {
        expected.push_back("profiling_drag_chart_release_" + names[i] + ".txt");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

TEST(TickUiProfiler, DragProfileEndsItselfAfterTenSeconds) {
    ProfilerFixture f;
    f.profiler->start_drag_profile("chart_pan");
    f.clock.advance_ms(9999.0);
    f.profiler->count_drag("combined_range_updates");
    EXPECT_TRUE(f.profiler->drag_active());
    f.clock.advance_ms(1.0);
    f.profiler->count_drag("combined_range_updates");
    EXPECT_FALSE(f.profiler->drag_active());
    EXPECT_NE(f.out.str().find("[DRAG_PROFILE_SUMMARY] reason=10_second_window elapsed_seconds=10.00"),
              std::string::npos);
}

TEST(TickUiProfiler, UnwritableReportFolderStillPrintsAndWarnsOnce) {
    TempFolder blocker_home;
    ProfilerFixture f(testing::unwritable_folder(blocker_home));
    core::LogCapture capture;
    for (int pan = 0; pan < 2; ++pan) {
        f.profiler->start_drag_profile("chart_pan");
        f.profiler->finish_drag_profile("chart_release");
    }
    const std::string text = f.out.str();
    EXPECT_EQ(text.find("[DRAG_PROFILE_ARTIFACT]"), std::string::npos);
    EXPECT_NE(text.find("[DRAG_PROFILE_CALL_HIERARCHY]"), std::string::npos);
    EXPECT_EQ(capture.count_containing("Drag profile report could not be written"), 1u);
    EXPECT_FALSE(f.profiler->drag_active());
}

}  // namespace
}  // namespace tav::ui
