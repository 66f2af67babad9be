// The streamed save against the in-memory snapshot it replaced (same bytes,
// same refusals, in the same order against I/O failures, and nothing left on
// disk by a refusal), and the load's skipped text scan against the scan.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include <fmt/format.h>

#include "core/JsonReaders.hpp"
#include "setup/SessionManager.hpp"
#include "setup/SimulationFixtures.hpp"
#include "storage/TempFolder.hpp"

namespace tav::setup {
namespace {

namespace fs = std::filesystem;
using core::Json;
using storage::testing::TempFolder;
using testing::valid_document;

std::string streamed_file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// "ok", or the error's type and text.
std::string outcome(const std::function<void()>& action) {
    try {
        action();
        return "ok";
    } catch (const std::exception& error) {
        return std::string(typeid(error).name()) + ": " + error.what();
    }
}

Json trade(int i) {
    return Json{{"uuid", fmt::format("T{}", i)},
                {"direction", i % 2 == 0 ? "BUY" : "SELL"},
                {"status", "CLOSED"},
                {"original_quantity_exact", "1.00"},
                {"remaining_quantity_exact", "0.00"},
                {"closed_quantity_exact", "1.00"},
                {"entry_price", 1.0845 + i * 1e-5},
                {"close_price", 1.0877},
                {"entry_time", "2024-03-05T14:30:00+00:00"},
                {"comment", std::string(static_cast<std::size_t>(i % 200), 'c') + "\xC3\xA9\"\\\n"}};
}

Json with_trades(int count) {
    Json state = valid_document();
    for (int i = 0; i < count; ++i) state["closed_trades"].push_back(trade(i));
    return state;
}

// The limit these tests try, so that a document above it stays small.
constexpr std::size_t TRIED_LIMIT = std::size_t{64} << 20;

// Over the tried 64 MiB limit, with `tail` as the last drawing.
Json oversized(const Json& tail) {
    Json state = valid_document();
    for (int i = 0; i < 70; ++i) state["workspace_state"][fmt::format("blob{}", i)] = std::string(1'000'000, 'x');
    state["drawings"].push_back(tail);
    return state;
}

Json nested(int depth) {
    Json value = Json::array();
    for (int i = 0; i < depth; ++i) value = Json::array({value});
    return value;
}

TEST(SimulationStreamedSave, WritesTheSnapshotBytes) {
    Json unicode = valid_document();
    unicode["workspace_state"]["note"] = "Zürich → 東京 😀 \x7F \x01";
    unicode["drawings"] = Json::array({Json::parse(R"({"z": 1, "a": [2.5, 1e-05, 1e+16, -0.0, {}, []], "m": {}})")});
    const std::vector<std::pair<std::string, Json>> cases = {
        {"smallest", valid_document()},
        {"unicode and floats", unicode},
        // Several pieces of the encoding, and a backup over several blocks.
        {"4,000 trades", with_trades(4000)},
    };
    for (const auto& [name, state] : cases) {
        SCOPED_TRACE(name);
        TempFolder folder;
        const SessionManager manager{folder.path()};
        const fs::path target = folder.path() / "Sessions" / "a.simulation.json";
        const std::string expected = manager.create_snapshot(state).encoded;
        EXPECT_EQ(manager.save_session(target, state), target);
        EXPECT_EQ(streamed_file_bytes(target), expected);
        EXPECT_EQ(manager.save_session(target, state), target);
        EXPECT_EQ(streamed_file_bytes(simulation_backup_path(target)), expected);
        EXPECT_EQ(core::dump_json(manager.load_session(target)), core::dump_json(state));
    }
}

struct Refusal {
    std::string name;
    Json state;
};

std::vector<Refusal> refusals() {
    Json invalid = valid_document();
    invalid["session_version"] = 2;
    invalid.erase("symbol");
    Json not_finite = with_trades(3);
    not_finite["drawings"].push_back(Json{{"x", std::numeric_limits<double>::quiet_NaN()}});
    Json bad_text = valid_document();
    bad_text["workspace_state"]["note"] = "\xC3";
    Json deep = valid_document();
    deep["workspace_state"]["x"] = nested(300);
    return {
        {"invalid", invalid},
        {"not finite", not_finite},
        {"not UTF-8", bad_text},
        {"too deep", deep},
        {"over the limit", oversized(Json::object())},
        // The encoding fails after the limit is passed: the encoding error wins.
        {"over the limit, then not finite", oversized(Json{{"x", std::numeric_limits<double>::infinity()}})},
        {"over the limit, then not UTF-8", oversized(Json{{"x", "\xFF"}})},
    };
}

TEST(SimulationStreamedSave, RefusesWhatTheSnapshotRefusesAndLeavesNothing) {
    for (const Refusal& refusal : refusals()) {
        SCOPED_TRACE(refusal.name);
        TempFolder folder;
        const SessionManager manager{folder.path(), nullptr, TRIED_LIMIT};
        const std::string expected = outcome([&] { (void)manager.create_snapshot(refusal.state); });
        ASSERT_NE(expected, "ok");

        // Over an earlier save: the file and its backup stay, no temporary file remains.
        const fs::path sessions = folder.path() / "Sessions";
        const fs::path target = sessions / "a.simulation.json";
        manager.save_session(target, with_trades(1));
        manager.save_session(target, valid_document());
        const std::string file_before = streamed_file_bytes(target);
        const std::string backup_before = streamed_file_bytes(simulation_backup_path(target));
        EXPECT_EQ(outcome([&] { manager.save_session(target, refusal.state); }), expected);
        EXPECT_EQ(streamed_file_bytes(target), file_before);
        EXPECT_EQ(streamed_file_bytes(simulation_backup_path(target)), backup_before);
        EXPECT_EQ(names_in(sessions), (std::vector<std::string>{"a.simulation.json", "a.simulation.json.bak"}));

        // Into a folder that does not exist: it is not created.
        const fs::path fresh = folder.path() / "New" / "Deeper" / "b.simulation.json";
        EXPECT_EQ(outcome([&] { manager.save_session(fresh, refusal.state); }), expected);
        EXPECT_FALSE(fs::exists(folder.path() / "New"));

        // Where no file can be made, the refusal still comes before the I/O failure.
        const fs::path blocker = folder.path() / "file";
        std::ofstream(blocker) << "x";
        EXPECT_EQ(outcome([&] { manager.save_session(blocker / "c.simulation.json", refusal.state); }), expected);
    }
}

// Writes beyond `bytes` fail with EFBIG while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    sighandler_t previous_ = SIG_DFL;
};

TEST(SimulationStreamedSave, AWriteFailureIsAnIoErrorAfterTheEncodingRefusals) {
    TempFolder folder;
    const SessionManager manager{folder.path(), nullptr, TRIED_LIMIT};
    const fs::path target = folder.path() / "a.simulation.json";
    manager.save_session(target, valid_document());
    const std::string before = streamed_file_bytes(target);

    Json large = with_trades(12000);  // about 4 MiB of text
    Json large_not_finite = large;
    large_not_finite["drawings"].push_back(Json{{"x", std::numeric_limits<double>::quiet_NaN()}});
    const std::string unserializable = outcome([&] { (void)manager.create_snapshot(large_not_finite); });
    const std::string too_large = outcome([&] { (void)manager.create_snapshot(oversized(Json::object())); });
    std::string written;
    std::string refused;
    std::string over_limit;
    {
        const FileSizeLimit limit(2 << 20);
        written = outcome([&] { manager.save_session(target, large); });
        refused = outcome([&] { manager.save_session(target, large_not_finite); });
        over_limit = outcome([&] { manager.save_session(target, oversized(Json::object())); });
    }
    EXPECT_NE(written.find("I/O failure while saving simulation at " + target.string() + ": "), std::string::npos)
        << written;
    EXPECT_NE(written.find("SimulationIOError"), std::string::npos) << written;
    EXPECT_EQ(refused, unserializable);
    EXPECT_EQ(over_limit, too_large);
    EXPECT_EQ(streamed_file_bytes(target), before);
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"a.simulation.json"}));
}

