// The setup window's "Manage News..." button opens the News Manager through
// the shell's services, over the workspace's news folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "app/ShellState.hpp"
#include "news/ui/NewsManagerDialog.hpp"
#include "setup/ui/SimulationSetupWindow.hpp"
#include "storage/DatasetSourceCoordinator.hpp"

namespace tav::app {
namespace {

namespace fs = std::filesystem;

TEST(NewsManagerShell, ManageNewsOpensTheNewsManagerOverTheWorkspace) {
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    ShellOptions options;
    options.layout = storage::ApplicationLayout::from_project_root(root);
    options.sources = std::make_shared<storage::DatasetSourceCoordinator>();
    options.environment = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    options.warning_presenter = [](const QString&, const QString&) {};
    options.message_presenter = [](QWidget*, const QString&, const QString&, const QString&) {};
    ShellState shell(std::move(options));
    shell.initialize_user_data_at_startup();
    shell.open_simulation_setup();
    setup_ui::SimulationSetupWindow* setup = shell.manager_window();
    ASSERT_NE(setup, nullptr);

    QStringList seen;
    QWidget* parent = nullptr;
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<news::NewsManagerDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        timer->stop();
        seen = dialog->database_values();
        parent = dialog->parentWidget();
        dialog->accept();
    });
    timer->start();
    setup->btn_news_manager->click();
    delete timer;

    ASSERT_EQ(seen.size(), 9);
    EXPECT_EQ(seen[0], "Not Installed");
    const storage::UserDataManager workspace(storage::ApplicationLayout::from_project_root(root));
    EXPECT_EQ(seen[8].toStdString(), (workspace.get_news_directory() / "news.doza").generic_string());
    EXPECT_EQ(parent, setup);
    setup->close();
}

}  // namespace
}  // namespace tav::app
