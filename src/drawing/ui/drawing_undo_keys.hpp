// drawing/ui/drawing_undo_keys.hpp
//
// Ctrl+Z and Ctrl+Y of the chart's key handler. Undo and redo run inside the
// UI exception boundary: a command that fails (a drawing that no longer
// validates, a reorder of a drawing that left the scene) is logged and the
// key is still consumed, so a damaged history never ends the application.
#pragma once

#include <functional>

#include <QtCore/qnamespace.h>

class QKeyEvent;

namespace tav::drawing {

class DrawingCommandDispatcher;

enum class DrawingUndoKey { NONE, UNDO, REDO };

//! UNDO for Ctrl+Z, REDO for Ctrl+Y (keypad or not), NONE for anything else.
[[nodiscard]] DrawingUndoKey drawing_undo_key(int key, Qt::KeyboardModifiers modifiers);
[[nodiscard]] DrawingUndoKey drawing_undo_key(const QKeyEvent& event);

//! Undoes or redoes through `dispatcher` and calls `repaint` when a change
//! was made. False, doing nothing, for NONE.
bool run_drawing_undo_key(DrawingUndoKey key, DrawingCommandDispatcher& dispatcher,
                          const std::function<void()>& repaint);
//! The key handler's entry: true when the event was Ctrl+Z or Ctrl+Y.
bool handle_drawing_undo_key(const QKeyEvent& event, DrawingCommandDispatcher& dispatcher,
                             const std::function<void()>& repaint);

}  // namespace tav::drawing
