// controllers/DrawingDragController.hpp
//
// Routes the chart's press, move and release events for drawings. In pointer
// mode a left press on a drawing starts a drag (no movement threshold): on the
// selected drawing of one of its handles or of the whole drawing, on any other
// drawing of the whole drawing, which the press selects. Moves reshape or move
// it through the drawing's own setters; the release records the edit as one
// undoable "Edit Drawing Geometry" step and recaptures the drawing's time
// anchors. While no drag runs, moves update the armed tool's creation preview
// or, in pointer mode, the hover and the pointer cursor.
//
// An armed tool owns the left button: a press drags no drawing, it places the
// tool's anchor (the click the chart delivers next), and a release at least
// CREATION_DRAG_PIXELS away from the press places the next anchor there, so a
// press-drag-release draws as two clicks do.
//
// The pan service moves the chart's view by the pointer's travel since the
// press. Targets coalesce: at most one view update per PAN_FRAME_MS of moves,
// always with the latest target, and the release applies the last one at
// once. The single-shot timer comes from an optional scheduler (the Qt side
// gives one); without a scheduler each target is applied at once.
//
// During a drag only the drawing layer is invalidated; the scene hears of the
// edit once, at the release. The event entry points contain their failures:
// they log, end the drag or pan under way and return.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "controllers/DrawingControllerChart.hpp"
#include "controllers/DrawingCreationController.hpp"
#include "core/Json.hpp"
#include "drawing/DrawingObject.hpp"

namespace tav::drawing {
class DrawingCommandDispatcher;
class DrawingObjectManager;
}  // namespace tav::drawing

namespace tav::controllers {

inline const std::string EDIT_DRAWING_GEOMETRY_LABEL = "Edit Drawing Geometry";
inline constexpr int PAN_FRAME_MS = 15;
//! The pointer travel, in pixels, that makes a press-drag-release of an armed
//! tool a second anchor; shorter travel is a click's jitter.
inline constexpr double CREATION_DRAG_PIXELS = 6.0;

//! Runs `flush` once, `delay_ms` from now, on the GUI thread.
using PanScheduler = std::function<void(int delay_ms, std::function<void()> flush)>;

//! The drag profile of the UI profiler; every operation does nothing by default.
class DragProfiler {
public:
    virtual ~DragProfiler() = default;
    virtual void start_drag_profile(std::string_view /*reason*/) {}
    virtual void count_drag(std::string_view /*name*/, std::int64_t /*amount*/ = 1) {}
    //! Runs `work(context)`; while a drag profile is open, times it under
    //! `name` and counts "<name>_calls".
    virtual void measure_drag(std::string_view /*name*/, void (*work)(void*), void* context) { work(context); }
    virtual void finish_drag_profile(std::string_view /*reason*/) {}
};

//! The view's x range and price range.
struct PanRange {
    double x0 = 0.0;
    double x1 = 0.0;
    double y0 = 0.0;
    double y1 = 0.0;
    bool operator==(const PanRange&) const = default;
};

class DrawingDragController {
public:
    //! The collaborators; a null member means the process-wide one.
    struct Services {
        DrawingCreationController* creation = nullptr;
        drawing::DrawingObjectManager* objects = nullptr;
        drawing::DrawingCommandDispatcher* dispatcher = nullptr;
    };

    explicit DrawingDragController(Services services);
    DrawingDragController() : DrawingDragController(Services{}) {}
    DrawingDragController(const DrawingDragController&) = delete;
    DrawingDragController& operator=(const DrawingDragController&) = delete;

    //! Stores the chart (held weakly) and the providers; without a
    //! time-domain provider anchors come from the frame provider's frame.
    void configure(const std::shared_ptr<DrawingControllerChart>& chart, CandleFrameProvider dataframe_provider = {},
                   std::function<void()> manual_view_change_callback = {},
                   TimeDomainProvider time_domain_provider = {});
    //! The pan flush timer; an empty scheduler applies pan targets at once.
    void set_pan_scheduler(PanScheduler scheduler) { pan_scheduler_ = std::move(scheduler); }
    //! The drag profile (not owned; nullptr for none).
    void set_drag_profiler(DragProfiler* profiler) noexcept { profiler_ = profiler; }

    //! `button` "left" or "right".
    void chart_pressed(double x, double y, std::string_view button) noexcept;
    void chart_moved(double x, double y) noexcept;
    void chart_released() noexcept;

    void queue_pan_to(double x, double y);
    //! The pan timer's entry point.
    void flush_pending_pan() noexcept;

    void ensure_chart_space_for_x(double value) const;
    void ensure_chart_space_for_item(const drawing::DrawingObject* item) const;
    //! Marks the chart's drawing layer dirty.
    void invalidate_committed_drawing() const;
    void capture_selected_anchor() const;
    void refresh_selected_anchor(drawing::DrawingObject* item) const;

    [[nodiscard]] std::shared_ptr<DrawingControllerChart> chart() const { return chart_.lock(); }

    // Public state.
    CandleFrameProvider dataframe_provider;
    TimeDomainProvider time_domain_provider;
    std::function<void()> manual_view_change_callback;
    bool dragging = false;
    std::optional<std::string> drag_mode;
    std::optional<double> drag_start_x;
    std::optional<double> drag_start_y;
    std::optional<core::Json> drawing_drag_before;
    bool panning = false;
    std::optional<double> pan_start_x;
    std::optional<double> pan_start_y;
    std::optional<PanRange> view_at_press;
    std::optional<PanRange> pending_pan_range;
    bool pan_flush_scheduled = false;

private:
    void press(double x, double y, std::string_view button);
    void move(double x, double y);
    void release();
    void drag_step(const drawing::DrawingObjectPtr& item, double x, double y);
    //! Moves the whole drawing by the pointer's change since the previous step.
    void move_whole(drawing::DrawingObject& item, double x, double y);
    void hover(double x, double y);
    void end_drag() noexcept;
    //! A release that ends a press-drag of an armed tool: its next anchor.
    void finish_creation_drag();
    //! Whether the pointer went at least CREATION_DRAG_PIXELS from `from` to `to`.
    [[nodiscard]] bool dragged_apart(const DrawingCreationPoint& from, const DrawingCreationPoint& to) const;
    //! The selected drawing while it is still in the scene.
    [[nodiscard]] drawing::DrawingObjectPtr selected_in_scene() const;
    void count(std::string_view name, std::int64_t amount = 1) const;
    template <class F>
    void measure(std::string_view name, F&& work) const;
    [[nodiscard]] std::optional<drawing::DrawingTimeSource> time_source() const;

    DrawingCreationController* creation_;
    drawing::DrawingObjectManager* objects_;
    drawing::DrawingCommandDispatcher* dispatcher_;
    std::weak_ptr<DrawingControllerChart> chart_;
    PanScheduler pan_scheduler_;
    DragProfiler* profiler_ = nullptr;
    //! The drawing whose state `drawing_drag_before` holds.
    drawing::DrawingObjectPtr pressed_item_;
    //! Where the left button went down while a tool was armed, and the pointer since.
    std::optional<DrawingCreationPoint> creation_press_;
    std::optional<DrawingCreationPoint> creation_pointer_;
};

//! The process-wide controller, over the process-wide creation controller.
[[nodiscard]] DrawingDragController& drag_controller();

}  // namespace tav::controllers
