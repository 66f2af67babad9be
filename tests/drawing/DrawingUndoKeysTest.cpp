// Tests of Ctrl+Z and Ctrl+Y: undo and redo with a repaint, and a failing
// command stopped at the UI boundary instead of ending the application.
#include <gtest/gtest.h>

#include <memory>

#include "core/Log.hpp"
#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingOrderCommand.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/ui/drawing_undo_keys.hpp"

namespace tav::drawing {
namespace {

// Key events themselves need a running application; the handler's two steps
// are tested apart.
DrawingUndoKey key(int code, Qt::KeyboardModifiers modifiers) { return drawing_undo_key(code, modifiers); }

TEST(DrawingUndoKeys, MapsCtrlZAndCtrlYOnly) {
    EXPECT_EQ(key(Qt::Key_Z, Qt::ControlModifier), DrawingUndoKey::UNDO);
    EXPECT_EQ(key(Qt::Key_Y, Qt::ControlModifier | Qt::KeypadModifier), DrawingUndoKey::REDO);
    EXPECT_EQ(key(Qt::Key_Z, Qt::NoModifier), DrawingUndoKey::NONE);
    EXPECT_EQ(key(Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier), DrawingUndoKey::NONE);
    EXPECT_EQ(key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier), DrawingUndoKey::NONE);
    EXPECT_EQ(key(Qt::Key_X, Qt::ControlModifier), DrawingUndoKey::NONE);
}

TEST(DrawingUndoKeys, UndoRedoRepaintAndAFailureIsLoggedNotThrown) {
    DrawingScene scene("keys");
    DrawingCommandDispatcher dispatcher;
    DrawingObjectOptions options;
    options.object_id = "a";
    scene.add(std::make_shared<TrendLine>(0.0, 1.0, 1.0, 2.0, options));
    options.object_id = "b";
    scene.add(std::make_shared<TrendLine>(0.0, 1.0, 1.0, 2.0, options));
    dispatcher.execute(std::make_shared<DrawingOrderCommand>(scene, "a", 0, 1));
    int repaints = 0;
    auto repaint = [&repaints] { ++repaints; };

    EXPECT_TRUE(run_drawing_undo_key(key(Qt::Key_Z, Qt::ControlModifier), dispatcher, repaint));
    EXPECT_EQ(scene.index_of("a"), 0u);
    EXPECT_TRUE(run_drawing_undo_key(key(Qt::Key_Y, Qt::ControlModifier), dispatcher, repaint));
    EXPECT_EQ(scene.index_of("a"), 1u);
    EXPECT_EQ(repaints, 2);
    EXPECT_TRUE(run_drawing_undo_key(key(Qt::Key_Y, Qt::ControlModifier), dispatcher, repaint));
    EXPECT_EQ(repaints, 2) << "nothing to redo, nothing to repaint";
    EXPECT_FALSE(run_drawing_undo_key(key(Qt::Key_Z, Qt::NoModifier), dispatcher, repaint));

    core::LogCapture log;
    scene.remove("a");
    EXPECT_TRUE(run_drawing_undo_key(key(Qt::Key_Z, Qt::ControlModifier), dispatcher, repaint));
    EXPECT_EQ(repaints, 2);
    EXPECT_EQ(log.count_containing("ERROR:ovt.ui:Drawing undo failed: drawing a is not in the scene"), 1u);
    EXPECT_FALSE(dispatcher.can_undo());
    EXPECT_FALSE(dispatcher.can_redo());
}

}  // namespace
}  // namespace tav::drawing
