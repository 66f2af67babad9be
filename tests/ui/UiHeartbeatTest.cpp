// The heartbeat's stall records, its one-per-widget rule, and silence while off.
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "DiagnosticsTestSupport.hpp"
#include "core/Json.hpp"
#include "ui/performance/PerfUiTraceDiagnostic.hpp"
#include "ui/performance/UiHeartbeat.hpp"
#include "support/EventLoopWait.hpp"

namespace tav::ui {
namespace {

using testing::ManualClock;
using testing::TempFolder;

PerfUiTraceOptions trace_options(bool enabled, const TempFolder& folder, ManualClock& clock) {
    PerfUiTraceOptions options;
    options.enabled = enabled;
    options.log_directory = folder.path();
    options.clock = &clock;
    return options;
}

std::vector<core::Json> records_named(const std::filesystem::path& file, std::string_view event) {
    std::vector<core::Json> found;
    for (const std::string& line : testing::read_lines(file)) {
        core::Json record = core::parse_json(line);
        if (record.value("event", "") == event) {
            found.push_back(std::move(record));
        }
    }
    return found;
}

TEST(UiHeartbeat, LateTickIsWrittenAsAStallWithTheWidgetContext) {
    TempFolder folder;
    ManualClock clock;
    PerfUiTraceDiagnostic trace(trace_options(true, folder, clock));
    QWidget widget;
    int context_reads = 0;
    ASSERT_TRUE(attach_ui_heartbeat(widget, trace, [&] {
        ++context_reads;
        core::Json context = core::Json::object();
        context["symbol"] = "EURUSD";
        return context;
    }));
    EXPECT_TRUE(attach_ui_heartbeat(widget, trace, {}));  // a second attach adds nothing
    EXPECT_EQ(widget.findChildren<QTimer*>().size(), 1);

    // On time: no stall, and the context is not gathered.
    clock.advance_ms(16.0);
    QTest::qWait(40);
    EXPECT_EQ(context_reads, 0);
    EXPECT_TRUE(records_named(trace.log_path(), "UI_STALL").empty());

    // The next delivery comes 60 ms after it was due.
    clock.advance_ms(76.0);
    ASSERT_TRUE(test_support::wait_until([&] { return !records_named(trace.log_path(), "UI_STALL").empty(); }));
    const auto stalls = records_named(trace.log_path(), "UI_STALL");
    ASSERT_FALSE(stalls.empty());
    EXPECT_EQ(stalls.front()["symbol"], "EURUSD");
    EXPECT_GE(stalls.front()["stall_duration_ms"].get<double>(), 16.0);
    EXPECT_GE(context_reads, 1);
}

TEST(UiHeartbeat, SwitchedOffTraceCreatesNoTimerAndNoFile) {
    TempFolder folder;
    ManualClock clock;
    PerfUiTraceDiagnostic trace(trace_options(false, folder, clock));
    QWidget widget;
    EXPECT_FALSE(attach_ui_heartbeat(widget, trace, {}));
    EXPECT_FALSE(has_ui_heartbeat(widget));
    EXPECT_EQ(testing::entry_count(folder.path()), 0U);
}

}  // namespace
}  // namespace tav::ui
