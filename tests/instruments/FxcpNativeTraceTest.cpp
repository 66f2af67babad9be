// tests/instruments/FxcpNativeTraceTest.cpp
//
// The conversion-pack trace: pointer and trace files, line layout, path
// redaction, time descriptors and concurrent appends.
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "instruments/ConversionTestSupport.hpp"
#include "instruments/FxcpNativeTrace.hpp"

namespace tav::instruments::testing {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const fs::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(read_text(path));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class FxcpNativeTraceTest : public ::testing::Test {
protected:
    ConversionFolder folder_;
    fs::path logs_ = folder_ / "Logs";
    FxcpNativeTrace trace_{logs_};

    [[nodiscard]] core::Json pointer() const { return core::read_json_file(trace_.current_path()); }
    [[nodiscard]] fs::path trace_file() const { return pointer().at("trace_path").get<std::string>(); }
};

TEST_F(FxcpNativeTraceTest, RecordWithoutPointerStartsAnAutomaticTraceCarryingTheStage) {
    core::Json details = core::Json::object();
    details["pair"] = "USDJPY";
    const std::string id = trace_.record("FXCP Preparation Plan", details);

    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{12}")));
    EXPECT_EQ(trace_.current_path(), logs_ / "Tavrello_FXCP_Native_Trace_Current.json");
    const fs::path file = trace_file();
    EXPECT_EQ(read_text(trace_.current_path()),
              "{\"trace_id\": \"" + id + "\", \"trace_path\": \"" + file.string() + "\"}");
    EXPECT_EQ(file.parent_path(), logs_);
    EXPECT_TRUE(std::regex_match(file.filename().string(),
                                 std::regex("Tavrello_FXCP_Native_Trace_\\d{8}T\\d{6}Z_" + id + "\\.txt")));

    const std::string text = read_text(file);
    const std::regex line(
        "\\{\"details\": \\{\"initial_stage\": \"FXCP Preparation Plan\", \"pair\": \"USDJPY\", \"source\": "
        "\"automatic\"\\}, \"stage\": \"Trace Started\", \"timestamp_utc\": "
        "\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{6})?\\+00:00\", \"trace_id\": \"" +
        id + "\"\\}\n");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(FxcpNativeTraceTest, RecordsJoinTheCurrentTraceUntilANewOneBegins) {
    const std::string first = trace_.begin("Historical Data Manager Repair Refresh");
    const fs::path first_file = trace_file();
    // Another writer over the same folder (another thread or process) shares the trace.
    EXPECT_EQ(FxcpNativeTrace(logs_).record("Repair Discovery"), first);
    EXPECT_EQ(trace_.record("Repair Conversion Coverage"), first);

    const auto lines = lines_of(first_file);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(core::parse_json(lines[0]).at("details").at("source"), "Historical Data Manager Repair Refresh");
    EXPECT_EQ(core::parse_json(lines[1]).at("stage"), "Repair Discovery");
    EXPECT_EQ(core::parse_json(lines[2]).at("trace_id"), first);

    const std::string second = trace_.begin("manual");
    EXPECT_NE(second, first);
    EXPECT_EQ(pointer().at("trace_id"), second);
    EXPECT_EQ(trace_.record("Replay Preflight Requested"), second);
    EXPECT_EQ(lines_of(first_file).size(), 3U);
    EXPECT_EQ(lines_of(trace_file()).size(), 2U);
}

TEST_F(FxcpNativeTraceTest, DamagedPointerStartsANewTrace) {
    for (const std::string damaged : {"[]", "{}", "not json", "{\"trace_id\": \"\", \"trace_path\": \"x.txt\"}",
                                      "{\"trace_id\": \"abc\"}", "{\"trace_id\": 5, \"trace_path\": \"x.txt\"}"}) {
        write_text(trace_.current_path(), damaged);
        const std::string id = trace_.record("FXCP Auxiliary Lookup");
        EXPECT_EQ(pointer().at("trace_id"), id) << damaged;
        const auto lines = lines_of(trace_file());
        ASSERT_EQ(lines.size(), 1U) << damaged;
        const core::Json line = core::parse_json(lines[0]);
        EXPECT_EQ(line.at("stage"), "Trace Started");
        EXPECT_EQ(line.at("details").at("source"), "automatic");
        EXPECT_EQ(line.at("details").at("initial_stage"), "FXCP Auxiliary Lookup");
    }
}

TEST_F(FxcpNativeTraceTest, APointerNamingAnyFileButATraceOfTheLogFolderStartsANewTraceAndLeavesThatFileAlone) {
    const fs::path user_file = folder_ / "notes.txt";
    write_text(user_file, "the user's own notes\n");
    const fs::path in_logs_other_name = logs_ / "notes.txt";
    const fs::path trace_elsewhere = folder_ / "Tavrello_FXCP_Native_Trace_20240301T000000Z_0123456789ab.txt";
    for (const fs::path& named : {user_file, fs::path("../notes.txt"), in_logs_other_name, trace_elsewhere}) {
        write_text(trace_.current_path(),
                   core::Json{{"trace_id", "0123456789ab"}, {"trace_path", named.string()}}.dump());
        const std::string id = trace_.record("FXCP Auxiliary Lookup");
        EXPECT_NE(id, "0123456789ab") << named;
        EXPECT_EQ(trace_file().parent_path(), logs_) << named;
        EXPECT_EQ(lines_of(trace_file()).size(), 1U) << named;
    }
    EXPECT_EQ(read_text(user_file), "the user's own notes\n");
    EXPECT_FALSE(fs::exists(in_logs_other_name));
    EXPECT_FALSE(fs::exists(trace_elsewhere));
    // The pointer begin() writes is followed, by another trace object too.
    const std::string current = trace_.begin("manual");
    EXPECT_EQ(FxcpNativeTrace(logs_).record("Repair Discovery"), current);
}

TEST_F(FxcpNativeTraceTest, PathsAreCutToTheirLastComponentAtAnyDepth) {
    core::Json details = core::parse_json(R"({
        "artifact": "C:\\Data\\Tick\\EURUSD.vaza",
        "nested": {"paths": ["/home/u/workspace/Data/Tick/USDJPY_ticks.vaza", "C:\\Staging\\USDJPY\\"],
                   "segment": {"path": "/w/FXCP/segments/dukascopy/USDJPY/fxcp-1.fxcp", "pair": "USDJPY"}},
        "pair_text": "EUR/USD", "relative": "Data/Tick/x.vaza",
        "count": 3, "ratio": 1.5, "ready": true, "none": null, "name": "Zürich"
    })");
    trace_.begin("test", details);
    const std::string line = lines_of(trace_file()).at(0);
    const core::Json written = core::parse_json(line).at("details");
    EXPECT_EQ(written.at("artifact"), "EURUSD.vaza");
    EXPECT_EQ(written.at("nested").at("paths"), core::parse_json(R"(["USDJPY_ticks.vaza", "USDJPY"])"));
    EXPECT_EQ(written.at("nested").at("segment").at("path"), "fxcp-1.fxcp");
    EXPECT_EQ(written.at("nested").at("segment").at("pair"), "USDJPY");
    // Only texts that look like paths are touched.
    EXPECT_EQ(written.at("pair_text"), "EUR/USD");
    EXPECT_EQ(written.at("relative"), "Data/Tick/x.vaza");
    EXPECT_EQ(written.at("count"), 3);
    EXPECT_EQ(written.at("ratio"), 1.5);
    EXPECT_EQ(written.at("ready"), true);
    EXPECT_TRUE(written.at("none").is_null());
    EXPECT_NE(line.find("\"name\": \"Z\\u00fcrich\""), std::string::npos) << line;
    EXPECT_EQ(line.find("/home"), std::string::npos);
    EXPECT_EQ(line.find("Staging"), std::string::npos);
}

TEST_F(FxcpNativeTraceTest, BytesThatAreNoUtf8AreWrittenAsReplacementCharacters) {
    // A time cell of a file in another encoding is read as a boundary with its own text; a key
    // or a path may carry such bytes as well. The record lands whole instead of failing.
    core::Json details = core::Json::object();
    details["bound"] = FxcpNativeTrace::boundary("2024-03-01\xA8" "10:00:00+05:30");
    details["caf\xE9"] = "/data/caf\xE9.csv";
    trace_.record("FXCP Preparation Plan", details);
    const core::Json written = core::parse_json(lines_of(trace_file()).at(0)).at("details");
    EXPECT_EQ(written.at("bound").at("raw"), "2024-03-01\xEF\xBF\xBD" "10:00:00+05:30");
    EXPECT_EQ(written.at("caf\xEF\xBF\xBD"), "caf\xEF\xBF\xBD.csv");
}

TEST_F(FxcpNativeTraceTest, BoundaryDescribesEveryKindOfTime) {
    using std::chrono::hours;
    using std::chrono::minutes;
    const auto day = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};
    struct Case {
        storage::TimeValue value;
        const char* raw;
        const char* timezone;
        const char* normalized;
    };
    const std::vector<Case> cases{
        {core::LocalTime{(day + hours(10)).time_since_epoch()}, "2024-01-01 10:00:00", "naive",
         "2024-01-01T10:00:00+00:00"},
        {core::UtcTime{day + hours(10)}, "2024-01-01 10:00:00+00:00", "UTC", "2024-01-01T10:00:00+00:00"},
        {core::UtcTime{day + hours(10) + std::chrono::microseconds(120)}, "2024-01-01 10:00:00.000120+00:00", "UTC",
         "2024-01-01T10:00:00.000120+00:00"},
        {core::UtcTimeNs{day + hours(10) + std::chrono::nanoseconds(5)}, "2024-01-01 10:00:00.000000005+00:00", "UTC",
         "2024-01-01T10:00:00.000000005+00:00"},
        {storage::OffsetDateTime{core::LocalTime{(day + hours(10)).time_since_epoch()}, hours(5) + minutes(30)},
         "2024-01-01 10:00:00+05:30", "UTC+05:30", "2024-01-01T04:30:00+00:00"},
        {"2024-01-01T10:00:00-04:00", "2024-01-01T10:00:00-04:00", "UTC-04:00", "2024-01-01T14:00:00+00:00"},
        {"2024-01-01 10:00", "2024-01-01 10:00", "naive", "2024-01-01T10:00:00+00:00"},
        {std::chrono::year{2024} / 1 / 1, "2024-01-01", "naive", "2024-01-01T00:00:00+00:00"},
        {storage::TimeValue{}, "", "", ""},
    };
    for (const auto& c : cases) {
        const core::Json described = FxcpNativeTrace::boundary(c.value);
        EXPECT_EQ(described.at("raw"), c.raw) << c.value.repr();
        EXPECT_EQ(described.at("type"), std::string(c.value.type_name())) << c.value.repr();
        EXPECT_EQ(described.at("timezone"), c.timezone) << c.value.repr();
        EXPECT_EQ(described.at("normalized_utc"), c.normalized) << c.value.repr();
    }
    EXPECT_EQ(FxcpNativeTrace::boundary(storage::TimeValue{}).at("type"), "NoneType");
    EXPECT_EQ(message_of<core::ValueError>([] { (void)FxcpNativeTrace::boundary("tomorrow"); }),
              "Cannot read a time boundary from 'tomorrow'.");
    EXPECT_THROW((void)FxcpNativeTrace::boundary(42), core::TypeError);
}

