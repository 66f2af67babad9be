// The challenge files' atomic write with backup, damage detection and
// explicit recovery.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <limits>
#include <sys/stat.h>

#include "challenge/ChallengeManager.hpp"
#include "challenge/ChallengePersistence.hpp"
#include "challenge/ChallengeSessionManager.hpp"
#include "ChallengeFileFixture.hpp"
#include "support/PublicationKills.hpp"

namespace tav::challenge {
namespace {

using core::Json;
namespace fs = std::filesystem;
using core::PublicationStep;
using ChallengePersistenceTest = testing::ChallengeFileTest;

TEST_F(ChallengePersistenceTest, WritesTheTextFormAndKeepsTheLastVersionAsBackup) {
    const auto path = folder_ / "Config" / "prop_firm_challenges.json";
    const Json first = {{"version", 1},
                        {"name", "Caf\u00e9 \U0001F600"},
                        {"values", {10000.0, 1e16, 1e-5, 0.1, 3}},
                        {"empty", Json::array()},
                        {"nested", Json::object()}};
    atomic_write_json(path, first);
    const std::string first_text = read(path);
    EXPECT_EQ(first_text,
              "{\n"
              "  \"version\": 1,\n"
              "  \"name\": \"Caf\\u00e9 \\ud83d\\ude00\",\n"
              "  \"values\": [\n"
              "    10000.0,\n"
              "    1e+16,\n"
              "    1e-05,\n"
              "    0.1,\n"
              "    3\n"
              "  ],\n"
              "  \"empty\": [],\n"
              "  \"nested\": {}\n"
              "}\n");
    EXPECT_FALSE(fs::exists(backup_path(path))) << "the first write has nothing to back up";

    atomic_write_json(path, {{"version", 1}});
    EXPECT_EQ(read(backup_path(path)), first_text);
    EXPECT_EQ(read_json_document(path), (Json{{"version", 1}}));
    // Owner-only, also after a replace.
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    ASSERT_EQ(::stat(backup_path(path).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);

    atomic_write_json(path, {{"version", 2}}, false);
    EXPECT_EQ(read_json_document(backup_path(path)), first) << "no backup step without maintain_backup";
}

TEST_F(ChallengePersistenceTest, DamagedDocumentsAreReportedAndNeverOverwritten) {
    const auto path = folder_ / "challenge_sessions.json";
    EXPECT_EQ(read_json_document(path), std::nullopt);

    struct Case {
        std::string primary;
        std::string backup;  // empty: none
        std::string detail_start;
        bool backup_available;
    };
    const Case cases[] = {
        {"[]", "", "top-level JSON value must be an object", false},
        {"[]", "{\"version\": 1}\n", "top-level JSON value must be an object", true},
        {"{\"version\": 1,", "[1]", "Invalid JSON", false},
        {"{\"balance\": NaN}", "{broken", "Invalid JSON", false},
        {"\xff\xfe{}", "", "Invalid JSON", false},
    };
    for (const Case& c : cases) {
        write(path, c.primary);
        fs::remove(backup_path(path));
        if (!c.backup.empty()) {
            write(backup_path(path), c.backup);
        }
        try {
            (void)read_json_document(path);
            ADD_FAILURE() << c.primary << " read";
        } catch (const ChallengePersistenceCorruptedError& e) {
            EXPECT_TRUE(e.detail().starts_with(c.detail_start)) << e.detail();
            EXPECT_EQ(e.backup_available(), c.backup_available) << c.primary;
            EXPECT_EQ(e.path(), path);
            const std::string note = c.backup_available
                                         ? " A backup is available at " + backup_path(path).string() + "."
                                         : std::string(" No valid backup is available.");
            EXPECT_EQ(std::string(e.what()),
                      "Challenge persistence is corrupted at " + path.string() + ": " + e.detail() + "." + note);
        }
        EXPECT_THROW(atomic_write_json(path, {{"version", 1}}), ChallengePersistenceCorruptedError);
        EXPECT_EQ(read(path), c.primary);
        EXPECT_EQ(fs::exists(backup_path(path)) ? read(backup_path(path)) : std::string(), c.backup);
        EXPECT_FALSE(has_temp_files());
    }
}

TEST_F(ChallengePersistenceTest, FailedWritesLeaveThePreviousDocumentAndNoTemporaryFile) {
    const auto path = folder_ / "prop_firm_challenges.json";
    atomic_write_json(path, {{"version", 1}, {"n", 1}});
    atomic_write_json(path, {{"version", 1}, {"n", 2}});
    const std::string primary = read(path);
    const std::string backup = read(backup_path(path));

    struct Case {
        PublicationStep step;
        std::string destination_suffix;
    };
    const Case cases[] = {
        {PublicationStep::SYNCED, ".json"},         // the new text cannot be synced
        {PublicationStep::BEFORE_RENAME, ".json"},  // the new text cannot replace the primary
        {PublicationStep::SYNCED, ".bak"},          // the backup copy cannot be synced
        {PublicationStep::BEFORE_RENAME, ".bak"},   // the backup copy cannot replace the old backup
    };
    for (const Case& c : cases) {
        fail_at(c.step, c.destination_suffix);
        try {
            atomic_write_json(path, {{"version", 1}, {"n", 3}});
            ADD_FAILURE() << "write succeeded";
        } catch (const ChallengePersistenceCorruptedError&) {
            ADD_FAILURE() << "reported as damage";
        } catch (const ChallengePersistenceError& e) {
            EXPECT_EQ(std::string(e.what()), "Could not safely persist challenge data at " + path.string() +
                                                 ": Injected failure: Input/output error");
        }
        fail_at(std::nullopt);
        EXPECT_EQ(read(path), primary);
        // The backup is the one before, or already a copy of the primary that stays.
        const std::string backup_now = read(backup_path(path));
        EXPECT_TRUE(backup_now == backup || backup_now == primary) << backup_now;
        EXPECT_FALSE(has_temp_files()) << c.destination_suffix;
    }
}

// A write of each challenge file killed at each step of its publication and of
// its backup's leaves the earlier or the new document, and the next start
// leaves nothing beside the file and its backup.
TEST_F(ChallengePersistenceTest, AWriteKilledAtEachStepLeavesNothingBehindAfterTheNextStart) {
    const struct {
        const char* name;
        const char* list;
        std::function<void(const fs::path&)> start;
    } files[] = {
        {"prop_firm_challenges.json", "challenges", [](const fs::path& path) { (void)ChallengeManager(path); }},
        {"challenge_sessions.json", "sessions", [](const fs::path& path) { (void)ChallengeSessionManager(path); }},
    };
    for (const auto& file : files) {
        const auto document = [&](int n) { return Json{{"version", 1}, {file.list, Json::array()}, {"n", n}}; };
        for (const std::string& destination : {std::string(file.name), std::string(file.name) + ".bak"}) {
            for (const auto step : {PublicationStep::TEMP_WRITTEN, PublicationStep::SYNCED,
                                    PublicationStep::BEFORE_RENAME, PublicationStep::RENAMED}) {
                const tav::test::KillPoint point{step, destination};
                SCOPED_TRACE(::testing::PrintToString(point));
                fs::remove_all(folder_);
                fs::create_directories(folder_);
                const fs::path path = folder_ / file.name;
                atomic_write_json(path, document(1));
                atomic_write_json(path, document(2));
                ASSERT_EQ(tav::test::run_killed_at(point, [&] { atomic_write_json(path, document(3)); }),
                          tav::test::KillOutcome::KILLED);
                const bool primary_replaced = destination == file.name && step == PublicationStep::RENAMED;
                EXPECT_EQ(core::parse_json(read(path)), document(primary_replaced ? 3 : 2));
                ASSERT_TRUE(tav::test::run_as_next_start([&] { file.start(path); }));
                EXPECT_EQ(entries(), (std::set<std::string>{file.name, std::string(file.name) + ".bak"}));
            }
        }
    }
}

TEST_F(ChallengePersistenceTest, NonFiniteNumbersAreRefusedBeforeAnythingIsWritten) {
    const auto path = folder_ / "challenge_sessions.json";
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        try {
            atomic_write_json(path, {{"balance", bad}});
            ADD_FAILURE() << "non-finite value written";
        } catch (const ChallengePersistenceError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("Could not safely persist challenge data at ")) << e.what();
        }
    }
    EXPECT_TRUE(entries().empty());
}

TEST_F(ChallengePersistenceTest, RecoveryReplacesTheDamagedPrimaryFromTheBackup) {
    const auto path = folder_ / "prop_firm_challenges.json";
    write(path, "[]");
    write(backup_path(path), "{\"version\":1,\"challenges\":[]}");
    const Json recovered = recover_json_backup(path);
    EXPECT_EQ(recovered, (Json{{"version", 1}, {"challenges", Json::array()}}));
    EXPECT_EQ(read(path), "{\n  \"version\": 1,\n  \"challenges\": []\n}\n");
    EXPECT_EQ(read(folder_ / "prop_firm_challenges.json.corrupt"), "[]");
    EXPECT_EQ(read(backup_path(path)), "{\"version\":1,\"challenges\":[]}");

    // Without a primary there is nothing to set aside.
    fs::remove(path);
    fs::remove(folder_ / "prop_firm_challenges.json.corrupt");
    (void)recover_json_backup(path);
    EXPECT_FALSE(fs::exists(folder_ / "prop_firm_challenges.json.corrupt"));
}

TEST_F(ChallengePersistenceTest, AFailedRecoveryKeepsThePrimaryAndTheBackup) {
    const auto path = folder_ / "challenge_sessions.json";
    for (const PublicationStep step : {PublicationStep::SYNCED, PublicationStep::BEFORE_RENAME}) {
        write(path, "damaged");
        write(backup_path(path), "{\"version\": 1}");
        fail_at(step);
        EXPECT_THROW((void)recover_json_backup(path), ChallengePersistenceError);
        fail_at(std::nullopt);
        // A later save still finds the damaged primary and refuses, instead of
        // writing from empty memory and then backing that up.
        EXPECT_EQ(read(path), "damaged");
        EXPECT_EQ(read(backup_path(path)), "{\"version\": 1}");
        EXPECT_FALSE(has_temp_files());
    }
}

TEST_F(ChallengePersistenceTest, UnusableBackupsAreRefused) {
    const auto path = folder_ / "challenge_sessions.json";
    write(path, "[]");
    try {
        (void)recover_json_backup(path);
        ADD_FAILURE() << "recovered without a backup";
    } catch (const ChallengePersistenceError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("No valid challenge backup can be recovered from " +
                                                      backup_path(path).string() + ": "))
            << e.what();
    }
    write(backup_path(path), "[1]");
    try {
        (void)recover_json_backup(path);
        ADD_FAILURE() << "recovered from an array";
    } catch (const ChallengePersistenceError& e) {
        EXPECT_EQ(std::string(e.what()), "Challenge backup at " + backup_path(path).string() + " is not a JSON object.");
    }
    EXPECT_EQ(read(path), "[]");
}

}  // namespace
}  // namespace tav::challenge
