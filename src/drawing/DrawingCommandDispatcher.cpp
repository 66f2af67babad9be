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

bool DrawingCommandDispatcher::undo() {
    if (undo_stack_.empty()) {
        return false;
    }
    DrawingCommandPtr command = std::move(undo_stack_.back());
    undo_stack_.pop_back();
    try {
        command->undo();
    } catch (...) {
        log_failure("undo", *command);
        throw;
    }
    redo_stack_.push_back(std::move(command));
    return true;
}

bool DrawingCommandDispatcher::redo() {
    if (redo_stack_.empty()) {
        return false;
    }
    DrawingCommandPtr command = std::move(redo_stack_.back());
    redo_stack_.pop_back();
    try {
        command->redo();
    } catch (...) {
        log_failure("redo", *command);
        throw;
    }
    undo_stack_.push_back(std::move(command));
    return true;
}

void DrawingCommandDispatcher::clear() {
    undo_stack_.clear();
    redo_stack_.clear();
}

DrawingCommandDispatcher& drawing_command_dispatcher() {
    static DrawingCommandDispatcher dispatcher;
    return dispatcher;
}

}  // namespace tav::drawing
