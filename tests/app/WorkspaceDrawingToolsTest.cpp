// The replay workspace window offscreen with the real drawing tools behind
// its drawing port: the toolbar's default favourites and saved order, tool
// activation by shortcut, toolbar and library menu (each marks the tool
// active), pinning from the Drawings menu, collapsing, deleting the selected
// drawing and opening the drawing manager. Every store lives in a temporary
// folder and every collaborator is the test's own.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/ReplayWorkspaceWindow.hpp"
#include "app/WorkspaceDrawingTools.hpp"
#include "controllers/DrawingCreationController.hpp"
#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingObjectManager.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/DrawingSceneCommand.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/DrawingWorkspacePreferences.hpp"
#include "drawing/FavoriteDrawingManager.hpp"
#include "drawing/SelectionManager.hpp"
#include "drawing/builtin_drawing_catalogue.hpp"
#include "drawing/ui/DrawingManagerPanel.hpp"
#include "drawing/ui/DrawingPropertiesBar.hpp"
#include "drawing/ui/DrawingToolUI.hpp"
#include "drawing/ui/DrawingWorkspaceToolbar.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"

namespace tav::app {
namespace {

using drawing::DrawingWorkspaceToolbar;

QStringList texts_of(const DrawingWorkspaceToolbar& toolbar) {
    QStringList texts;
    for (QToolButton* button : toolbar.buttons()) {
        texts << button->text();
    }
    return texts;
}

QMenu* submenu(QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->menu() != nullptr && action->text() == title) {
            return action->menu();
        }
    }
    return nullptr;
}

QAction* action_named(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

class WorkspaceDrawingToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        drawing::register_builtin_drawing_tools(registry);
        favorites = std::make_unique<drawing::FavoriteDrawingManager>(registry, path("drawing_favorites.json"));
        preferences = std::make_unique<drawing::DrawingWorkspacePreferenceStore>(path("drawing_workspace.json"));
        objects.configure(nullptr, &scene);
        controller = std::make_unique<controllers::DrawingCreationController>(
            controllers::DrawingCreationController::Services{&registry, nullptr, &objects, &dispatcher, nullptr});
    }
    void TearDown() override {
        if (window) {
            window->close();
        }
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::filesystem::path path(const char* name) const { return std::filesystem::path(folder.path().toStdString()) / name; }

    ReplayWorkspaceWindow& open() {
        tools = std::make_shared<WorkspaceDrawingTools>(WorkspaceDrawingTools::Services{
            &registry, favorites.get(), preferences.get(), controller.get(), &objects, &scene});
        context.drawing = tools;
        setup::SimulationConfig config;
        config.symbol = "EURUSD";
        config.timeframe = "H1";
        config.mode = "Training Mode";
        config.replay_timezone = "UTC";
        window = new ReplayWorkspaceWindow(context, config);
        context.workspace_window = window;
        window->show();
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
        return *window;
    }

    DrawingWorkspaceToolbar& toolbar() const { return *tools->toolbar(); }

    QMenu& drawings_menu() const {
        for (QAction* action : window->menuBar()->actions()) {
            if (action->text() == "Drawings") {
                emit action->menu()->aboutToShow();
                return *action->menu();
            }
        }
        throw std::logic_error("no Drawings menu");
    }

    void press_shortcut(const char* keys) {
        auto* shortcut = window->findChild<QShortcut*>(QString("DrawingShortcut ") + keys);
        ASSERT_NE(shortcut, nullptr) << keys;
        ASSERT_EQ(shortcut->context(), Qt::ApplicationShortcut);
        emit shortcut->activated();
    }

    QTemporaryDir folder;
    drawing::DrawingToolRegistry registry;
    std::unique_ptr<drawing::FavoriteDrawingManager> favorites;
    std::unique_ptr<drawing::DrawingWorkspacePreferenceStore> preferences;
    drawing::DrawingScene scene;
    drawing::SelectionManager selection;
    drawing::DrawingCommandDispatcher dispatcher;
    drawing::DrawingObjectManager objects{&selection, &dispatcher};
    std::unique_ptr<controllers::DrawingCreationController> controller;
    std::shared_ptr<WorkspaceDrawingTools> tools;
    ShellContext context;
    QPointer<ReplayWorkspaceWindow> window;
};

