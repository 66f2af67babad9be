// A save over an earlier save killed at each step of the publication of the
// file and of its backup: the file and its ".bak" each load as one whole
// earlier or new save, temporary files are hidden from the next start, and
// the next save succeeds; the next start leaves nothing else in the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "setup/SessionManager.hpp"
#include "setup/SimulationFixtures.hpp"
#include "storage/TempFolder.hpp"
#include "support/PublicationKills.hpp"

namespace tav::setup {
namespace {

namespace fs = std::filesystem;
using core::Json;
using core::PublicationStep;
using tav::test::KillOutcome;
using tav::test::KillPoint;

constexpr const char* FILE_NAME = "EURUSD_2024-03-05_1430.simulation.json";
constexpr const char* BACKUP_NAME = "EURUSD_2024-03-05_1430.simulation.json.bak";

Json save_with_equity(double equity) {
    Json state = testing::valid_document();
    state["equity"] = equity;
    return state;
}

TEST(SimulationSaveKillTest, ASaveKilledAtEachStepLeavesWholeSaves) {
    // Saves of equity 1, then 2, are on disk (2 in the file, 1 in the backup);
    // the killed save writes 3.
    const struct {
        KillPoint point;
        double file_after;
        double backup_after;
    } rows[] = {
        {{PublicationStep::TEMP_WRITTEN, FILE_NAME}, 2, 1},
        {{PublicationStep::SYNCED, FILE_NAME}, 2, 1},
        // The backup of the previous file is published inside the save.
        {{PublicationStep::TEMP_WRITTEN, BACKUP_NAME}, 2, 1},
        {{PublicationStep::SYNCED, BACKUP_NAME}, 2, 1},
        {{PublicationStep::BEFORE_RENAME, BACKUP_NAME}, 2, 1},
        {{PublicationStep::RENAMED, BACKUP_NAME}, 2, 2},
        {{PublicationStep::BEFORE_RENAME, FILE_NAME}, 2, 2},
        {{PublicationStep::RENAMED, FILE_NAME}, 3, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.point));
        storage::testing::TempFolder folder;
        const fs::path sessions = folder.path() / "Sessions";
        const fs::path file = sessions / FILE_NAME;
        {
            const SessionManager manager{sessions};
            (void)manager.save_session(file, save_with_equity(1));
            (void)manager.save_session(file, save_with_equity(2));
        }
        ASSERT_EQ(tav::test::run_killed_at(row.point,
                                      [&] { (void)SessionManager{sessions}.save_session(file, save_with_equity(3)); }),
                  KillOutcome::KILLED);

        const SessionManager next_start{sessions};
        EXPECT_EQ(next_start.load_session(file), save_with_equity(row.file_after));
        EXPECT_EQ(next_start.load_session(simulation_backup_path(file)), save_with_equity(row.backup_after));
        ASSERT_TRUE(tav::test::run_as_next_start([&] { (void)SessionManager{sessions}; }));
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(sessions)) {
            names.insert(entry.path().filename().string());
        }
        EXPECT_EQ(names, (std::set<std::string>{FILE_NAME, BACKUP_NAME}));
        (void)next_start.save_session(file, save_with_equity(4));
        EXPECT_EQ(next_start.load_session(file), save_with_equity(4));
        EXPECT_EQ(next_start.load_session(simulation_backup_path(file)), save_with_equity(row.file_after));
    }
}

}  // namespace
}  // namespace tav::setup