// The load skips the UTF-8 and depth scan for text the direct reader takes,
// which is sound only if the scan finds nothing in such text but its depth.
TEST(SimulationLoadScan, TextTheDirectReaderTakesPassesTheScanButForDepth) {
    const std::string saved = SessionManager{}.create_snapshot(with_trades(40)).encoded;
    std::vector<std::string> texts = {
        saved,
        "{\"a\": \"\xC3\xA9\xF0\x9F\x98\x80\", \"b\": \"\\ud83d\\ude00 \\\" [\"}",
        std::string(256, '[') + std::string(256, ']'),
        std::string(257, '[') + std::string(257, ']'),
        "{\"x\": " + std::string(300, '[') + std::string(300, ']') + "}",
        "\xEF\xBB\xBF{}",
        "{\"a\": \"\xED\xA0\x80\"}",
        "{\"a\": 1} \xC3\xA9",
        "[NaN, -Infinity]",
    };
    std::mt19937 random(42);
    static constexpr std::string_view BYTES = "{}[]\",:\\ \x80\xBF\xC3\xA9\xED\xA0\xF0\x9F\xF4\x90\xFF";
    for (int i = 0; i < 3000; ++i) {
        std::string damaged = saved;
        for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
            const std::size_t at = random() % damaged.size();
            const char byte = BYTES[random() % BYTES.size()];
            if (random() % 2 == 0) {
                damaged[at] = byte;
            } else {
                damaged.insert(at, 1, byte);
            }
        }
        texts.push_back(std::move(damaged));
    }
    int taken = 0;
    for (const std::string& text : texts) {
        core::JsonTextShape shape;
        if (!core::parse_json_direct(text, {}, &shape)) continue;
        ++taken;
        EXPECT_EQ(scan_simulation_text(text), shape.nesting_depth > MAX_PARSE_NESTING_DEPTH
                                                   ? SimulationTextProblem::TOO_DEEP
                                                   : SimulationTextProblem::NONE)
            << text.substr(0, 200);
    }
    EXPECT_GT(taken, 100);
}

}  // namespace
}  // namespace tav::setup
