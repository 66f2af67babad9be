// ui/performance/UiHeartbeat.cpp
#include "ui/performance/UiHeartbeat.hpp"

#include <memory>
#include <new>

#include <QTimer>
#include <QWidget>

#include "ui/guarded.hpp"
#include "ui/performance/PerfUiTraceDiagnostic.hpp"

namespace tav::ui {
namespace {

const QString HEARTBEAT_OBJECT_NAME = QStringLiteral("tav_ui_heartbeat");

core::Json context_of(const HeartbeatContext& context) {
    if (!context) {
        return core::Json::object();
    }
    core::Json fields = context();
    return fields.is_object() ? fields : core::Json::object();
}

}  // namespace

bool has_ui_heartbeat(const QWidget& widget) {
    return widget.findChild<QTimer*>(HEARTBEAT_OBJECT_NAME, Qt::FindDirectChildrenOnly) != nullptr;
}

bool attach_ui_heartbeat(QWidget& widget, PerfUiTraceDiagnostic& trace, HeartbeatContext context) {
    if (!trace.enabled()) {
        return false;
    }
    if (has_ui_heartbeat(widget)) {
        return true;
    }
    QTimer* timer = nullptr;
    try {
        timer = new QTimer(&widget);
    } catch (const std::bad_alloc&) {
        trace.heartbeat_unavailable(context_of(context));
        return false;
    }
    timer->setObjectName(HEARTBEAT_OBJECT_NAME);
    timer->setInterval(static_cast<int>(PerfUiTraceDiagnostic::HEARTBEAT_INTERVAL_S * 1000.0));
    auto expected_at =
        std::make_shared<double>(trace.clock().monotonic_seconds() + PerfUiTraceDiagnostic::HEARTBEAT_INTERVAL_S);
    QObject::connect(timer, &QTimer::timeout, timer,
                     guarded("UI heartbeat", [&trace, expected_at, context = std::move(context)] {
                         // The context is gathered only for a tick that will be written.
                         const double now = trace.clock().monotonic_seconds();
                         if ((now - *expected_at) * 1000.0 >= 16.0) {
                             trace.heartbeat_fired(*expected_at, context_of(context));
                         } else {
                             trace.heartbeat_fired(*expected_at, core::Json::object());
                         }
                     }));
    timer->start();
    return true;
}

}  // namespace tav::ui
