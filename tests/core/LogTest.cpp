#include <gtest/gtest.h>

#include "core/Log.hpp"

namespace tav::core {
namespace {

TEST(Log, LinesHaveTheProcessFormatAndReachEveryCapture) {
    LogCapture capture;
    auto log = get_logger("ovt.test_module");
    EXPECT_EQ(log, get_logger("ovt.test_module"));
    log->warn("first {}", 1);
    log->info("second");
    log->debug("third");
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0], "WARNING:ovt.test_module:first 1");
    EXPECT_EQ(lines[1], "INFO:ovt.test_module:second");
    EXPECT_EQ(lines[2], "DEBUG:ovt.test_module:third");
    EXPECT_EQ(capture.count_containing("ovt.test_module"), 3U);
    capture.clear();
    EXPECT_TRUE(capture.lines().empty());
}

TEST(Log, CaptureStopsWhenDestroyed) {
    auto log = get_logger("ovt.test_module");
    LogCapture outer;
    {
        LogCapture inner;
        log->error("inside");
        EXPECT_EQ(inner.count_containing("ERROR:ovt.test_module:inside"), 1U);
    }
    log->error("outside");
    EXPECT_EQ(outer.lines().size(), 2U);
}

}  // namespace
}  // namespace tav::core
