// Tests of the floating inspector (placement, remembered positions, clamping
// when the host shrinks, dragging, Escape) and of the recoverable placement
// of floating panels.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>

#include "drawing/ui/FloatingInspector.hpp"
#include "ui/floating_panel_geometry.hpp"
#include "DrawingUiTestSupport.hpp"

namespace tav::drawing {
namespace {

class FloatingInspectorTest : public test::QtWidgetTest {
protected:
    FloatingInspectorTest() { host.resize(800, 500); }
    //! A fresh id per test: the position store lives for the whole process.
    static QString unique_id() {
        static int serial = 0;
        return QStringLiteral("test-inspector-%1").arg(++serial);
    }
    QWidget host;
};

TEST_F(FloatingInspectorTest, FirstHostShowStoresTheCornerSoTheSuggestionIsNotUsed) {
    const QString id = unique_id();
    FloatingInspector inspector(&host, id);
    inspector.resize(200, 40);
    EXPECT_FALSE(inspector.isVisible());
    EXPECT_EQ(inspector.pos(), QPoint(0, 0));
    host.show();
    QApplication::processEvents();
    EXPECT_EQ(inspector.pos(), QPoint(8, 8));
    EXPECT_EQ(FloatingInspectorPositionStore::position(id), QPoint(8, 8));
    inspector.show_inspector(QPoint(300, 200));
    EXPECT_TRUE(inspector.isVisible());
    EXPECT_EQ(inspector.pos(), QPoint(8, 8));
    inspector.hide_inspector();
    EXPECT_FALSE(inspector.isVisible());
    EXPECT_EQ(inspector.pos(), QPoint(8, 8));
}

TEST_F(FloatingInspectorTest, FirstShowingUsesStoredThenSuggestedThenCorner) {
    // Without a host event the inspector is unplaced until shown.
    const QString suggested_id = unique_id();
    FloatingInspector suggested(&host, suggested_id);
    suggested.resize(200, 40);
    suggested.show_inspector(QPoint(300, 200));
    EXPECT_EQ(suggested.pos(), QPoint(300, 200));
    EXPECT_TRUE(suggested.position_initialized());
    suggested.show_inspector(QPoint(10, 10));  // placed once: later suggestions are ignored
    EXPECT_EQ(suggested.pos(), QPoint(300, 200));

    FloatingInspector corner(&host, unique_id());
    corner.resize(200, 40);
    corner.show_inspector();
    EXPECT_EQ(corner.pos(), QPoint(8, 8));

    const QString stored_id = unique_id();
    FloatingInspectorPositionStore::remember(stored_id, QPoint(50, 60));
    FloatingInspector stored(&host, stored_id);
    stored.resize(200, 40);
    stored.show_inspector(QPoint(300, 200));
    EXPECT_EQ(stored.pos(), QPoint(50, 60));
    FloatingInspectorPositionStore::forget(stored_id);
    EXPECT_FALSE(FloatingInspectorPositionStore::position(stored_id).has_value());

    FloatingInspector outside(&host, unique_id());
    outside.resize(200, 40);
    outside.show_inspector(QPoint(5000, -20));
    EXPECT_EQ(outside.pos(), QPoint(800 - 200 - 8, 8));
}

TEST_F(FloatingInspectorTest, ClampingKeepsTheMarginAndTheLeftTopMarginWins) {
    FloatingInspector inspector(&host, unique_id());
    inspector.resize(200, 40);
    EXPECT_EQ(inspector.clamped_position(QPoint(-50, -50)), QPoint(8, 8));
    EXPECT_EQ(inspector.clamped_position(QPoint(700, 480)), QPoint(592, 452));
    EXPECT_EQ(inspector.clamped_position(QPoint(100, 100)), QPoint(100, 100));
    inspector.resize(900, 600);  // wider and taller than the host
    EXPECT_EQ(inspector.clamped_position(QPoint(100, 100)), QPoint(8, 8));
}

TEST_F(FloatingInspectorTest, ShrinkingTheHostPullsTheInspectorBackAndRemembersIt) {
    const QString id = unique_id();
    host.show();
    QApplication::processEvents();
    FloatingInspector inspector(&host, id);
    inspector.resize(200, 40);
    inspector.show_inspector(QPoint(590, 300));
    EXPECT_EQ(inspector.pos(), QPoint(590, 300));
    host.resize(600, 250);
    QApplication::processEvents();
    EXPECT_EQ(inspector.pos(), QPoint(392, 202));
    EXPECT_EQ(FloatingInspectorPositionStore::position(id), QPoint(392, 202));
}

TEST_F(FloatingInspectorTest, DraggingTheHandleMovesByThePointerWithinTheMargins) {
    const QString id = unique_id();
    host.show();
    QApplication::processEvents();
    FloatingInspector inspector(&host, id);
    inspector.resize(200, 40);
    inspector.show_inspector(QPoint(100, 100));
    QWidget* handle = inspector.drag_handle();
    EXPECT_EQ(handle->objectName(), "floatingInspectorDragHandle");
    EXPECT_EQ(handle->toolTip(), "Drag inspector");
    EXPECT_EQ(handle->focusPolicy(), Qt::NoFocus);
    const auto send = [handle](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(5, 5), QPointF(global), button, held, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, {400, 400}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(inspector.dragging());
    send(QEvent::MouseMove, {425, 410}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(inspector.pos(), QPoint(125, 110));
    send(QEvent::MouseButtonRelease, {450, 420}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(inspector.dragging());
    EXPECT_EQ(inspector.pos(), QPoint(150, 120));
    EXPECT_EQ(FloatingInspectorPositionStore::position(id), QPoint(150, 120));

    // A move without a drag does nothing; the margins stop a drag.
    inspector.continue_drag(QPoint(0, 0));
    EXPECT_EQ(inspector.pos(), QPoint(150, 120));
    inspector.begin_drag(QPoint(0, 0));
    inspector.end_drag(QPoint(-1000, -1000));
    EXPECT_EQ(inspector.pos(), QPoint(8, 8));
}

TEST_F(FloatingInspectorTest, EscapeAsksForDismissalAndOtherKeysDoNot) {
    FloatingInspector inspector(&host, unique_id());
    QSignalSpy spy(&inspector, &FloatingInspector::dismissRequested);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(&inspector, &other);
    EXPECT_EQ(spy.count(), 0);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&inspector, &escape);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(escape.isAccepted());
    EXPECT_EQ(inspector.objectName(), "floatingInspector");
}

TEST(FloatingPanelGeometry, KeepsTheGrabAreaReachable) {
    using ui::recoverable_floating_panel_position;
    const QRect area(0, 0, 1000, 800);
    const struct {
        QPoint position;
        QSize size;
        QPoint expected;
    } cases[] = {
        {{-1000, -50}, {400, 300}, {-280, 0}},  {{5000, 5000}, {400, 300}, {880, 768}},
        {{-1000, -50}, {100, 20}, {0, 0}},      {{5000, 5000}, {100, 20}, {900, 780}},
        {{300, 200}, {400, 300}, {300, 200}},   {{5000, 5000}, {0, -4}, {999, 799}},
        {{5000, 5000}, {2000, 2000}, {880, 768}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.x() << "," << c.position.y());
        EXPECT_EQ(recoverable_floating_panel_position(c.position, c.size, area), c.expected);
    }
    EXPECT_EQ(recoverable_floating_panel_position({-5, -5}, {400, 300}, std::nullopt), QPoint(-5, -5));
    EXPECT_EQ(recoverable_floating_panel_position({-5, -5}, {400, 300}, QRect()), QPoint(-5, -5));
    EXPECT_EQ(recoverable_floating_panel_position({-1000, 0}, {400, 300}, QRect(100, 50, 500, 400)), QPoint(-180, 50));
    EXPECT_EQ(recoverable_floating_panel_position({5000, 5000}, {400, 300}, area, {.header_height = 50, .grab_width = 0}),
              QPoint(999, 750));
}

}  // namespace
}  // namespace tav::drawing
