// drawing/DrawingHitTester.cpp
#include "drawing/DrawingHitTester.hpp"

#include "drawing/DrawingScene.hpp"
#include "drawing/SelectionManager.hpp"

namespace tav::drawing {

DrawingHitTester::DrawingHitTester(const SelectionManager* selection)
    : selection_(selection != nullptr ? selection : &selection_manager()) {}

bool DrawingHitTester::is_selected(const DrawingObject& item) const {
    return selection_->is_selected(item.object_id());
}

std::optional<DrawingHitCandidate> DrawingHitTester::resolve_scene(const DrawingSceneSnapshot& snapshot, double x,
                                                                   double y) const {
    std::optional<DrawingHitCandidate> best;
    const auto& objects = snapshot.objects();
    for (std::size_t z = 0; z < objects.size(); ++z) {
        const DrawingObjectPtr& item = objects[z];
        if (!item->visible) {
            continue;
        }
        std::optional<std::string> region = hit_test(*item, x, y);
        if (!region) {
            continue;
        }
        DrawingHitCandidate candidate = make_hit_candidate(item, std::move(*region), z, is_selected(*item));
        if (!best || outranks(candidate, *best)) {
            best = std::move(candidate);
        }
    }
    return best;
}

}  // namespace tav::drawing
