// drawing/DrawingHitTester.hpp
//
// The hit-testing port of a chart. `hit_test` names the region of one drawing
// at a chart point (logical x, price); `resolve_scene` tests every visible
// drawing of a snapshot, back to front with z order = position, and returns
// the one candidate of the highest rank (see DrawingHitCandidate.hpp). A
// chart engine supplies its own per-type rules by overriding `hit_test`; the
// ranking is shared.
#pragma once

#include <optional>
#include <string>

#include "drawing/DrawingHitCandidate.hpp"
#include "drawing/DrawingObject.hpp"

namespace tav::drawing {

class DrawingSceneSnapshot;
class SelectionManager;

class DrawingHitTester {
public:
    //! Selected state is read from `selection` (default: the process-wide one).
    explicit DrawingHitTester(const SelectionManager* selection = nullptr);
    virtual ~DrawingHitTester() = default;

    //! The region id of `item` at the point, or nullopt.
    [[nodiscard]] virtual std::optional<std::string> hit_test(const DrawingObject& item, double x, double y) const = 0;
    //! The highest-ranked candidate among the snapshot's visible drawings, or nullopt.
    [[nodiscard]] virtual std::optional<DrawingHitCandidate> resolve_scene(const DrawingSceneSnapshot& snapshot,
                                                                           double x, double y) const;

    [[nodiscard]] const SelectionManager& selection() const noexcept { return *selection_; }
    [[nodiscard]] bool is_selected(const DrawingObject& item) const;

private:
    const SelectionManager* selection_;
};

}  // namespace tav::drawing
