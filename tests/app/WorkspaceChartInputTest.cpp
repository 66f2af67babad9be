// The chart callbacks of the workspace window: before a simulation the
// drawing tools get the events, afterwards the simulation's trading workspace
// decides, hands a right click on empty chart to the drawing menus and keeps
// its auto-follow flag from the chart's follow state.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <memory>

#include "app/ShellReplayRuntime.hpp"
#include "app/ShellTradingWorkspace.hpp"
#include "app/WorkspaceChartInput.hpp"
#include "controllers/DrawingCreationController.hpp"
#include "controllers/DrawingDragController.hpp"
#include "core/CandleSeries.hpp"
#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingObjectManager.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/SelectionManager.hpp"
#include "drawing/builtin_drawing_catalogue.hpp"

namespace tav::app {
namespace {

using namespace std::chrono;

const core::UtcTime WORKSPACE_CHART_INPUT_FIRST_MINUTE{sys_days{year{2024} / 3 / 4}};

class WorkspaceChartInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        drawing::register_builtin_drawing_tools(registry);
        objects.configure(nullptr, &scene);
        creation.configure(nullptr, &scene);
        WorkspaceChartDrawings::Services services;
        services.creation = &creation;
        services.drag = &drag;
        services.objects = &objects;
        services.dispatcher = &dispatcher;
        services.registry = &registry;
        services.scene = &scene;
        WorkspaceChartDrawings::WindowActions actions;
        actions.has_window = [] { return true; };
        actions.run_menu = [this](const std::vector<trading_ui::MenuEntry>& menu) -> std::optional<std::string> {
            menus.push_back(menu);
            return std::nullopt;
        };
        drawings = std::make_shared<WorkspaceChartDrawings>(services, std::move(actions));
        callbacks = workspace_chart_callbacks(runtime, drawings);

        auto series = std::make_shared<core::CandleSeries>();
        for (int i = 0; i < 30; ++i) series->append(WORKSPACE_CHART_INPUT_FIRST_MINUTE + minutes{i}, 1.1, 1.1001, 1.0999, 1.1);
        runtime.load_source(series, "EURUSD", "Forex", "", "Training Mode");
        runtime.position_candle_replay("M1", WORKSPACE_CHART_INPUT_FIRST_MINUTE + minutes{10});
    }

    void start_trading() {
        config.symbol = "EURUSD";
        config.timeframe = "M1";
        config.account_currency = "usd";
        const std::filesystem::path root(folder.path().toStdString());
        runtime.start_trading_workspace(config, root, root / "Journal");
        ASSERT_NE(runtime.trading(), nullptr);
    }

    QTemporaryDir folder;
    drawing::DrawingToolRegistry registry;
    drawing::DrawingScene scene;
    drawing::SelectionManager selection;
    drawing::DrawingCommandDispatcher dispatcher;
    drawing::DrawingObjectManager objects{&selection, &dispatcher};
    controllers::DrawingCreationController creation{
        controllers::DrawingCreationController::Services{&registry, nullptr, &objects, &dispatcher, nullptr}};
    controllers::DrawingDragController drag{
        controllers::DrawingDragController::Services{&creation, &objects, &dispatcher}};
    std::shared_ptr<WorkspaceChartDrawings> drawings;
    std::vector<std::vector<trading_ui::MenuEntry>> menus;
    ShellReplayRuntime runtime;
    setup::SimulationConfig config;
    ovt_engine::ChartCallbacks callbacks;
};

TEST_F(WorkspaceChartInputTest, EveryCallbackIsSet) {
    EXPECT_TRUE(callbacks.press_callback && callbacks.move_callback && callbacks.release_callback);
    EXPECT_TRUE(callbacks.click_callback && callbacks.right_click_callback && callbacks.double_click_callback);
    EXPECT_TRUE(callbacks.price_scale_drag_callback && callbacks.follow_state_callback);
}

TEST_F(WorkspaceChartInputTest, BeforeASimulationTheDrawingsGetTheEvents) {
    EXPECT_FALSE(callbacks.press_callback(10.0, 1.1, "left"));
    EXPECT_FALSE(callbacks.move_callback(11.0, 1.1));
    EXPECT_FALSE(callbacks.release_callback());
    EXPECT_FALSE(callbacks.right_click_callback(10.0, 1.1));
    EXPECT_FALSE(callbacks.double_click_callback(10.0, 1.1, "left"));
    // An armed tool takes the unconsumed click as a creation click.
    creation.set_horizontal();
    EXPECT_TRUE(callbacks.click_callback(10.0, 1.1));
    EXPECT_EQ(scene.size(), 1U);
}

TEST_F(WorkspaceChartInputTest, TheTradingWorkspaceDecidesOnceASimulationRuns) {
    start_trading();
    trading_ui::TradingWorkspace& workspace = runtime.trading()->workspace();

    // A right click on empty chart: the drawing tools' chart menu (dismissed).
    EXPECT_TRUE(callbacks.right_click_callback(10.0, 1.3));
    ASSERT_EQ(menus.size(), 1U);
    EXPECT_EQ(menus[0].front().text, "Pending Orders");

    // The follow state and a price-scale drag keep the auto-follow flag.
    callbacks.follow_state_callback(false);
    EXPECT_FALSE(workspace.auto_follow_current_candle());
    callbacks.follow_state_callback(true);
    EXPECT_TRUE(workspace.auto_follow_current_candle());

    // A drawing tool in creation: a right press cancels it and is consumed.
    creation.set_trendline();
    EXPECT_TRUE(callbacks.press_callback(10.0, 1.3, "right"));
    EXPECT_FALSE(creation.armed());
}

TEST_F(WorkspaceChartInputTest, ARightPressPansInTheDragControllerUntilItsReleaseOrItsClick) {
    start_trading();
    // Dragged: the chart pans itself and reports the release.
    EXPECT_FALSE(callbacks.press_callback(10.0, 1.3, "right")) << "left to the chart's pan or menu";
    EXPECT_TRUE(drag.panning);
    (void)callbacks.release_callback();
    EXPECT_FALSE(drag.panning);

    // Clicked: the chart reports the click and no release, so the click ends
    // the controller's pan (else the next pointer moves would pan the view).
    EXPECT_FALSE(callbacks.press_callback(10.0, 1.3, "right"));
    ASSERT_TRUE(drag.panning);
    EXPECT_TRUE(callbacks.right_click_callback(10.0, 1.3));
    EXPECT_EQ(menus.size(), 1U);
    EXPECT_FALSE(drag.panning);
}

}  // namespace
}  // namespace tav::app
