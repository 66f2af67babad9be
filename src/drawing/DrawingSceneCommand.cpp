// drawing/DrawingSceneCommand.cpp
#include "drawing/DrawingSceneCommand.hpp"

#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingScene.hpp"

namespace tav::drawing {

DrawingSceneCommand::DrawingSceneCommand(DrawingObjectPtr item_, DrawingScene& scene, bool before_present_,
                                         bool after_present_, std::string label_, DrawingChangedCallback changed_)
    : item(std::move(item_)),
      before_present(before_present_),
      after_present(after_present_),
      label(std::move(label_)),
      changed(std::move(changed_)),
      scene_(&scene),
      scene_alive_(scene.lifetime()) {
    if (!item) {
        throw ValueError("drawing object is required");
    }
}

DrawingScene* DrawingSceneCommand::scene() const noexcept { return scene_alive_.expired() ? nullptr : scene_; }

void DrawingSceneCommand::apply_presence(bool present) {
    DrawingScene* target = scene();
    if (target == nullptr) {
        throw ValueError("the drawing scene of this change no longer exists");
    }
    const bool contained = target->contains(*item);
    if (present && !contained) {
        target->add(item);
    } else if (!present && contained) {
        target->remove(*item);
    }
    changed();
}

}  // namespace tav::drawing
