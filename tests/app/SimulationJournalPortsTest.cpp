// The journal sections of a saved simulation over the real journal service.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sqlite3.h>

#include "app/SimulationJournalPorts.hpp"
#include "journal/JournalManager.hpp"
#include "journal/JournalService.hpp"
#include "journal/PendingJournalQueue.hpp"
#include "journal/ScreenshotManager.hpp"
#include "setup/SimulationEngineRestore.hpp"
#include "storage/TempFolder.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;
using core::Json;

void make_foreign_sqlite(const fs::path& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.string().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE other (x INTEGER)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

class SavedJournalRestore : public ::testing::Test {
protected:
    storage::testing::TempFolder folder;
    journal::PendingJournalQueue queue;
    journal::ScreenshotManager screenshots;
    journal::JournalService service{folder.path() / "Journal" / "default.ovj", queue, screenshots};
    fs::path previous = folder.path() / "previous.ovj";

    void SetUp() override { service.set_active_ovj_journal(previous, true); }

    void restore(const fs::path& path) {
        JournalServiceWorkspaceRestore port(service, nullptr);
        const Json doc{{"journal_workspace", {{"active_ovj_path", path.string()}, {"review", nullptr}}}};
        setup::restore_journal_workspace_state(doc, port, [](std::string_view text) { return std::string(text); });
    }
};

TEST_F(SavedJournalRestore, OnlyAnExistingJournalThatPassesItsSchemaBecomesActive) {
    const fs::path garbage = folder.path() / "garbage.ovj";
    std::ofstream(garbage) << "not a database";
    const fs::path foreign = folder.path() / "foreign.ovj";
    make_foreign_sqlite(foreign);
    const fs::path missing = folder.path() / "Elsewhere" / "missing.ovj";
    for (const fs::path& refused : {garbage, foreign, missing}) {
        SCOPED_TRACE(refused.string());
        restore(refused);
        ASSERT_TRUE(service.active_ovj_journal_path());
        EXPECT_EQ(fs::canonical(*service.active_ovj_journal_path()), fs::canonical(previous));
        EXPECT_FALSE(fs::exists(journal::ovj_screenshot_root(refused)));
    }
    EXPECT_FALSE(fs::exists(missing.parent_path()));
    EXPECT_FALSE(fs::exists(missing));

    const fs::path good = folder.path() / "Other" / "good.ovj";
    journal::JournalManager(good, false).create_ovj(good);
    restore(good);
    ASSERT_TRUE(service.active_ovj_journal_path());
    EXPECT_EQ(*service.active_ovj_journal_path(), fs::canonical(good));
    EXPECT_TRUE(fs::is_directory(journal::ovj_screenshot_root(fs::canonical(good))));

    const Json captured = capture_journal_workspace(service, nullptr, [](const fs::path& p) { return "P:" + p.string(); });
    EXPECT_EQ(captured["active_ovj_path"], "P:" + fs::canonical(good).string());
    EXPECT_TRUE(captured["review"].is_null());
    EXPECT_FALSE(capture_journal_context(queue, nullptr));
}

}  // namespace
}  // namespace tav::app