TEST_F(FxcpNativeTraceTest, WriteFailuresReachTheCaller) {
    write_text(folder_ / "blocked", "a file where the log folder should be");
    FxcpNativeTrace blocked(folder_ / "blocked" / "Logs");
    EXPECT_THROW(blocked.begin("test"), core::OsError);
    EXPECT_THROW(blocked.record("FXCP Preparation Plan"), core::OsError);
}

TEST_F(FxcpNativeTraceTest, ConcurrentWritersNeverInterleaveLinesThreads) {
    const std::string id = trace_.begin("threads");
    constexpr int WRITERS = 4;
    constexpr int LINES = 50;
    std::vector<std::thread> writers;
    for (int w = 0; w < WRITERS; ++w) {
        writers.emplace_back([this, w] {
            FxcpNativeTrace own(logs_);
            for (int i = 0; i < LINES; ++i) {
                core::Json details = core::Json::object();
                details["writer"] = w;
                details["payload"] = std::string(static_cast<std::size_t>(200 + i), 'x');
                own.record("FXCP Auxiliary Lookup", details);
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    const auto lines = lines_of(trace_file());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(WRITERS * LINES + 1));
    for (const auto& line : lines) {
        EXPECT_EQ(core::parse_json(line).at("trace_id"), id);
    }
}

}  // namespace
}  // namespace tav::instruments::testing
