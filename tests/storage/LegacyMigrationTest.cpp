#include <gtest/gtest.h>

#include "storage/TempFolder.hpp"
#include "storage/UserDataManager.hpp"

namespace tav::storage {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::read_file;
using testing::tree;
using testing::write_file;

// An application root with its program folder "bin", and a user profile
// folder standing in for USERPROFILE, both on a temporary folder.
class LegacyMigrationTest : public ::testing::Test {
protected:
    TempFolder temp;
    fs::path root = temp.path() / "app";
    fs::path program = root / "bin";
    fs::path profile = temp.path() / "profile";
    fs::path documents = profile / "Documents";
    fs::path workspace = root / "workspace";
    std::optional<std::string> userprofile = profile.string();

    UserDataManager manager() {
        return UserDataManager(ApplicationLayout::from_project_root(root), std::nullopt,
                               [this](const std::string& name) {
                                   return name == "USERPROFILE" ? userprofile : std::nullopt;
                               });
    }

    //! Workspace files (no folders), relative.
    std::vector<std::string> workspace_files() {
        std::vector<std::string> files;
        for (auto& entry : tree(workspace)) {
            if (entry.back() != '/') {
                files.push_back(entry);
            }
        }
        return files;
    }
};

TEST_F(LegacyMigrationTest, EveryEarlierLayoutLandsInTheWorkspace) {
    write_file(program / "data" / "dukascopy_ticks" / "EURUSD.vaza", "ticks");
    write_file(program / "data" / "dukascopy_candles" / "EURUSD.csv", "candles");
    write_file(program / "data" / "screenshots" / "shot.png", "png");
    write_file(program / "data" / "history.json", "h");
    write_file(program / "data" / "symbols.json", "s");
    write_file(program / "data" / "prop_firm_templates.json", "templates");
    write_file(program / "data" / "GBPUSD.csv", "other");
    write_file(program / "data" / "plugins" / "p.txt", "kept");
    write_file(program / "sessions" / "s1.json", "session");
    write_file(documents / "Orvanta Data" / "Data" / "Tick" / "Chunks" / "c.bin", "chunk");
    write_file(documents / "Orvanta Data" / "Data" / "Candle" / "USDJPY.csv", "c");
    write_file(documents / "Orvanta Data" / "Data" / "loose.csv", "l");
    write_file(documents / "Orvanta Data" / "Data" / "Odd" / "o.txt", "o");
    write_file(documents / "Orvanta Data" / "Journal" / "j.ovj", "j");
    write_file(documents / "Orvanta Data" / "readme.txt", "r");
    write_file(documents / "Orvanta Data" / "Unknown" / "u.txt", "u");
    write_file(documents / "Orvanta" / "settings.json", "{}");
    write_file(root / "backups" / "old.zip", "z");

    auto mover = manager();
    const auto moves = mover.migrate_legacy_data();

    EXPECT_EQ(workspace_files(), (std::vector<std::string>{
                                     "Backups/Odd/o.txt",
                                     "Backups/old.zip",
                                     "Backups/readme.txt",
                                     "Config/previous_documents_settings.json",
                                     "Config/symbols.json",
                                     "Data/Candle/EURUSD.csv",
                                     "Data/Candle/GBPUSD.csv",
                                     "Data/Candle/USDJPY.csv",
                                     "Data/Candle/loose.csv",
                                     "Data/Tick/Chunks/c.bin",
                                     "Data/Tick/EURUSD.vaza",
                                     "Journal/history.json",
                                     "Journal/j.ovj",
                                     "Screenshots/shot.png",
                                     "Sessions/s1.json",
                                 }));
    // What belongs to the application, and folders nobody claims, stay put.
    EXPECT_EQ(tree(program), (std::vector<std::string>{"data/", "data/plugins/", "data/plugins/p.txt",
                                                       "data/prop_firm_templates.json"}));
    EXPECT_EQ(tree(documents), (std::vector<std::string>{"Orvanta Data/", "Orvanta Data/Unknown/",
                                                         "Orvanta Data/Unknown/u.txt"}));
    EXPECT_FALSE(fs::exists(root / "backups"));

    ASSERT_EQ(moves.size(), 15U);
    EXPECT_EQ(moves.front(), (MigrationMove{program / "data" / "dukascopy_ticks" / "EURUSD.vaza",
                                            workspace / "Data" / "Tick" / "EURUSD.vaza"}));
    EXPECT_EQ(moves[9], (MigrationMove{documents / "Orvanta Data" / "Data" / "Tick" / "Chunks",
                                       workspace / "Data" / "Tick" / "Chunks"}));
    EXPECT_EQ(moves.back(), (MigrationMove{root / "backups" / "old.zip", workspace / "Backups" / "old.zip"}));

    EXPECT_TRUE(mover.migrate_legacy_data().empty()) << "a second start finds nothing to move";
}

TEST_F(LegacyMigrationTest, NothingInTheWorkspaceIsOverwrittenOrMerged) {
    write_file(workspace / "Data" / "Candle" / "EURUSD.csv", "existing");
    write_file(workspace / "Data" / "Candle" / "EURUSD_1.csv", "existing 1");
    write_file(workspace / "Data" / "Tick" / "Chunks" / "a.bin", "existing chunk");
    write_file(workspace / "Config" / "previous_documents_settings.json", "earlier");
    write_file(program / "data" / "EURUSD.csv", "migrated");
    write_file(documents / "Orvanta Data" / "Data" / "Tick" / "Chunks" / "a.bin", "migrated chunk");
    write_file(documents / "Orvanta" / "settings.json", "{\"migrated\": true}");

    const auto moves = manager().migrate_legacy_data();

    ASSERT_EQ(moves.size(), 3U);
    EXPECT_EQ(moves[0].destination, workspace / "Data" / "Candle" / "EURUSD_2.csv");
    EXPECT_EQ(moves[1].destination, workspace / "Data" / "Tick" / "Chunks_1");
    EXPECT_EQ(moves[2].destination, workspace / "Config" / "previous_documents_settings_1.json");
    EXPECT_EQ(read_file(workspace / "Data" / "Candle" / "EURUSD.csv"), "existing");
    EXPECT_EQ(read_file(workspace / "Data" / "Candle" / "EURUSD_2.csv"), "migrated");
    EXPECT_EQ(read_file(workspace / "Data" / "Tick" / "Chunks" / "a.bin"), "existing chunk");
    EXPECT_EQ(read_file(workspace / "Data" / "Tick" / "Chunks_1" / "a.bin"), "migrated chunk");
    EXPECT_EQ(read_file(workspace / "Config" / "previous_documents_settings.json"), "earlier");
}

TEST_F(LegacyMigrationTest, WithoutAUserProfileTheDocumentsAreLeftAlone) {
    write_file(documents / "Orvanta Data" / "Journal" / "j.ovj", "j");
    write_file(documents / "Orvanta" / "settings.json", "{}");
    for (const auto& unset : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        userprofile = unset;
        EXPECT_TRUE(manager().migrate_legacy_data().empty());
        EXPECT_EQ(tree(documents).size(), 5U);
    }
}

TEST_F(LegacyMigrationTest, InitializeMigratesBeforeRecordingTheWorkspace) {
    // An earlier settings file in the workspace's own Config folder survives
    // the move and the save; the save only adds the location.
    write_file(documents / "Orvanta Data" / "Config" / "settings.json", "{\"theme\": \"dark\"}");
    EXPECT_EQ(manager().initialize(), workspace);
    EXPECT_EQ(read_file(workspace / "Config" / "settings.json"),
              "{\n    \"theme\": \"dark\",\n    \"user_data_directory\": \"" + workspace.string() + "\"\n}");
}

}  // namespace
}  // namespace tav::storage
