// drawing/DrawingStateCommand.hpp
//
// One reversible replacement of a drawing's state, held as the drawing's
// serialised form before and after the change. Undo and redo restore the
// drawing in place, so it keeps its identity and scene membership, and then
// announce it to the scene that holds it; a drawing in no scene is restored
// silently.
#pragma once

#include <string>

#include "core/Json.hpp"
#include "drawing/DrawingCommand.hpp"
#include "drawing/DrawingObject.hpp"

namespace tav::drawing {

inline const std::string DRAWING_STATE_COMMAND_LABEL = "Edit Drawing";

class DrawingStateCommand final : public DrawingCommand {
public:
    //! ValueError "drawing object is required" without an item.
    DrawingStateCommand(DrawingObjectPtr item, core::Json before, core::Json after,
                        std::string label = DRAWING_STATE_COMMAND_LABEL);

    void undo() override;
    void redo() override;
    void applied() override;
    [[nodiscard]] const core::Json* before_form() const override { return &before; }
    [[nodiscard]] const core::Json* after_form() const override { return &after; }
    [[nodiscard]] const std::string& command_label() const override { return label; }

    DrawingObjectPtr item;
    core::Json before;
    core::Json after;
    std::string label;

private:
    void notify();
};

}  // namespace tav::drawing
