// The chart's drawing context menus over real drawings, a real scene, a real
// selection and the real undo history: each entry's change is recorded as the
// drawing tools' undoable commands with its label. The menus are answered by
// a script; the chart is a fixed view for the hit tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/WorkspaceChartDrawings.hpp"
#include "controllers/DrawingCreationController.hpp"
#include "controllers/DrawingDragController.hpp"
#include "drawing/DrawingChartPort.hpp"
#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingObjectManager.hpp"
#include "drawing/DrawingOrderCommand.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/HorizontalLine.hpp"
#include "drawing/PathTool.hpp"
#include "drawing/SelectionManager.hpp"
#include "drawing/builtin_drawing_catalogue.hpp"

namespace tav::app {
namespace {

using trading_ui::MenuEntry;

//! x 0..100 and prices 0..10 over 1000 x 500 px.
struct FixedViewChart final : drawing::DrawingChartPort {
    [[nodiscard]] std::optional<drawing::DrawingView> drawing_view() const override {
        return drawing::DrawingView{0.0, 100.0, 0.0, 10.0, 1000.0, 500.0};
    }
};

std::vector<std::string> texts(const std::vector<MenuEntry>& menu) {
    std::vector<std::string> out;
    for (const auto& entry : menu) out.push_back(entry.separator() ? "-" : entry.text);
    return out;
}

class ChartDrawingMenus : public ::testing::Test {
protected:
    void SetUp() override {
        drawing::register_builtin_drawing_tools(registry);
        objects.configure(chart, &scene);
        WorkspaceChartDrawings::Services services;
        services.creation = &creation;
        services.drag = &drag;
        services.objects = &objects;
        services.dispatcher = &dispatcher;
        services.registry = &registry;
        services.scene = &scene;
        WorkspaceChartDrawings::WindowActions actions;
        actions.has_window = [this] { return window; };
        actions.run_menu = [this](const std::vector<MenuEntry>& menu) -> std::optional<std::string> {
            menus.push_back(menu);
            if (answers.empty()) return std::nullopt;
            auto answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        };
        actions.ask_yes_no = [this](const std::string& title, const std::string& text) {
            questions.push_back(title + ": " + text);
            return yes;
        };
        actions.activate_tool = [this](const std::string& tool_id) {
            activated.push_back(tool_id);
            return true;
        };
        tools = std::make_unique<WorkspaceChartDrawings>(services, std::move(actions));
    }

    drawing::DrawingObjectPtr add_line(double price) {
        auto line = std::make_shared<drawing::HorizontalLine>(price);
        scene.add(line);
        return line;
    }

    [[nodiscard]] std::vector<std::string> undo_labels() const {
        std::vector<std::string> labels;
        for (const auto& command : dispatcher.undo_stack()) labels.push_back(command->command_label());
        return labels;
    }

