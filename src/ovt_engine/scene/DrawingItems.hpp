// ovt_engine/scene/DrawingItems.hpp
//
// What the chart reads of the drawing tools: the committed drawings of a
// scene, back to front, as one immutable snapshot per frame. The drawing
// objects themselves belong to the drawing tools; the chart sees them only
// through `ChartDrawingItem`, so the engine does not depend on the tools.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tav::ovt_engine {

class ChartDrawingItem {
public:
    virtual ~ChartDrawingItem() = default;
    [[nodiscard]] virtual std::string_view type_id() const = 0;
    [[nodiscard]] virtual std::string_view object_id() const = 0;
    [[nodiscard]] virtual bool visible() const = 0;
    //! True for a preview of a drawing still being placed; never committed to a scene.
    [[nodiscard]] virtual bool is_interactive_preview() const { return false; }

    // The fields the scales read to mark line drawings; absent when the object has none.
    //! A horizontal line's price.
    [[nodiscard]] virtual std::optional<double> price() const { return std::nullopt; }
    [[nodiscard]] virtual std::optional<double> y() const { return std::nullopt; }
    //! A vertical line's logical time.
    [[nodiscard]] virtual std::optional<double> time() const { return std::nullopt; }
    [[nodiscard]] virtual std::optional<double> x() const { return std::nullopt; }
    //! The "#RRGGBB" `line_color` of the object's appearance.
    [[nodiscard]] virtual std::optional<std::string> line_color() const { return std::nullopt; }
};

using ChartDrawingItemPtr = std::shared_ptr<const ChartDrawingItem>;

struct DrawingItemsSnapshot {
    std::string scene_id;
    std::vector<ChartDrawingItemPtr> objects;  //!< back to front
    std::uint64_t revision = 0;
    std::uint64_t geometry_revision = 0;
    std::uint64_t presentation_revision = 0;

    [[nodiscard]] bool empty() const noexcept { return objects.empty(); }
};

using DrawingItemsSnapshotPtr = std::shared_ptr<const DrawingItemsSnapshot>;

}  // namespace tav::ovt_engine
