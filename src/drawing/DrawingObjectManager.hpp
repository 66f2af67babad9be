// drawing/DrawingObjectManager.hpp
//
// Finds the drawing under a point and the part of it that was hit, and keeps
// the chart's selection and hover in step with the selection manager: click
// selection (single or additive), hover, undoable deletion of the primary
// drawing, and one listener told of every selection change. It owns no
// drawing; drawings belong to the scene.
//
// The chart is held weakly (DrawingChartPort.hpp): once its window is gone the
// manager behaves as without a chart, hit testing finds nothing and no
// repaint is asked for. A listener bound to an owner lapses with it and is
// then forgotten.
//
// Selection and hover go through the manager's selection manager, which is
// what the drawings' own `select`, `deselect` and `set_hovered` reach for the
// process-wide instance.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "drawing/DrawingChartPort.hpp"
#include "drawing/DrawingHitCandidate.hpp"
#include "drawing/DrawingObject.hpp"
#include "drawing/GuardedCallback.hpp"

namespace tav::drawing {

class DrawingCommandDispatcher;
class DrawingScene;
class SelectionManager;

inline const std::string DELETE_DRAWING_LABEL = "Delete Drawing";

class DrawingObjectManager {
public:
    using SelectionListener = GuardedCallback<const DrawingObjectPtr&>;

    //! Defaults: the process-wide selection and history; the scene is the
    //! process-wide one until `configure` names another.
    explicit DrawingObjectManager(SelectionManager* selection = nullptr, DrawingCommandDispatcher* dispatcher = nullptr);
    DrawingObjectManager(const DrawingObjectManager&) = delete;
    DrawingObjectManager& operator=(const DrawingObjectManager&) = delete;

    //! Stores the chart (held weakly; nullptr for none) and the scene
    //! (nullptr: the process-wide one), binds the selection to that scene,
    //! takes its primary drawing as `selected_item` and clears the hover.
    void configure(const std::shared_ptr<DrawingChartPort>& chart, DrawingScene* scene = nullptr);
    //! Sets the one listener; an empty callback clears it.
    void set_selection_changed_callback(SelectionListener callback);

    //! The region of `item` at the point: the chart's hit tester, else the
    //! region protocol over the chart's view, else nothing.
    [[nodiscard]] std::optional<std::string> hit_test_item(const DrawingObject& item, double x, double y) const;
    //! The one globally ranked candidate at the point, or nullopt. Without a
    //! chart hit tester the front-most drawing with a region wins.
    [[nodiscard]] std::optional<DrawingHitCandidate> resolve_at(double x, double y) const;

    //! Makes `item` the only selected drawing; false when it is missing, not
    //! in the scene or hidden (the selection is then left as it was).
    bool select_item(const DrawingObjectPtr& item);
    //! Click selection; `additive` unset takes the chart's multi-select
    //! modifier. Returns the hit drawing or nullptr.
    DrawingObjectPtr select_at(double x, double y, std::optional<bool> additive = std::nullopt);
    //! Hover update; returns the hovered drawing or nullptr. Hovering the same
    //! region of the same drawing changes nothing and repaints nothing.
    DrawingObjectPtr hover_at(double x, double y);
    //! Clears the selection; tells the listener only when `notify`.
    void deselect_objects(bool notify = false);
    //! Deletes the primary selected drawing through one undoable scene
    //! command; false when there is none or it is locked.
    bool delete_last();
    //! Refreshes `selected_item` from the selection and tells the listener.
    void notify_selection_changed();
    void deselect_all() { deselect_objects(false); }
    //! Deselects the rectangles only.
    void deselect_rectangles();
    //! Forgets the hovered drawing (a reset of the drawings).
    void clear_hover();

    [[nodiscard]] std::shared_ptr<DrawingChartPort> chart() const { return chart_.lock(); }
    [[nodiscard]] DrawingScene* scene() const noexcept;
    [[nodiscard]] SelectionManager& selection() const noexcept { return *selection_; }
    [[nodiscard]] const DrawingObjectPtr& selected_item() const noexcept { return selected_item_; }
    [[nodiscard]] const DrawingObjectPtr& hovered_item() const noexcept { return hovered_item_; }
    [[nodiscard]] const std::optional<DrawingHitCandidate>& hovered_candidate() const noexcept {
        return hovered_candidate_;
    }

private:
    void invalidate() const;

    SelectionManager* selection_;
    DrawingCommandDispatcher* dispatcher_;
    std::weak_ptr<DrawingChartPort> chart_;
    DrawingScene* scene_;
    std::weak_ptr<const void> scene_alive_;
    DrawingObjectPtr selected_item_;
    DrawingObjectPtr hovered_item_;
    std::optional<DrawingHitCandidate> hovered_candidate_;
    SelectionListener listener_;
};

//! The process-wide manager.
[[nodiscard]] DrawingObjectManager& object_manager();

}  // namespace tav::drawing
