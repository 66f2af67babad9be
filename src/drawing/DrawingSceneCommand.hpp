// drawing/DrawingSceneCommand.hpp
//
// One reversible membership change of a drawing: it enters or leaves the
// scene. Restoring presence adds the drawing at the front of the z-order,
// whatever its position was, with its id and all its state. `changed` runs
// after every undo and redo, whether or not the membership changed; it is
// guarded, so a history that outlives the window it repaints never calls
// into it.
#pragma once

#include <memory>
#include <string>

#include "drawing/DrawingCommand.hpp"
#include "drawing/DrawingObject.hpp"
#include "drawing/GuardedCallback.hpp"

namespace tav::drawing {

class DrawingScene;

inline const std::string DRAWING_SCENE_COMMAND_LABEL = "Edit Drawing Collection";

class DrawingSceneCommand final : public DrawingCommand {
public:
    //! ValueError "drawing object is required" without an item.
    DrawingSceneCommand(DrawingObjectPtr item, DrawingScene& scene, bool before_present, bool after_present,
                        std::string label = DRAWING_SCENE_COMMAND_LABEL, DrawingChangedCallback changed = {});

    void undo() override { apply_presence(before_present); }
    void redo() override { apply_presence(after_present); }
    [[nodiscard]] const std::string& command_label() const override { return label; }

    //! The scene, or nullptr once it is gone.
    [[nodiscard]] DrawingScene* scene() const noexcept;

    DrawingObjectPtr item;
    bool before_present = false;
    bool after_present = false;
    std::string label;
    DrawingChangedCallback changed;

private:
    void apply_presence(bool present);

    DrawingScene* scene_;
    std::weak_ptr<const void> scene_alive_;
};

}  // namespace tav::drawing
