#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <unistd.h>

#include <ctime>
#include <latch>
#include <thread>

#include "core/Errors.hpp"
#include "storage/TempFolder.hpp"
#include "storage/UserDataManager.hpp"

namespace tav::storage {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::read_file;
using testing::tree;
using testing::write_file;

const std::vector<std::string> WORKSPACE_TREE{
    "Backups/", "Config/", "Data/", "Data/Candle/", "Data/Internal/", "Data/Internal/ForexConversion/",
    "Data/News/", "Data/Tick/", "Journal/", "Logs/", "Screenshots/", "Sessions/", "Statistics/"};

EnvironmentLookup no_environment() {
    return [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
}

class UserDataManagerTest : public ::testing::Test {
protected:
    TempFolder temp;
    fs::path root = temp.path() / "app";
    fs::path workspace = root / "workspace";
    UserDataManager manager{ApplicationLayout::from_project_root(root), std::nullopt, no_environment()};
};

TEST_F(UserDataManagerTest, AccessorsNameTheFixedTreeAndCreateNothing) {
    EXPECT_EQ(manager.get_project_root(), root);
    EXPECT_EQ(manager.get_workspace_directory(), workspace);
    EXPECT_EQ(manager.get_settings_file(), workspace / "Config" / "settings.json");
    EXPECT_EQ(manager.get_tick_directory(), workspace / "Data" / "Tick");
    EXPECT_EQ(manager.get_internal_forex_conversion_directory(), workspace / "Data" / "Internal" / "ForexConversion");
    EXPECT_EQ(manager.get_backups_directory(), workspace / "Backups");
    EXPECT_EQ(manager.load_user_data_directory([] { return fs::path("/elsewhere"); }, true), workspace);
    EXPECT_FALSE(fs::exists(root));
}

TEST_F(UserDataManagerTest, InitializeCreatesTheTreeAndRecordsTheWorkspace) {
    EXPECT_EQ(manager.initialize([] { return fs::path("/elsewhere"); }, true), workspace);
    EXPECT_EQ(tree(workspace), [] {
        auto expected = WORKSPACE_TREE;
        expected.insert(expected.begin() + 2, "Config/settings.json");
        return expected;
    }());
    EXPECT_EQ(read_file(manager.get_settings_file()),
              "{\n    \"user_data_directory\": \"" + workspace.string() + "\"\n}");
}

TEST_F(UserDataManagerTest, FoldersAreCreatedInTheirFixedOrder) {
    // A file where Journal belongs stops the creation there: everything before
    // it in the order exists, nothing after it does.
    write_file(workspace / "Journal", "in the way");
    EXPECT_THROW(manager.ensure_directories(), core::OsError);
    for (const auto* made : {"Config", "Data/Tick", "Data/Internal/ForexConversion", "Sessions"}) {
        EXPECT_TRUE(fs::is_directory(workspace / made)) << made;
    }
    for (const auto* missing : {"Statistics", "Logs", "Screenshots", "Backups"}) {
        EXPECT_FALSE(fs::exists(workspace / missing)) << missing;
    }
}

// A settings file that is not a JSON object is never silently emptied: it is
// set aside beside itself, reported once, and a fresh one is written.
TEST_F(UserDataManagerTest, SavingKeepsOtherKeysAndSetsAsideWhatIsNotAnObject) {
    const auto ws = workspace.string();
    const struct {
        const char* name;
        std::optional<std::string> before;
        std::string after;
        bool set_aside;
    } cases[] = {
        {"missing file", std::nullopt, "{\n    \"user_data_directory\": \"" + ws + "\"\n}", false},
        {"JSON array", "[1, 2]", "{\n    \"user_data_directory\": \"" + ws + "\"\n}", true},
        {"not JSON", "{\"theme\": ", "{\n    \"user_data_directory\": \"" + ws + "\"\n}", true},
        {"other keys kept in place",
         "{\"theme\":\"dark\",\"user_data_directory\":\"D:/old\",\"recent\":{\"files\":[1,\"caf\xc3\xa9\"]}}",
         "{\n    \"theme\": \"dark\",\n    \"user_data_directory\": \"" + ws +
             "\",\n    \"recent\": {\n        \"files\": [\n            1,\n            \"caf\\u00e9\"\n"
             "        ]\n    }\n}",
         false},
    };
    const fs::path config = manager.get_settings_file().parent_path();
    for (const auto& c : cases) {
        fs::remove_all(config);
        fs::create_directories(config);
        if (c.before) {
            write_file(manager.get_settings_file(), *c.before);
        }
        EXPECT_EQ(manager.save_user_data_directory("/any/folder"), workspace) << c.name;
        EXPECT_EQ(read_file(manager.get_settings_file()), c.after) << c.name;
        std::vector<std::string> aside;
        for (const auto& entry : fs::directory_iterator(config)) {
            if (entry.path().filename().string().starts_with("settings.corrupt-")) {
                aside.push_back(read_file(entry.path()));
            }
        }
        EXPECT_EQ(aside, c.set_aside ? std::vector<std::string>{*c.before} : std::vector<std::string>{}) << c.name;
        EXPECT_EQ(manager.take_damaged_files(),
                  c.set_aside ? std::vector<std::string>{"settings.json"} : std::vector<std::string>{})
            << c.name;
    }
}

// A settings file that exists but cannot be read is not replaced: the save
// fails and the file keeps its keys.
TEST_F(UserDataManagerTest, UnreadableSettingsFileIsNeverReplaced) {
    if (::geteuid() == 0) {
        // Permissions do not stop root; a folder in the file's place does.
        fs::remove(manager.get_settings_file());
        fs::create_directories(manager.get_settings_file() / "inner");
        EXPECT_THROW((void)manager.save_user_data_directory(), core::OsError);
        EXPECT_TRUE(fs::is_directory(manager.get_settings_file() / "inner"));
        EXPECT_EQ(manager.take_damaged_files(), std::vector<std::string>{});
        return;
    }
    write_file(manager.get_settings_file(), "{\"theme\":\"dark\"}");
    fs::permissions(manager.get_settings_file(), fs::perms::none);
    EXPECT_THROW((void)manager.save_user_data_directory(), core::OsError);
    fs::permissions(manager.get_settings_file(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(read_file(manager.get_settings_file()), "{\"theme\":\"dark\"}");
    EXPECT_EQ(manager.take_damaged_files(), std::vector<std::string>{});
}

TEST_F(UserDataManagerTest, PortablePathsOfPathsInsideAndOutsideTheWorkspace) {
    const auto outside = (temp.path() / "elsewhere" / "x.csv").string();
    const struct {
        fs::path path;
        std::string portable;
    } cases[] = {
        {workspace / "Journal" / "MyJournal.ovj", "workspace:Journal/MyJournal.ovj"},
        {workspace / "Data" / "Tick" / ".." / "Candle" / "a.csv", "workspace:Data/Candle/a.csv"},
        {workspace, "workspace:."},
        {workspace / "", "workspace:."},
        {outside, outside},
        {root / "workspace2" / "x", (root / "workspace2" / "x").string()},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager.to_portable_path(c.path), c.portable) << c.path;
    }
    // A link that leads into the workspace is judged by where it leads.
    fs::create_directories(workspace / "Journal");
    fs::create_directory_symlink(workspace / "Journal", temp.path() / "link");
    EXPECT_EQ(manager.to_portable_path(temp.path() / "link" / "j.ovj"), "workspace:Journal/j.ovj");
}

TEST_F(UserDataManagerTest, ResolvingPortablePaths) {
    const auto journal = (workspace / "Journal" / "x.ovj").string();
    const struct {
        std::string text;
        std::string resolved;
    } cases[] = {
        {"workspace:Journal/x.ovj", journal},
        {"workspace:/Journal/x.ovj", journal},
        {"workspace:\\/Journal/x.ovj", journal},
        {"workspace:Journal/./sub/../x.ovj", journal},
        {"workspace:.", workspace.string()},
        {"workspace:", workspace.string()},
        {"Workspace:Journal/x.ovj", "Workspace:Journal/x.ovj"},
        {"WORKSPACE:Journal/x.ovj", "WORKSPACE:Journal/x.ovj"},
        {"/data/x.csv", "/data/x.csv"},
        {"", ""},
        // A portable path must not lead out of the workspace: a shared saved
        // simulation could otherwise point its reader at any file.
        {"workspace:..", ""},
        {"workspace:../x.csv", ""},
        {"workspace:../../etc/passwd", ""},
        {"workspace:/../x.csv", ""},
        {"workspace:Journal/../../x.csv", ""},
        {"workspace:Journal/../x.ovj", (workspace / "x.ovj").string()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(manager.resolve_portable_path(c.text), c.resolved) << c.text;
    }
    EXPECT_EQ(manager.resolve_portable_path(manager.to_portable_path(journal)), journal);
}

TEST(WriteProbe, NamesCarryTheLocalTimeAndNeverRepeat) {
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 2;
    local.tm_hour = 3;
    local.tm_min = 4;
    local.tm_sec = 5;
    local.tm_isdst = -1;
    const auto instant = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::microseconds(7);
    const auto first = write_probe_file_name(instant);
    const auto second = write_probe_file_name(instant);
    const auto stamped = ".orvanta_simulator_write_test_20240102030405000007_" + std::to_string(::getpid()) + "_";
    EXPECT_THAT(first, ::testing::StartsWith(stamped));
    EXPECT_THAT(second, ::testing::StartsWith(stamped));
    // Two probes in the same microsecond once shared a file, and one deleted
    // the other's, which turned a writable workspace into "not writable".
    EXPECT_NE(first, second);
}

TEST(WriteProbe, ConcurrentProbesAllSucceedAndLeaveNothingBehind) {
    TempFolder temp;
    constexpr int THREADS = 8;
    constexpr int PROBES = 100;
    std::latch start(THREADS);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < PROBES; ++i) {
                if (!run_write_probe(temp.path())) {
                    failures.fetch_add(1);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST_F(UserDataManagerTest, ValidationReportsOnTheFixedWorkspace) {
    auto result = manager.validate_user_data_directory("/some/other/place", false);
    EXPECT_EQ(result.configured_path, workspace);
    EXPECT_FALSE(result.parent_exists);
    EXPECT_FALSE(result.valid);
    EXPECT_EQ(result.message, "Project root cannot be accessed.");
    EXPECT_FALSE(fs::exists(root)) << "creation never makes the project root";

    fs::create_directories(root);
    result = manager.validate_user_data_directory({}, false);
    EXPECT_EQ(result.message, "Workspace folder cannot be created.");
    EXPECT_FALSE(fs::exists(workspace));

    result = manager.validate_user_data_directory({}, true);
    EXPECT_TRUE(result.valid);
    EXPECT_TRUE(result.drive_exists && result.parent_exists && result.folder_exists && result.writable);
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.resolved_path, workspace);
    EXPECT_TRUE(fs::is_empty(workspace)) << "one level only, and the probe is gone";
}

TEST_F(UserDataManagerTest, AWorkspaceThatIsNotAFolderIsInvalidWithoutAMessage) {
    write_file(workspace, "a file");
    const auto result = manager.validate_user_data_directory();
    EXPECT_TRUE(result.folder_exists);
    EXPECT_FALSE(result.writable);
    EXPECT_FALSE(result.valid);
    EXPECT_EQ(result.message, "");
}

TEST(UserDataValidation, AFolderThatCannotBeCreatedOrWrittenIsReported) {
    // /proc refuses new folders even to the superuser.
    const UserDataManager in_proc(ApplicationLayout::from_source_directory("/proc/bin"), std::nullopt,
                                  no_environment());
    const auto result = in_proc.validate_user_data_directory();
    EXPECT_FALSE(result.valid);
    EXPECT_EQ(result.message, "Workspace folder cannot be created.");

    if (::geteuid() == 0) {
        GTEST_SKIP() << "the superuser writes into read-only folders";
    }
    TempFolder temp;
    const UserDataManager locked(ApplicationLayout::from_project_root(temp.path()), std::nullopt, no_environment());
    fs::create_directories(locked.get_workspace_directory());
    fs::permissions(locked.get_workspace_directory(), fs::perms::owner_read | fs::perms::owner_exec);
    const auto unwritable = locked.validate_user_data_directory();
    fs::permissions(locked.get_workspace_directory(), fs::perms::owner_all);
    EXPECT_FALSE(unwritable.writable);
    EXPECT_EQ(unwritable.message, "Workspace folder is not writable.");
}

}  // namespace
}  // namespace tav::storage
