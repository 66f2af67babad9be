// drawing/DrawingCommandDispatcher.hpp
//
// The undo and redo history of every drawing change: two stacks of commands,
// newest last, without a length limit. Recording a change empties the redo
// stack. A command whose undo or redo fails has already left its stack: it
// is on neither stack afterwards, the failure reaches the caller and the
// other commands stay usable.
//
// The history belongs to the drawings of one simulation. Clearing the drawings
// for a new simulation or a session load clears it too (`clear_drawings`), so
// undo never brings back a drawing of a session that is gone.
#pragma once

#include <cstddef>
#include <vector>

#include "drawing/DrawingCommand.hpp"

namespace tav::drawing {

class DrawingCommandDispatcher {
public:
    DrawingCommandDispatcher() = default;
    DrawingCommandDispatcher(const DrawingCommandDispatcher&) = delete;
    DrawingCommandDispatcher& operator=(const DrawingCommandDispatcher&) = delete;

    //! Records a change. A command whose before and after forms are equal is
    //! not recorded (false; neither stack changes). Otherwise `redo` makes the
    //! change, or `applied` when the caller already made it; the command goes
    //! onto the undo stack and the redo stack is emptied. A failing `redo`
    //! reaches the caller and nothing is recorded. ValueError without a command.
    bool execute(const DrawingCommandPtr& command, bool already_applied = false);
    //! Undoes the newest recorded change; false when there is none.
    bool undo();
    //! Redoes the newest undone change; false when there is none.
    bool redo();
    //! Empties both stacks.
    void clear();

    [[nodiscard]] const std::vector<DrawingCommandPtr>& undo_stack() const noexcept { return undo_stack_; }
    [[nodiscard]] const std::vector<DrawingCommandPtr>& redo_stack() const noexcept { return redo_stack_; }
    [[nodiscard]] bool can_undo() const noexcept { return !undo_stack_.empty(); }
    [[nodiscard]] bool can_redo() const noexcept { return !redo_stack_.empty(); }

private:
    std::vector<DrawingCommandPtr> undo_stack_;
    std::vector<DrawingCommandPtr> redo_stack_;
};

//! The process-wide history, created empty.
[[nodiscard]] DrawingCommandDispatcher& drawing_command_dispatcher();

}  // namespace tav::drawing
