// Tests of the drawing manager panel: rows front-most first, the buttons as
// undoable steps, locked drawings kept by Delete, cell edits as state
// commands, the table's selection driving the drawing selection, and the
// rename dialog.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableWidget>

#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/SelectionManager.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/VerticalLine.hpp"
#include "drawing/builtin_drawing_catalogue.hpp"
#include "drawing/ui/DrawingManagerPanel.hpp"
#include "DrawingUiTestSupport.hpp"

namespace tav::drawing {
namespace {

class DrawingManagerPanelTest : public test::QtWidgetTest {
protected:
    DrawingManagerPanelTest() { register_builtin_drawing_tools(registry); }
    void SetUp() override {
        selection.bind_scene(&scene);
        panel = std::make_unique<DrawingManagerPanel>(registry, scene, nullptr, &selection, &dispatcher);
    }
    DrawingObjectPtr add(const std::string& name, bool locked = false) {
        DrawingObjectOptions options;
        options.metadata = DrawingMetadata::fresh(name);
        options.locked = locked;
        auto line = std::make_shared<TrendLine>(1.0, 1.0, 2.0, 2.0, options);
        scene.add(line);
        return line;
    }
    [[nodiscard]] QStringList column(int c) const {
        QStringList out;
        for (int row = 0; row < panel->table()->rowCount(); ++row) {
            out << panel->table()->item(row, c)->text();
        }
        return out;
    }
    void select_rows(std::initializer_list<int> rows) {
        panel->table()->clearSelection();
        for (const int row : rows) {
            panel->table()->selectionModel()->select(panel->table()->model()->index(row, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    DrawingToolRegistry registry;
    DrawingScene scene{"panel"};
    SelectionManager selection;
    DrawingCommandDispatcher dispatcher;
    std::unique_ptr<DrawingManagerPanel> panel;
};

TEST_F(DrawingManagerPanelTest, ListsFrontMostFirstAndBackThenUndoRestoresTheOrder) {
    EXPECT_EQ(panel->table()->rowCount(), 0);
    panel->bring_to_front();
    panel->send_to_back();
    panel->delete_selected();
    EXPECT_TRUE(dispatcher.undo_stack().empty());

    add("A");
    add("B");
    add("C");
    EXPECT_EQ(column(DrawingManagerPanel::NAME), QStringList({"C", "B", "A"}));
    EXPECT_EQ(column(DrawingManagerPanel::ORDER), QStringList({"1", "2", "3"}));
    EXPECT_EQ(column(DrawingManagerPanel::TYPE).front().toStdString(), "Trendline");
    EXPECT_EQ(panel->table()->horizontalHeaderItem(4)->text(), "Order");

    select_rows({0});
    panel->back_button()->click();
    EXPECT_EQ(column(DrawingManagerPanel::NAME), QStringList({"B", "A", "C"}));
    EXPECT_EQ(dispatcher.undo_stack().back()->command_label(), "Send Drawing to Back");
    ASSERT_TRUE(dispatcher.undo());
    EXPECT_EQ(column(DrawingManagerPanel::NAME), QStringList({"C", "B", "A"}));
}

TEST_F(DrawingManagerPanelTest, FrontWithTwoRowsMakesTwoStepsAndTheLastSelectedEndsFrontMost) {
    add("A");
    add("B");
    add("C");
    select_rows({2, 1});  // A, then B
    const std::vector<DrawingObjectPtr> chosen = panel->selected_objects();
    ASSERT_EQ(chosen.size(), 2U);
    panel->front_button()->click();
    EXPECT_EQ(dispatcher.undo_stack().size(), 2U);
    EXPECT_EQ(scene.ordered(true).front(), chosen.back());
}

TEST_F(DrawingManagerPanelTest, DeleteSkipsLockedDrawings) {
    add("free");
    const DrawingObjectPtr kept = add("held", true);
    select_rows({0, 1});
    panel->delete_button()->click();
    EXPECT_EQ(scene.size(), 1U);
    EXPECT_TRUE(scene.contains(*kept));
    EXPECT_EQ(dispatcher.undo_stack().back()->command_label(), "Delete Drawing");
}

TEST_F(DrawingManagerPanelTest, CellEditsAreStateCommandsAndAnEmptyNameShowsTheTypeName) {
    const DrawingObjectPtr line = add("A");
    auto vertical = std::make_shared<VerticalLine>(4.0);
    scene.add(vertical);
    QTableWidget* table = panel->table();

    table->item(1, DrawingManagerPanel::LOCK)->setCheckState(Qt::Checked);
    EXPECT_TRUE(line->locked);
    table->item(1, DrawingManagerPanel::VISIBLE)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(line->visible);
    table->item(1, DrawingManagerPanel::NAME)->setText("  padded  ");
    EXPECT_EQ(line->metadata().name, "padded");
    ASSERT_EQ(dispatcher.undo_stack().size(), 3U);
    EXPECT_EQ(dispatcher.undo_stack().back()->command_label(), "Edit Drawing");
    table->item(1, DrawingManagerPanel::NAME)->setText("padded");
    EXPECT_EQ(dispatcher.undo_stack().size(), 3U);

    table->item(0, DrawingManagerPanel::NAME)->setText("");
    EXPECT_EQ(vertical->metadata().name, "");
    panel->refresh();
    EXPECT_EQ(table->item(0, DrawingManagerPanel::NAME)->text(), "Vertical Line");
    ASSERT_TRUE(dispatcher.undo());
    EXPECT_EQ(table->item(0, DrawingManagerPanel::NAME)->text(), QString::fromStdString(vertical->metadata().name));
}

TEST_F(DrawingManagerPanelTest, TableSelectionDrivesTheDrawingSelectionAndRefreshRestoresIt) {
    const DrawingObjectPtr a = add("A");
    const DrawingObjectPtr b = add("B");
    select_rows({1, 0});
    EXPECT_EQ(selection.selected_ids().size(), 2U);
    ASSERT_TRUE(selection.primary_id().has_value());
    EXPECT_EQ(*selection.primary_id(), b->object_id());

    selection.select_many({a->object_id()});
    panel->refresh();
    const std::vector<DrawingObjectPtr> rows = panel->selected_objects();
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows.front(), a);
}

TEST_F(DrawingManagerPanelTest, RenameDialogTrimsAndRecordsOnlyARealChange) {
    const DrawingObjectPtr line = add("Old");
    std::vector<QString> asked;
    auto answer = [&asked](std::optional<QString> text) {
        return [&asked, text](QWidget*, const QString& title, const QString& label, const QString& current) {
            asked = {title, label, current};
            return text;
        };
    };
    EXPECT_FALSE(show_rename_dialog(nullptr, line, &dispatcher, answer(std::nullopt)));
    EXPECT_EQ(asked, (std::vector<QString>{"Rename Drawing", "Name", "Old"}));
    EXPECT_FALSE(show_rename_dialog(nullptr, line, &dispatcher, answer(QString(" Old "))));
    EXPECT_TRUE(dispatcher.undo_stack().empty());
    EXPECT_TRUE(show_rename_dialog(nullptr, line, &dispatcher, answer(QString(" New "))));
    EXPECT_EQ(line->metadata().name, "New");
    EXPECT_EQ(dispatcher.undo_stack().back()->command_label(), "Rename Drawing");
    EXPECT_EQ(column(DrawingManagerPanel::NAME), QStringList({"New"}));
}

TEST_F(DrawingManagerPanelTest, PanelDestroyedBeforeTheSceneHearsNothingMore) {
    add("A");
    panel.reset();
    add("B");
    EXPECT_EQ(scene.size(), 2U);
}

}  // namespace
}  // namespace tav::drawing
