// drawing/DrawingCommand.hpp
//
// The protocol of one undoable drawing change as the dispatcher sees it.
// `undo` and `redo` make the change or take it back; `applied` is what the
// dispatcher calls instead of `redo` when the caller has made the change
// itself. A command that records a before/after pair of serialised forms
// exposes it so that a change that changes nothing is not recorded.
#pragma once

#include <memory>
#include <string>

#include "core/Json.hpp"

namespace tav::drawing {

class DrawingCommand {
public:
    virtual ~DrawingCommand() = default;

    virtual void undo() = 0;
    virtual void redo() = 0;
    //! Called instead of `redo` for a change already made; nothing by default.
    virtual void applied() {}
    //! The forms before and after the change, or nullptr for commands without such a pair.
    [[nodiscard]] virtual const core::Json* before_form() const { return nullptr; }
    [[nodiscard]] virtual const core::Json* after_form() const { return nullptr; }
    //! Names the change; kept with the command, shown nowhere.
    [[nodiscard]] virtual const std::string& command_label() const = 0;

protected:
    DrawingCommand() = default;
    DrawingCommand(const DrawingCommand&) = default;
    DrawingCommand& operator=(const DrawingCommand&) = default;
};

using DrawingCommandPtr = std::shared_ptr<DrawingCommand>;

//! Deep equality of two serialised forms: maps compare key by key whatever
//! their key order, lists element by element, numbers by value (1 equals 1.0).
[[nodiscard]] bool drawing_forms_equal(const core::Json& a, const core::Json& b);

}  // namespace tav::drawing