TEST_F(WorkspaceDrawingToolsTest, ToolbarShowsTheDefaultFavouritesAndItsAccessibleTexts) {
    open();
    ASSERT_NE(tools->toolbar(), nullptr);
    EXPECT_EQ(texts_of(toolbar()), (QStringList{"X", "<", "*", "H", "/", "V", "L", "S", "[]", "/", "[]", "F", "R",
                                                "O", "Del"}));
    EXPECT_EQ(toolbar().accessibleName(), "Replay workspace drawing and analysis toolbar");
    EXPECT_EQ(toolbar().toolTip(), "Analysis tools. Alt+D collapses the toolbar; Alt+O opens Objects.");
    EXPECT_EQ(toolbar().parentWidget(), window->centralWidget());
    EXPECT_TRUE(toolbar().cursor_button()->property("active").toBool());
}

TEST_F(WorkspaceDrawingToolsTest, StoredFavouriteOrderIsReappliedBeforeTheToolbarIsBuilt) {
    preferences->set_favorite_order({"long_rr", "gone_tool", "trendline"});
    open();
    EXPECT_EQ(favorites->favorite_ids(),
              (std::vector<std::string>{"long_rr", "horizontal_line", "trendline", "vertical_line", "short_rr",
                                        "rectangle"}));
    EXPECT_EQ(texts_of(toolbar()).mid(3, 6), (QStringList{"L", "H", "/", "V", "S", "[]"}));
}

