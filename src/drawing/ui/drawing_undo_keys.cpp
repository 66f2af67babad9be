// drawing/ui/drawing_undo_keys.cpp
#include "drawing/ui/drawing_undo_keys.hpp"

#include <QKeyEvent>

#include "drawing/DrawingCommandDispatcher.hpp"
#include "ui/guarded.hpp"

namespace tav::drawing {

DrawingUndoKey drawing_undo_key(int key, Qt::KeyboardModifiers modifiers) {
    modifiers.setFlag(Qt::KeypadModifier, false);
    if (modifiers != Qt::ControlModifier) {
        return DrawingUndoKey::NONE;
    }
    if (key == Qt::Key_Z) {
        return DrawingUndoKey::UNDO;
    }
    if (key == Qt::Key_Y) {
        return DrawingUndoKey::REDO;
    }
    return DrawingUndoKey::NONE;
}

DrawingUndoKey drawing_undo_key(const QKeyEvent& event) { return drawing_undo_key(event.key(), event.modifiers()); }

bool handle_drawing_undo_key(const QKeyEvent& event, DrawingCommandDispatcher& dispatcher,
                             const std::function<void()>& repaint) {
    return run_drawing_undo_key(drawing_undo_key(event), dispatcher, repaint);
}

bool run_drawing_undo_key(DrawingUndoKey key, DrawingCommandDispatcher& dispatcher,
                          const std::function<void()>& repaint) {
    if (key == DrawingUndoKey::NONE) {
        return false;
    }
    const bool undo = key == DrawingUndoKey::UNDO;
    ui::run_guarded(undo ? "Drawing undo" : "Drawing redo", [&] {
        const bool changed = undo ? dispatcher.undo() : dispatcher.redo();
        if (changed && repaint) {
            repaint();
        }
    });
    return true;
}

}  // namespace tav::drawing
