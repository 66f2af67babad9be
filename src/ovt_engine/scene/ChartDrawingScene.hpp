// ovt_engine/scene/ChartDrawingScene.hpp
//
// What the chart uses of a drawing scene: its cached snapshot, its visible
// drawings and a change subscription. The scene belongs to the application;
// the chart only references it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ovt_engine/scene/DrawingItems.hpp"

namespace tav::ovt_engine {

//! One change that took effect in a scene: "ObjectAdded", "ObjectRemoved",
//! "SceneReset", "ObjectReplaced", "GeometryRemapped" or "OrderChanged".
struct DrawingSceneChange {
    std::string kind;
    std::vector<std::string> object_ids;
    std::uint64_t revision = 0;
};

class ChartDrawingScene {
public:
    using Listener = std::function<void(const DrawingSceneChange&)>;
    //! Removes one subscription. Calling it twice is harmless, and so is calling it after
    //! the scene is gone.
    using Unsubscribe = std::function<void()>;

    virtual ~ChartDrawingScene() = default;
    //! The cached snapshot, objects back to front, rebuilt after any change.
    [[nodiscard]] virtual DrawingItemsSnapshotPtr snapshot() const = 0;
    //! The objects back to front whose `visible` flag is true.
    [[nodiscard]] virtual std::vector<ChartDrawingItemPtr> visible() const = 0;
    //! The listener is called synchronously, on the GUI thread, after every change.
    [[nodiscard]] virtual Unsubscribe subscribe(Listener listener) = 0;
};

}  // namespace tav::ovt_engine