TEST_F(WorkspaceDrawingToolsTest, AltTArmsTheTrendLineAndMarksItActive) {
    ReplayWorkspaceWindow& w = open();
    QTest::keyClick(&w, Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(controller->mode_is(controllers::MODE_TRENDLINE));
    EXPECT_TRUE(tools->drawing_mode_active());
    EXPECT_EQ(toolbar().active_tool_id(), std::optional<std::string>("trendline"));
    EXPECT_TRUE(toolbar().favorite_buttons().at("trendline")->property("active").toBool());
    EXPECT_TRUE(toolbar().category_buttons().at("Lines")->property("active").toBool());
    EXPECT_FALSE(toolbar().cursor_button()->property("active").toBool());

    // The cursor button disarms the controller and shows the cursor active again.
    toolbar().cursor_button()->click();
    EXPECT_FALSE(controller->armed());
    EXPECT_EQ(toolbar().active_tool_id(), std::nullopt);
}

TEST_F(WorkspaceDrawingToolsTest, EveryActivationPathMarksTheToolAndRefusalsKeepTheLook) {
    ReplayWorkspaceWindow& w = open();
    press_shortcut("Alt+L");
    EXPECT_EQ(toolbar().active_tool_id(), std::optional<std::string>("long_rr"));

    QMenu& menu = drawings_menu();
    QMenu* fibonacci = submenu(menu, "Fibonacci");
    ASSERT_NE(fibonacci, nullptr);
    QAction* retracement = action_named(*fibonacci, "F  Fibonacci Retracement");
    ASSERT_NE(retracement, nullptr);
    retracement->trigger();
    EXPECT_TRUE(controller->mode_is(controllers::MODE_FIBONACCI_RETRACEMENT));
    EXPECT_EQ(toolbar().active_tool_id(), std::optional<std::string>("fib_retracement"));
    EXPECT_TRUE(toolbar().category_buttons().at("Fibonacci")->property("active").toBool());

    toolbar().favorite_buttons().at("rectangle")->click();
    EXPECT_TRUE(controller->mode_is(controllers::MODE_RECTANGLE));
    EXPECT_EQ(toolbar().active_tool_id(), std::optional<std::string>("rectangle"));

    EXPECT_FALSE(w.activate_drawing_workspace_tool("no_such_tool"));
    EXPECT_TRUE(controller->mode_is(controllers::MODE_RECTANGLE));
    EXPECT_EQ(toolbar().active_tool_id(), std::optional<std::string>("rectangle"));
}

TEST_F(WorkspaceDrawingToolsTest, PinningFromTheDrawingsMenuRebuildsTheToolbar) {
    open();
    QMenu& menu = drawings_menu();
    QMenu* manage = submenu(menu, "Manage Favorites");
    ASSERT_NE(manage, nullptr);
    QAction* path_entry = action_named(*manage, "Path");
    ASSERT_NE(path_entry, nullptr);
    EXPECT_FALSE(path_entry->isChecked());
    path_entry->trigger();  // checks it

    EXPECT_TRUE(favorites->is_favorite("path"));
    ASSERT_EQ(toolbar().favorite_buttons().count("path"), 1U);
    EXPECT_EQ(texts_of(toolbar()).mid(3, 7), (QStringList{"H", "/", "V", "L", "S", "[]", "P"}));
    EXPECT_TRUE(std::filesystem::exists(path("drawing_favorites.json")));

    // Unpinning the trend line removes its button at once.
    QAction* trendline_entry = action_named(*submenu(drawings_menu(), "Manage Favorites"), "Trendline");
    ASSERT_NE(trendline_entry, nullptr);
    EXPECT_TRUE(trendline_entry->isChecked());
    trendline_entry->trigger();
    EXPECT_EQ(toolbar().favorite_buttons().count("trendline"), 0U);
}

TEST_F(WorkspaceDrawingToolsTest, AltDCollapsesAndTheWorkspaceMenuFollows) {
    ReplayWorkspaceWindow& w = open();
    const auto workspace_entries = [&w] {
        emit w.workspace_menu()->aboutToShow();
        QStringList entries;
        for (QAction* action : w.workspace_menu()->actions()) {
            entries << action->text();
        }
        return entries;
    };
    EXPECT_TRUE(workspace_entries().contains("Collapse Drawing Toolbar"));
    press_shortcut("Alt+D");
    EXPECT_TRUE(preferences->preferences().collapsed);
    EXPECT_TRUE(tools->toolbar_collapsed());
    EXPECT_EQ(texts_of(toolbar()), (QStringList{"X", ">"}));
    EXPECT_EQ(toolbar().width(), 36);
    EXPECT_TRUE(workspace_entries().contains("Expand Drawing Toolbar"));

    action_named(*w.workspace_menu(), "Expand Drawing Toolbar")->trigger();
    EXPECT_FALSE(preferences->preferences().collapsed);
    EXPECT_EQ(texts_of(toolbar()).size(), 15);
    EXPECT_TRUE(workspace_entries().contains("Collapse Drawing Toolbar"));
}

TEST_F(WorkspaceDrawingToolsTest, DeleteAndManagerButtonsActOnTheWindowsScene) {
    ReplayWorkspaceWindow& w = open();
    auto locked = registry.create("horizontal_line", core::Json{{"price", 1.2}});
    auto free = registry.create("vertical_line", core::Json{{"time", 3.0}});
    locked->locked = true;
    scene.add(locked);
    scene.add(free);

    QToolButton* manager_button = toolbar().buttons().at(toolbar().buttons().size() - 2);
    ASSERT_EQ(manager_button->text(), "O");
    manager_button->click();
    EXPECT_TRUE(w.drawing_manager_dock()->isVisible());
    ASSERT_NE(tools->manager_panel(), nullptr);
    EXPECT_EQ(tools->manager_panel()->table()->rowCount(), 2);

    QToolButton* delete_button = toolbar().buttons().back();
    ASSERT_EQ(delete_button->text(), "Del");
    ASSERT_TRUE(objects.select_item(free));
    delete_button->click();
    EXPECT_FALSE(scene.contains(*free));
    EXPECT_EQ(tools->manager_panel()->table()->rowCount(), 1);

    ASSERT_TRUE(objects.select_item(locked));
    delete_button->click();
    EXPECT_TRUE(scene.contains(*locked));

    w.drawing_manager_dock()->hide();
    press_shortcut("Alt+O");
    EXPECT_TRUE(w.drawing_manager_dock()->isVisible());
}

TEST_F(WorkspaceDrawingToolsTest, TheChartShowsTheSceneAndGetsThePropertiesBarAndTheToolServices) {
    open();
    ASSERT_NE(tools->properties_bar(), nullptr);
    EXPECT_EQ(tools->properties_bar()->parentWidget(), window->chart());
    EXPECT_EQ(tools->tool_uis().size(), 8U);
    ovt_engine::OVTChartWidget& chart = *window->chart();
    ASSERT_TRUE(chart.has_drawing_scene());
    auto line = registry.create("trendline", core::Json{{"x1", 1.0}, {"y1", 1.1}, {"x2", 4.0}, {"y2", 1.3}});
    scene.add(line);
    // The committed drawing reaches the chart's frame.
    const ovt_engine::DrawingItemsSnapshotPtr painted = chart.drawing_snapshot();
    ASSERT_NE(painted, nullptr);
    ASSERT_EQ(painted->objects.size(), 1U);
    EXPECT_EQ(painted->objects[0]->object_id(), line->object_id());
    ASSERT_TRUE(painted->objects[0]->line_points());
    EXPECT_DOUBLE_EQ(painted->objects[0]->line_points()->x2, 4.0);
    ASSERT_TRUE(objects.select_item(line));
    objects.notify_selection_changed();
    ASSERT_NE(tools->active_drawing_ui(), nullptr);
    EXPECT_EQ(tools->active_drawing_ui()->family(), drawing::DrawingFamily::TRENDLINE);
    EXPECT_EQ(tools->properties_bar()->item(), line);

    tools->drawing_bar_action("duplicate");
    EXPECT_EQ(scene.size(), 2U);
    tools->drawing_bar_action("deselect");
    EXPECT_EQ(objects.selected_item(), nullptr);
    tools->drawing_bar_action("delete");  // nothing selected: nothing happens
    EXPECT_EQ(scene.size(), 2U);
}

// One selected drawing, of any family, shows one editor over the chart, the
// properties bar; undoing the drawing's creation takes the editor away.
TEST_F(WorkspaceDrawingToolsTest, ASelectedDrawingShowsOneEditorThatGoesWithItsUndoneCreation) {
    open();
    ovt_engine::OVTChartWidget& chart = *window->chart();
    const auto shown_editors = [&chart] {
        QStringList shown;
        for (const QFrame* frame : chart.findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (frame->isVisible()) {
                shown << (frame->objectName().isEmpty() ? QString(frame->metaObject()->className())
                                                        : frame->objectName());
            }
        }
        return shown;
    };
    const core::Json two_points{{"x1", 1.0}, {"y1", 1.1}, {"x2", 4.0}, {"y2", 1.3}};
    const core::Json box{{"x", 1.0}, {"y", 1.1}, {"width", 3.0}, {"height", 0.2}};
    const core::Json rr{{"left_x", 1.0}, {"right_x", 4.0}, {"entry_price", 1.2}, {"stop_price", 1.1},
                        {"target_price", 1.4}};
    const core::Json level{{"price", 1.2}};
    const std::vector<std::pair<const char*, core::Json>> drawings{
        {"trendline", two_points}, {"long_rr", rr}, {"horizontal_line", level}, {"rectangle", box}};
    for (const auto& [tool, geometry] : drawings) {
        const drawing::DrawingObjectPtr item = registry.create(tool, geometry);
        ASSERT_NE(item, nullptr) << tool;
        dispatcher.execute(std::make_shared<drawing::DrawingSceneCommand>(item, scene, false, true, "Create Drawing",
                                                                          nullptr),
                           false);
        ASSERT_TRUE(objects.select_item(item)) << tool;
        QApplication::processEvents();
        EXPECT_EQ(shown_editors(), QStringList{"drawingPropertiesBar"}) << tool;

        ASSERT_TRUE(dispatcher.undo()) << tool;
        QApplication::processEvents();
        EXPECT_FALSE(scene.contains(*item)) << tool;
        EXPECT_EQ(shown_editors(), QStringList()) << tool;
    }
}

}  // namespace
}  // namespace tav::app
