// controllers/ui/drawing_controller_qt.hpp
//
// The Qt side of the drawing controllers: the pointer shape of a hover
// cursor, the pan service's single-shot timer and the drag profile of the UI
// profiler.
#pragma once

#include <optional>
#include <string_view>

#include <Qt>

#include "controllers/DrawingControllerChart.hpp"
#include "controllers/DrawingDragController.hpp"

class QObject;

namespace tav::ui {
class TickUiProfiler;
}

namespace tav::controllers {

[[nodiscard]] Qt::CursorShape qt_cursor_shape(ChartCursor cursor) noexcept;
//! The Qt shape of a hit candidate's cursor name; nothing means "unset the cursor".
[[nodiscard]] std::optional<Qt::CursorShape> qt_hover_cursor(std::string_view cursor_name) noexcept;

//! A scheduler on QTimer's single shot; with a `context` the flush is dropped
//! once the context object is destroyed.
[[nodiscard]] PanScheduler qt_pan_scheduler(QObject* context = nullptr);

//! The drag profile of a UI profiler (the process-wide one by default).
class TickUiDragProfiler final : public DragProfiler {
public:
    explicit TickUiDragProfiler(ui::TickUiProfiler* profiler = nullptr);

    void start_drag_profile(std::string_view reason) override;
    void count_drag(std::string_view name, std::int64_t amount = 1) override;
    void measure_drag(std::string_view name, void (*work)(void*), void* context) override;
    void finish_drag_profile(std::string_view reason) override;

private:
    ui::TickUiProfiler* profiler_;
};

//! Gives the process-wide drag controller the Qt timer and the process-wide
//! UI profiler.
void install_qt_drag_services(DrawingDragController& controller);

}  // namespace tav::controllers
