#include <gtest/gtest.h>

#include "core/Log.hpp"
#include "storage/StorageSettings.hpp"
#include "storage/TempFolder.hpp"

namespace tav::storage {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::read_file;

class StorageSettingsTest : public ::testing::Test {
protected:
    TempFolder temp;
    fs::path root = temp.path() / "app";
    fs::path workspace = root / "workspace";
    StorageSettings settings{UserDataManager(ApplicationLayout::from_project_root(root), std::nullopt,
                                             [](const std::string&) { return std::optional<std::string>{}; })};
};

TEST_F(StorageSettingsTest, EveryFolderChoiceReportsOnTheFixedWorkspace) {
    fs::create_directories(root);
    for (const auto* folder : {"Data", "data", "/elsewhere/DATA", "~", "~/market", ""}) {
        const auto result = settings.validate_storage_path(folder);
        EXPECT_EQ(result.configured_path, workspace) << folder;
        EXPECT_TRUE(result.valid) << folder;
    }
    EXPECT_TRUE(fs::is_directory(workspace / "Data" / "Internal" / "ForexConversion"))
        << "a valid check with creation makes the whole tree";
    EXPECT_FALSE(fs::exists(temp.path() / "Data"));
}

TEST_F(StorageSettingsTest, TheStoragePathIsTheDataFolder) {
    EXPECT_EQ(settings.load_storage_path(), workspace / "Data");
    EXPECT_EQ(settings.save_storage_path("/elsewhere/data"), workspace / "Data");
    EXPECT_EQ(read_file(settings.settings_file()),
              "{\n    \"user_data_directory\": \"" + workspace.string() + "\"\n}");
    const auto [data, result] = settings.ensure_valid_storage();
    EXPECT_EQ(data, workspace / "Data");
    EXPECT_TRUE(result.valid);
}

TEST_F(StorageSettingsTest, ValidationIsLoggedLabelByLabel) {
    core::LogCapture capture;
    (void)settings.validate_storage_path("data", false);  // no project root yet
    const std::vector<std::string> expected{
        "DEBUG:ovt.storage_settings:Storage Resolved user data path: " + workspace.string(),
        "DEBUG:ovt.storage_settings:Storage Drive exists: True",
        "DEBUG:ovt.storage_settings:Storage Parent exists: False",
        "DEBUG:ovt.storage_settings:Storage Folder exists: False",
        "DEBUG:ovt.storage_settings:Storage Folder writable: False",
        "DEBUG:ovt.storage_settings:Storage Validation result: False",
        "DEBUG:ovt.storage_settings:Storage Validation message: Project root cannot be accessed.",
    };
    EXPECT_EQ(capture.lines(), expected);

    capture.clear();
    fs::create_directories(root);
    (void)settings.validate_storage_path("data");
    EXPECT_EQ(capture.lines().size(), 6U) << "no message line for a valid result";
    EXPECT_EQ(capture.count_containing("Storage Validation result: True"), 1U);
}

}  // namespace
}  // namespace tav::storage
