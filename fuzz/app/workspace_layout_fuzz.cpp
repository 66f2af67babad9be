// The workspace window layout ("workspace_state" of a saved simulation, and
// the layout file): applying it to a main window never raises; each part it
// cannot use is skipped.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMainWindow>
#include <QToolBar>

#include "app/WorkspaceLayoutManager.hpp"
#include "core/Json.hpp"
#include "fuzz/support/FuzzInput.hpp"

namespace {

using namespace tav;

//! A window like the workspace's: a chart in the middle, docks and a toolbar around it.
std::unique_ptr<QMainWindow> workspace_window() {
    auto window = std::make_unique<QMainWindow>();
    window->setCentralWidget(new QLabel("chart"));
    for (const char* name : {"terminal", "journal", "drawings"}) {
        auto* dock = new QDockWidget(name, window.get());
        dock->setObjectName(name);
        dock->setWidget(new QLabel(name));
        window->addDockWidget(Qt::BottomDockWidgetArea, dock);
    }
    auto* toolbar = window->addToolBar("Replay");
    toolbar->setObjectName("replay_toolbar");
    window->resize(1280, 720);
    return window;
}

void write_seeds(const std::filesystem::path& folder) {
    auto window = workspace_window();
    const app::WorkspaceLayoutManager layouts(folder / "shown.json");
    window->show();
    QApplication::processEvents();
    layouts.save(*window, core::Json{{"chart", {{"timeframe", "H1"}}}});
    window->findChild<QDockWidget*>("journal")->hide();
    window->findChild<QDockWidget*>("terminal")->setFloating(true);
    app::WorkspaceLayoutManager(folder / "floating.json").save(*window);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: Qt's own teardown at exit is not part of what is tested.
    static QApplication* application = new QApplication(*argc, *argv);
    (void)application;
    tav::fuzz::write_seeds_when_asked(write_seeds);
    // The first window loads the style's icons and image plugins; a loaded
    // machine takes over a second for that, which is no input's doing.
    (void)workspace_window();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = tav::fuzz::input_file(data, size, "workspace.json");
    auto window = workspace_window();
    (void)app::WorkspaceLayoutManager(path).restore(*window);
    return 0;
}
