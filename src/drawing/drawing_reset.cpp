// drawing/drawing_reset.cpp
#include "drawing/drawing_reset.hpp"

#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingObjectManager.hpp"
#include "drawing/DrawingScene.hpp"

namespace tav::drawing {

void clear_drawings(DrawingScene& scene, DrawingCommandDispatcher& dispatcher, DrawingObjectManager& manager) {
    scene.clear();
    dispatcher.clear();
    manager.clear_hover();
    manager.deselect_objects(false);
    manager.notify_selection_changed();
}

void clear_drawings() { clear_drawings(drawing_scene(), drawing_command_dispatcher(), object_manager()); }

}  // namespace tav::drawing
