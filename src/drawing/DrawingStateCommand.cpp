// drawing/DrawingStateCommand.cpp
#include "drawing/DrawingStateCommand.hpp"

#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingScene.hpp"

namespace tav::drawing {

DrawingStateCommand::DrawingStateCommand(DrawingObjectPtr item_, core::Json before_, core::Json after_,
                                         std::string label_)
    : item(std::move(item_)), before(std::move(before_)), after(std::move(after_)), label(std::move(label_)) {
    if (!item) {
        throw ValueError("drawing object is required");
    }
}

void DrawingStateCommand::undo() {
    item->restore_from_dict(before);
    notify();
}

void DrawingStateCommand::redo() {
    item->restore_from_dict(after);
    notify();
}

void DrawingStateCommand::applied() { notify(); }

void DrawingStateCommand::notify() {
    if (DrawingScene* scene = item->drawing_scene()) {
        scene->mark_changed(*item, true, true);
    }
}

}  // namespace tav::drawing
