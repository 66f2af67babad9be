// drawing/DrawingCommandDispatcher.cpp
#include "drawing/DrawingCommandDispatcher.hpp"

#include <exception>
#include <string_view>

#include "core/Log.hpp"
#include "drawing/DrawingErrors.hpp"

namespace tav::drawing {

namespace {

// The failure still reaches the caller; the line names the command, which the
// caller's own boundary cannot know.
void log_failure(std::string_view step, const DrawingCommand& command) {
    try {
        throw;
    } catch (const std::exception& error) {
        core::get_logger("ovt.drawing.commands")
            ->error("{} of \"{}\" failed: {}", step, command.command_label(), error.what());
    } catch (...) {
        core::get_logger("ovt.drawing.commands")->error("{} of \"{}\" failed", step, command.command_label());
    }
}

// Takes the newest command of `from`, runs `step` on it and keeps it on `to`.
// A failing step has already left `from`: it is dropped, never replayed.
bool move_newest(std::vector<DrawingCommandPtr>& from, std::vector<DrawingCommandPtr>& to, std::string_view label,
                 void (DrawingCommand::*step)()) {
    if (from.empty()) {
        return false;
    }
    DrawingCommandPtr command = std::move(from.back());
    from.pop_back();
    try {
        ((*command).*step)();
    } catch (...) {
        log_failure(label, *command);
        throw;
    }
    to.push_back(std::move(command));
    return true;
}

}  // namespace

bool DrawingCommandDispatcher::execute(const DrawingCommandPtr& command, bool already_applied) {
    if (!command) {
        throw ValueError("drawing command is required");
    }
    const core::Json* before = command->before_form();
    const core::Json* after = command->after_form();
    if (before != nullptr && after != nullptr && drawing_forms_equal(*before, *after)) {
        return false;
    }
    if (already_applied) {
        command->applied();
    } else {
        try {
            command->redo();
        } catch (...) {
            log_failure("execute", *command);
            throw;
        }
    }
    undo_stack_.push_back(command);
    redo_stack_.clear();
    return true;
}

bool DrawingCommandDispatcher::undo() { return move_newest(undo_stack_, redo_stack_, "undo", &DrawingCommand::undo); }

bool DrawingCommandDispatcher::redo() { return move_newest(redo_stack_, undo_stack_, "redo", &DrawingCommand::redo); }

void DrawingCommandDispatcher::clear() {
    undo_stack_.clear();
    redo_stack_.clear();
}

DrawingCommandDispatcher& drawing_command_dispatcher() {
    static DrawingCommandDispatcher dispatcher;
    return dispatcher;
}

}  // namespace tav::drawing
