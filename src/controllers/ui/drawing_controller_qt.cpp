// controllers/ui/drawing_controller_qt.cpp
#include "controllers/ui/drawing_controller_qt.hpp"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "controllers/controller_guard.hpp"
#include "ui/performance/TickUiProfiler.hpp"

namespace tav::controllers {

Qt::CursorShape qt_cursor_shape(ChartCursor cursor) noexcept {
    switch (cursor) {
        case ChartCursor::SIZE_ALL:
            return Qt::SizeAllCursor;
        case ChartCursor::CROSS:
            return Qt::CrossCursor;
        case ChartCursor::SIZE_HORIZONTAL:
            return Qt::SizeHorCursor;
        case ChartCursor::SIZE_VERTICAL:
            return Qt::SizeVerCursor;
        case ChartCursor::SIZE_DIAGONAL_FORWARD:
            return Qt::SizeFDiagCursor;
        case ChartCursor::SIZE_DIAGONAL_BACKWARD:
            return Qt::SizeBDiagCursor;
    }
    return Qt::ArrowCursor;
}

std::optional<Qt::CursorShape> qt_hover_cursor(std::string_view cursor_name) noexcept {
    if (std::optional<ChartCursor> cursor = hover_cursor_for(cursor_name)) {
        return qt_cursor_shape(*cursor);
    }
    return std::nullopt;
}

PanScheduler qt_pan_scheduler(QObject* context) {
    QPointer<QObject> guard(context);
    const bool bound = context != nullptr;
    return [guard, bound](int delay_ms, std::function<void()> flush) {
        auto fire = [guard, bound, flush = std::move(flush)] {
            if (bound && guard.isNull()) {
                return;
            }
            // A timer callback is an exception boundary of its own.
            run_controller_guarded("pan timer", [&] { flush(); });
        };
        if (bound && !guard.isNull()) {
            QTimer::singleShot(delay_ms, guard.data(), std::move(fire));
        } else {
            QTimer::singleShot(delay_ms, std::move(fire));
        }
    };
}

TickUiDragProfiler::TickUiDragProfiler(ui::TickUiProfiler* profiler)
    : profiler_(profiler != nullptr ? profiler : &ui::tick_ui_profiler()) {}

void TickUiDragProfiler::start_drag_profile(std::string_view reason) { profiler_->start_drag_profile(reason); }

void TickUiDragProfiler::count_drag(std::string_view name, std::int64_t amount) { profiler_->count_drag(name, amount); }

void TickUiDragProfiler::measure_drag(std::string_view name, void (*work)(void*), void* context) {
    ui::TickUiProfiler::MeasureDrag scope(*profiler_, name);
    work(context);
}

void TickUiDragProfiler::finish_drag_profile(std::string_view reason) { profiler_->finish_drag_profile(reason); }

void install_qt_drag_services(DrawingDragController& controller) {
    static TickUiDragProfiler profiler;
    controller.set_pan_scheduler(qt_pan_scheduler());
    controller.set_drag_profiler(&profiler);
}

}  // namespace tav::controllers
