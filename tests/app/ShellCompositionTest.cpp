// What the composition root hands the workspace window: the drawing tools
// with their preference stores in the workspace's own Config folder.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>

#include "app/ShellState.hpp"
#include "app/WorkspaceDrawingTools.hpp"
#include "core/Errors.hpp"
#include "providers/data_source_manager/UnavailableRezirDownloader.hpp"
#include "providers/rezir_downloader/RezirDownloader.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/UserDataManager.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;

class ShellComposition : public ::testing::Test {
protected:
    ShellOptions options(std::optional<std::string> rezir_address = std::nullopt) {
        ShellOptions result;
        result.layout = storage::ApplicationLayout::from_project_root(root());
        result.sources = std::make_shared<storage::DatasetSourceCoordinator>();
        result.warning_presenter = [this](const QString& title, const QString&) {
            warnings.push_back(title.toStdString());
        };
        result.environment = [rezir_address](const std::string& name) -> std::optional<std::string> {
            return name == "OVT_REZIR_SERVER_URL" ? rezir_address : std::nullopt;
        };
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

TEST_F(ShellComposition, TheRezirSlotHoldsTheRealDownloaderOnlyWhenAnAddressIsConfigured) {
    namespace dk = providers::dukascopy;
    const fs::path data = root() / "data";
    {
        ShellState shell(options("https://rezir.invalid"));
        auto downloader = dk::installed_rezir_downloader_factory()(data);
        EXPECT_NE(dynamic_cast<providers::rezir::RezirDownloader*>(downloader.get()), nullptr);
        EXPECT_EQ(downloader->tick_folder(), data / "Tick");
    }
    for (const std::optional<std::string>& address : {std::optional<std::string>{}, std::optional<std::string>{"  "}}) {
        ShellState shell(options(address));
        auto downloader = dk::installed_rezir_downloader_factory()(data);
        ASSERT_NE(dynamic_cast<dk::UnavailableRezirDownloader*>(downloader.get()), nullptr);
        EXPECT_THROW((void)downloader->download("EURUSD", "M1", {}, {}, false), core::RuntimeError);
    }
}

}  // namespace
}  // namespace tav::app
