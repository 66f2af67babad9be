// The wizard's reflowing grid: as many columns as the width has room for, in
// reading order, the spare width shared by stretch, hidden widgets skipped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <vector>

#include "setup/ui/ReflowGridLayout.hpp"

namespace tav::setup_ui {
namespace {

struct Grid {
    explicit Grid(int most_columns, const std::vector<int>& minimum_widths, int stretch = 1) {
        layout = new ReflowGridLayout(most_columns, &host);
        layout->set_spacing(10, 6);
        for (const int width : minimum_widths) {
            auto* widget = new QWidget;
            widget->setMinimumSize(width, 40);
            layout->add_widget(widget, stretch);
            widgets.push_back(widget);
        }
        host.show();
    }
    void lay_out(int width) {
        host.resize(width, layout->heightForWidth(width));
        layout->activate();
        layout->setGeometry(QRect(0, 0, width, host.height()));
    }
    QWidget host;
    ReflowGridLayout* layout = nullptr;
    std::vector<QWidget*> widgets;
};

TEST(ReflowGridLayout, TakesTheColumnsItsWidthHasRoomFor) {
    struct Case {
        int width;
        int columns;
    };
    // Three widgets of 100, 120 and 100 px with 10 px between columns.
    for (const Case c : {Case{340, 3}, Case{339, 2}, Case{230, 2}, Case{229, 1}, Case{50, 1}}) {
        Grid grid(3, {100, 120, 100});
        grid.lay_out(c.width);
        EXPECT_EQ(grid.layout->columns(), c.columns) << c.width;
        for (std::size_t index = 0; index < grid.widgets.size(); ++index) {
            const QRect shown = grid.widgets[index]->geometry();
            const auto column = static_cast<int>(index) % c.columns;
            const auto row = static_cast<int>(index) / c.columns;
            EXPECT_EQ(shown.top(), row * 46) << c.width << " widget " << index;
            EXPECT_EQ(shown.left() == 0, column == 0) << c.width << " widget " << index;
            EXPECT_LE(shown.right(), std::max(c.width, 120) - 1) << c.width << " widget " << index;
        }
        EXPECT_EQ(grid.layout->heightForWidth(c.width), (3 + c.columns - 1) / c.columns * 46 - 6) << c.width;
    }
}

TEST(ReflowGridLayout, SharesTheSpareWidthEquallyAndSkipsHiddenWidgets) {
    Grid grid(2, {100, 200, 100});
    grid.lay_out(610);
    EXPECT_EQ(grid.widgets[0]->width(), 300);
    EXPECT_EQ(grid.widgets[1]->geometry(), QRect(310, 0, 300, 40));
    EXPECT_EQ(grid.widgets[2]->geometry(), QRect(0, 46, 300, 40));

    // A wide column keeps its minimum; the other takes the rest.
    grid.lay_out(360);
    EXPECT_EQ(grid.widgets[0]->width(), 150);
    EXPECT_EQ(grid.widgets[1]->width(), 200);

    grid.widgets[1]->hide();
    grid.lay_out(610);
    EXPECT_EQ(grid.widgets[2]->geometry(), QRect(310, 0, 300, 40));
    EXPECT_EQ(grid.layout->minimumSize().width(), 100);
}

TEST(ReflowGridLayout, ColumnsWithoutStretchKeepTheirPreferredWidthAndCentre) {
    Grid grid(2, {80, 80}, 0);
    grid.layout->setAlignment(Qt::AlignHCenter);
    grid.lay_out(400);
    EXPECT_EQ(grid.widgets[0]->geometry(), QRect(115, 0, 80, 40));
    EXPECT_EQ(grid.widgets[1]->geometry(), QRect(205, 0, 80, 40));
}

}  // namespace
}  // namespace tav::setup_ui
