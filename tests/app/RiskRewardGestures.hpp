// The ways a trader draws a risk/reward plan with the mouse on the replay
// chart: the tool chosen on the drawing toolbar, the entry pressed, the
// second point towards the stop or towards the target, by a second click or
// by one press, drag and release.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPoint>
#include <QTest>
#include <string>

#include "drawing/ui/DrawingWorkspaceToolbar.hpp"
#include "ovt_engine/widgets/OVTChartWidget.hpp"
#include "support/WidgetEvents.hpp"

namespace tav::app::plans {

struct PlanGesture {
    const char* tool;  //!< "long_rr" or "short_rr"
    bool towards_target;
    bool drag;

    [[nodiscard]] bool long_plan() const { return std::string(tool) == "long_rr"; }
    [[nodiscard]] std::string name() const {
        return std::string(long_plan() ? "Long" : "Short") + (towards_target ? " towards the target" : " towards the stop") +
               (drag ? " by press, drag and release" : " by two clicks");
    }
    //! The second point's offset in pixels from the entry: the target of a long is above.
    [[nodiscard]] QPoint offset(int width, int height) const {
        const bool up = long_plan() == towards_target;
        return {width, up ? -height : height};
    }
};

inline constexpr PlanGesture EVERY_PLAN_GESTURE[] = {
    {"long_rr", true, false}, {"long_rr", true, true},  {"long_rr", false, false},  {"long_rr", false, true},
    {"short_rr", true, false}, {"short_rr", true, true}, {"short_rr", false, false}, {"short_rr", false, true}};

//! Clicks the toolbar's favourite button of the tool; false when it has none.
inline bool choose_on_toolbar(drawing::DrawingWorkspaceToolbar& toolbar, const std::string& tool_id) {
    const auto found = toolbar.favorite_buttons().find(tool_id);
    if (found == toolbar.favorite_buttons().end()) return false;
    QTest::mouseClick(found->second, Qt::LeftButton);
    QApplication::processEvents();
    return true;
}

//! The entry pressed at `entry`, the second point at `second`: a move and a
//! second click, or the button held through the moves and released there.
inline void draw_plan(ovt_engine::OVTChartWidget& chart, QPoint entry, QPoint second, bool drag) {
    if (drag) {
        QTest::mousePress(&chart, Qt::LeftButton, Qt::NoModifier, entry);
        for (int step = 1; step <= 8; ++step) {
            tav::test_support::send_mouse_move(chart, entry + (second - entry) * step / 8, Qt::LeftButton);
        }
        QTest::mouseRelease(&chart, Qt::LeftButton, Qt::NoModifier, second);
    } else {
        QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, entry);
        for (int step = 1; step <= 8; ++step) QTest::mouseMove(&chart, entry + (second - entry) * step / 8);
        QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, second);
    }
    QApplication::processEvents();
}

}  // namespace tav::app::plans