    drawing::DrawingToolRegistry registry;
    drawing::DrawingScene scene;
    drawing::SelectionManager selection;
    drawing::DrawingCommandDispatcher dispatcher;
    drawing::DrawingObjectManager objects{&selection, &dispatcher};
    controllers::DrawingCreationController creation{
        controllers::DrawingCreationController::Services{&registry, nullptr, &objects, &dispatcher, nullptr}};
    controllers::DrawingDragController drag{
        controllers::DrawingDragController::Services{&creation, &objects, &dispatcher}};
    std::shared_ptr<FixedViewChart> chart = std::make_shared<FixedViewChart>();
    std::unique_ptr<WorkspaceChartDrawings> tools;
    bool window = true;
    bool yes = false;
    std::vector<std::vector<MenuEntry>> menus;
    std::vector<std::optional<std::string>> answers;
    std::vector<std::string> questions;
    std::vector<std::string> activated;
};

TEST_F(ChartDrawingMenus, HideAllDrawingsRecordsOneUndoStepPerDrawing) {
    for (int i = 0; i < 5; ++i) add_line(1.0 + i);
    answers = {std::string("Hide All Drawings")};
    EXPECT_TRUE(tools->show_canvas_drawing_context_menu(5.5));
    EXPECT_EQ(undo_labels(), std::vector<std::string>(5, HIDE_DRAWING_LABEL));
    EXPECT_TRUE(scene.visible().empty());

    // Each step undoes one drawing.
    ASSERT_TRUE(dispatcher.undo());
    EXPECT_EQ(scene.visible().size(), 1U);

    // Show All touches only what changed; Lock All every drawing.
    answers = {std::string("Show All Drawings"), std::string("Lock All Drawings")};
    tools->show_canvas_drawing_context_menu(5.5);
    EXPECT_EQ(scene.visible().size(), 5U);
    EXPECT_EQ(dispatcher.undo_stack().size(), 8U);
    tools->show_canvas_drawing_context_menu(5.5);
    EXPECT_EQ(scene.locked().size(), 5U);
    EXPECT_EQ(dispatcher.undo_stack().back()->command_label(), LOCK_DRAWING_LABEL);
}

TEST_F(ChartDrawingMenus, ChartMenuEntriesAndTheirActions) {
    add_line(2.0);
    add_line(3.0);
    // A right click on empty chart clears the selection and opens the chart menu.
    selection.bind_scene(&scene);
    std::vector<std::pair<trading::PendingOrderType, double>> drafts;
    const trading_ui::PendingDraftStarter start = [&](trading::PendingOrderType type, double price) {
        drafts.emplace_back(type, price);
    };
    answers = {std::string("Sell Stop")};
    EXPECT_TRUE(tools->show_drawing_context_menu(50.0, 8.0, start));
    ASSERT_EQ(menus.size(), 1U);
    EXPECT_EQ(texts(menus[0]),
              (std::vector<std::string>{"Pending Orders", "-", "Add Drawing", "Paste Drawing", "-",
                                        "Select All Visible Drawings", "Drawing Manager", "-", "Hide All Drawings",
                                        "Show All Drawings", "Lock All Drawings", "Unlock All Drawings", "-",
                                        "Clear All Drawings...", "-", "Chart Properties..."}));
    EXPECT_EQ(texts(menus[0][0].children),
              (std::vector<std::string>{"Buy Limit", "Buy Stop", "-", "Sell Limit", "Sell Stop"}));
    ASSERT_EQ(drafts.size(), 1U);
    EXPECT_EQ(drafts[0].first, trading::PendingOrderType::SELL_STOP);
    EXPECT_DOUBLE_EQ(drafts[0].second, 8.0);

    // "Add Drawing": category submenus in case-insensitive order; an entry activates its tool.
    const auto& add = menus[0][2].children;
    ASSERT_FALSE(add.empty());
    for (std::size_t i = 1; i < add.size(); ++i) {
        std::string a = add[i - 1].text;
        std::string b = add[i].text;
        for (auto* text : {&a, &b}) {
            for (auto& c : *text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        EXPECT_LE(a, b);
    }
    answers = {add[0].children[0].text};
    tools->show_canvas_drawing_context_menu(8.0);
    ASSERT_EQ(activated.size(), 1U);
    EXPECT_FALSE(activated[0].empty());

    // "Clear All Drawings..." asks; No keeps them, Yes removes each as one step.
    answers = {std::string("Clear All Drawings...")};
    tools->show_canvas_drawing_context_menu(8.0);
    EXPECT_EQ(questions, std::vector<std::string>{"Clear Drawings: Remove all drawings?"});
    EXPECT_EQ(scene.size(), 2U);
    yes = true;
    answers = {std::string("Clear All Drawings...")};
    tools->show_canvas_drawing_context_menu(8.0);
    EXPECT_TRUE(scene.empty());
    EXPECT_EQ(undo_labels(), std::vector<std::string>(2, drawing::DELETE_DRAWING_LABEL));
    ASSERT_TRUE(dispatcher.undo());
    EXPECT_EQ(scene.size(), 1U);

    // Without a window nothing opens.
    window = false;
    EXPECT_FALSE(tools->show_drawing_context_menu(50.0, 8.0, start));
}

TEST_F(ChartDrawingMenus, SingleDrawingMenu) {
    const auto low = add_line(2.0);
    const auto high = add_line(6.0);
    // A right click on a drawing selects it alone and offers its menu.
    answers = {std::string("Lock")};
    EXPECT_TRUE(tools->show_drawing_context_menu(50.0, 6.0, {}));
    EXPECT_EQ(selection.selected_ids(), std::vector<std::string>{high->object_id()});
    ASSERT_EQ(menus.size(), 1U);
    EXPECT_EQ(texts(menus[0]),
              (std::vector<std::string>{"Pending Orders", "-", "Properties...", "Rename", "-", "Copy", "Duplicate", "-",
                                        "Bring to Front", "Bring Forward", "Send Backward", "Send to Back", "-",
                                        "Lock", "Hide", "-", "Delete"}));
    EXPECT_TRUE(high->locked);

    // A locked drawing offers "Unlock", still recorded as "Lock Drawing".
    answers = {std::string("Unlock")};
    tools->show_selected_drawing_context_menu(high);
    EXPECT_EQ(menus.back()[11].text, "Unlock");
    EXPECT_FALSE(high->locked);
    EXPECT_EQ(undo_labels(), std::vector<std::string>(2, LOCK_DRAWING_LABEL));

    // "Bring to Front" on the top drawing still records a reorder step; "Send to Back" moves it.
    answers = {std::string("Bring to Front"), std::string("Send to Back")};
    tools->show_selected_drawing_context_menu(high);
    EXPECT_EQ(dispatcher.undo_stack().back()->command_label(), drawing::DRAWING_ORDER_COMMAND_LABEL);
    EXPECT_EQ(scene.index_of(high->object_id()), 1U);
    tools->show_selected_drawing_context_menu(high);
    EXPECT_EQ(scene.index_of(high->object_id()), 0U);
    EXPECT_EQ(scene.index_of(low->object_id()), 1U);

    // "Hide" hides; an empty spot afterwards leaves nothing selected.
    answers = {std::string("Hide")};
    tools->show_selected_drawing_context_menu(low);
    EXPECT_FALSE(low->visible);
    EXPECT_EQ(dispatcher.undo_stack().back()->command_label(), HIDE_DRAWING_LABEL);
    EXPECT_TRUE(tools->show_drawing_context_menu(50.0, 9.5, {}));
    EXPECT_TRUE(selection.selected_ids().empty());
}

TEST_F(ChartDrawingMenus, DeleteAnchorOnlyForPathsWithMoreThanTwoAnchors) {
    auto path = std::make_shared<drawing::PathTool>(
        std::vector<drawing::PathAnchor>{{10.0, 2.0}, {50.0, 5.0}, {90.0, 2.0}});
    scene.add(path);
    // Through the right click, which selects the path, so its anchors are hit.
    answers = {std::string("Delete Anchor")};
    EXPECT_TRUE(tools->show_drawing_context_menu(50.0, 5.0, {}));
    const auto offered = texts(menus.back());
    EXPECT_NE(std::find(offered.begin(), offered.end(), "Delete Anchor"), offered.end());
    EXPECT_EQ(path->anchors().size(), 2U);
    ASSERT_FALSE(dispatcher.undo_stack().empty());
    EXPECT_EQ(dispatcher.undo_stack().back()->command_label(), DELETE_PATH_ANCHOR_LABEL);

    // Two anchors left: not offered.
    tools->show_selected_drawing_context_menu(path, 10.0, 2.0);
    const auto later = texts(menus.back());
    EXPECT_EQ(std::find(later.begin(), later.end(), "Delete Anchor"), later.end());
    ASSERT_TRUE(dispatcher.undo());
    EXPECT_EQ(path->anchors().size(), 3U);
}

TEST_F(ChartDrawingMenus, SeveralDrawingsMenu) {
    const auto a = add_line(2.0);
    const auto b = add_line(4.0);
    const auto c = add_line(6.0);
    c->locked = true;
    answers = {std::string("Hide Selection"), std::string("Delete Unlocked")};
    tools->show_multi_drawing_context_menu({a, c});
    EXPECT_EQ(texts(menus.back()),
              (std::vector<std::string>{"Copy", "-", "Bring to Front", "Send to Back", "-", "Lock Selection",
                                        "Unlock Selection", "Hide Selection", "-", "Delete Unlocked"}));
    EXPECT_FALSE(a->visible);
    EXPECT_FALSE(c->visible);
    EXPECT_EQ(undo_labels(), std::vector<std::string>(2, HIDE_DRAWING_LABEL));
    tools->show_multi_drawing_context_menu({a, b, c});
    EXPECT_EQ(scene.size(), 1U);
    EXPECT_TRUE(scene.contains(c->object_id()));
}

TEST(ChartDrawingTypes, DoubleClickOpensTheEightDrawingTypes) {
    EXPECT_TRUE(drawing_type_opens_on_double_click("annotation.horizontal_line"));
    EXPECT_TRUE(drawing_type_opens_on_double_click("annotation.fibonacci_extension"));
    EXPECT_FALSE(drawing_type_opens_on_double_click("annotation.text"));
}

}  // namespace
}  // namespace tav::app
