// What the composition root hands the workspace window: the drawing tools
// with their preference stores in the workspace's own Config folder.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "app/ShellState.hpp"
#include "app/WorkspaceDrawingTools.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/UserDataManager.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;

class ShellComposition : public ::testing::Test {
protected:
    ShellOptions options() {
        ShellOptions result;
        result.layout = storage::ApplicationLayout::from_project_root(root());
        result.sources = std::make_shared<storage::DatasetSourceCoordinator>();
        result.warning_presenter = [this](const QString& title, const QString&) {
            warnings.push_back(title.toStdString());
        };
        result.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
        return result;
    }
    [[nodiscard]] fs::path root() const { return fs::path(dir.path().toStdString()); }

    QTemporaryDir dir;
    std::vector<std::string> warnings;
};

TEST_F(ShellComposition, DrawingToolsKeepTheirPreferencesInTheWorkspaceConfigFolder) {
    ShellState shell(options());
    shell.initialize_user_data_at_startup();
    auto* tools = dynamic_cast<WorkspaceDrawingTools*>(shell.shell_context.drawing.get());
    ASSERT_NE(tools, nullptr) << "the real drawing tools, not the stand-in";
    const fs::path config = shell.user_data_manager->get_config_directory();
    ASSERT_TRUE(config.string().starts_with(root().string())) << config;

    EXPECT_FALSE(tools->toolbar_collapsed());
    tools->toggle_toolbar_collapsed();
    EXPECT_TRUE(tools->toolbar_collapsed());
    EXPECT_TRUE(fs::is_regular_file(config / "drawing_workspace.json"));

    // A second shell on the same workspace reads what the first one wrote.
    ShellState again(options());
    again.initialize_user_data_at_startup();
    EXPECT_TRUE(again.shell_context.drawing->toolbar_collapsed());
    EXPECT_TRUE(warnings.empty());
}

}  // namespace
}  // namespace tav::app
