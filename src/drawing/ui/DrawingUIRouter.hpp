// drawing/ui/DrawingUIRouter.hpp
//
// Fans every selection change of the object manager out to the drawing
// properties bar and the per-family UI services, in the order they were
// given. Anything with a `selection_changed(item)` can be a target.
//
// `delete_selected_drawing` is the workspace's delete command: it offers the
// selected drawing to each service in the fixed family order risk/reward,
// horizontal line, vertical line, rectangle, trend line, path, Fibonacci
// retracement, Fibonacci extension, and falls back to the object manager's
// own delete when none takes it.
#pragma once

#include <functional>
#include <vector>

#include "drawing/DrawingObject.hpp"

namespace tav::drawing {

class DrawingObjectManager;
class DrawingToolUI;

class DrawingUIRouter {
public:
    using Target = std::function<void(const DrawingObjectPtr&)>;

    DrawingUIRouter() = default;
    explicit DrawingUIRouter(std::vector<Target> targets) : targets_(std::move(targets)) {}

    //! A target calling `selection_changed` on `object` (not owned).
    template <class T>
    [[nodiscard]] static Target target(T& object) {
        return [&object](const DrawingObjectPtr& item) { object.selection_changed(item); };
    }

    //! Calls every target with `item`, in order.
    void selection_changed(const DrawingObjectPtr& item) const;
    [[nodiscard]] std::size_t size() const noexcept { return targets_.size(); }

private:
    std::vector<Target> targets_;
};

//! Offers the manager's selected drawing to the services in the family order
//! above; when none deletes it, the manager's `delete_last`. True when a
//! drawing was deleted.
bool delete_selected_drawing(const std::vector<DrawingToolUI*>& services, DrawingObjectManager& manager);

//! The service of `item`'s family, after passing `item` to it; nullptr
//! without a drawing or when no service takes its family.
DrawingToolUI* active_drawing_ui(const std::vector<DrawingToolUI*>& services, const DrawingObjectPtr& item);

}  // namespace tav::drawing
