#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/Log.hpp"
#include "core/LogFile.hpp"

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

std::string log_test_file_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Log, ALogFileKeepsWarningsAndErrorsWhileItLives) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("tav_log_file_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove_all(folder);
    const auto path = folder / "Logs" / "tavrello.log";
    auto log = get_logger("ovt.test_module");
    {
        LogFile file(path);
        log->info("routine");
        log->warn("odd {}", 1);
        log->error("Line 2: volume must be a number");
    }
    log->error("after");
    {
        LogFile again(path);  // a second start appends
        log->error("second start");
    }
    const std::string text = log_test_file_text(path);
    EXPECT_EQ(text.find("routine"), std::string::npos);
    EXPECT_EQ(text.find("after"), std::string::npos);
    EXPECT_NE(text.find("+00:00 WARNING:ovt.test_module:odd 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" ERROR:ovt.test_module:Line 2: volume must be a number\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ERROR:ovt.test_module:second start"), std::string::npos) << text;
    std::filesystem::remove_all(folder);
}

TEST(Log, AHugeMessageIsCutAndLeavesTheEarlierLinesInTheFile) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("tav_log_cut_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::remove_all(folder);
    const auto path = folder / "Logs" / "tavrello.log";
    auto log = get_logger("ovt.test_module");
    {
        LogFile file(path);
        log->error("earlier line");
        // Five MiB, beyond the rotation size, ending in a multi-byte character
        // that straddles the cut.
        std::string huge(5U * 1024U * 1024U, 'x');
        huge.replace(4060, 2, "\xC3\xA9");
        log->error("refused: {}", huge);
        log->error("later line");
    }
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".1"));
    const std::string text = log_test_file_text(path);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 3U) << text.substr(0, 200);
    EXPECT_NE(lines[0].find("earlier line"), std::string::npos);
    EXPECT_NE(lines[2].find("later line"), std::string::npos);
    EXPECT_LE(lines[1].size(), 4096U + 32U);
    EXPECT_NE(lines[1].find("ERROR:ovt.test_module:refused: xxx"), std::string::npos);
    EXPECT_TRUE(lines[1].ends_with(" more bytes]")) << lines[1].substr(lines[1].size() - 40);
    // The cut never splits a character: no lone lead byte before the note.
    EXPECT_EQ(lines[1].find("\xC3 ["), std::string::npos);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tav::core
