// drawing/ui/DrawingUIRouter.cpp
#include "drawing/ui/DrawingUIRouter.hpp"

#include <array>

#include "drawing/DrawingObjectManager.hpp"
#include "drawing/ui/DrawingToolUI.hpp"

namespace tav::drawing {

void DrawingUIRouter::selection_changed(const DrawingObjectPtr& item) const {
    // A copy, so a target that rebuilds the router's owner mid-delivery is harmless.
    const std::vector<Target> targets = targets_;
    for (const Target& target : targets) {
        if (target) {
            target(item);
        }
    }
}

bool delete_selected_drawing(const std::vector<DrawingToolUI*>& services, DrawingObjectManager& manager) {
    static constexpr std::array<DrawingFamily, 8> ORDER = {
        DrawingFamily::RISK_REWARD,           DrawingFamily::HORIZONTAL_LINE, DrawingFamily::VERTICAL_LINE,
        DrawingFamily::RECTANGLE,             DrawingFamily::TRENDLINE,       DrawingFamily::PATH,
        DrawingFamily::FIBONACCI_RETRACEMENT, DrawingFamily::FIBONACCI_EXTENSION,
    };
    const DrawingObjectPtr item = manager.selected_item();
    if (item) {
        for (const DrawingFamily family : ORDER) {
            for (DrawingToolUI* service : services) {
                if (service && service->family() == family && service->delete_if_selected(item)) {
                    return true;
                }
            }
        }
    }
    return manager.delete_last();
}

DrawingToolUI* active_drawing_ui(const std::vector<DrawingToolUI*>& services, const DrawingObjectPtr& item) {
    if (!item) {
        return nullptr;
    }
    const std::optional<DrawingFamily> family = family_of(*item);
    if (!family) {
        return nullptr;
    }
    for (DrawingToolUI* service : services) {
        if (service && service->family() == *family) {
            service->selection_changed(item);
            return service;
        }
    }
    return nullptr;
}

}  // namespace tav::drawing
