// drawing/DrawingOrderCommand.cpp
#include "drawing/DrawingOrderCommand.hpp"

#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingScene.hpp"

namespace tav::drawing {

DrawingOrderCommand::DrawingOrderCommand(DrawingScene& scene, std::string object_id_, std::size_t before_index_,
                                         std::size_t after_index_, std::string label_,
                                         DrawingChangedCallback changed_)
    : object_id(std::move(object_id_)),
      before_index(before_index_),
      after_index(after_index_),
      label(std::move(label_)),
      changed(std::move(changed_)),
      scene_(&scene),
      scene_alive_(scene.lifetime()) {}

DrawingScene* DrawingOrderCommand::scene() const noexcept { return scene_alive_.expired() ? nullptr : scene_; }

void DrawingOrderCommand::move_to(std::size_t index) {
    DrawingScene* target = scene();
    if (target == nullptr) {
        throw ValueError("the drawing scene of this change no longer exists");
    }
    target->move(object_id, index);
    changed();
}

}  // namespace tav::drawing
