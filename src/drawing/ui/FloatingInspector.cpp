// drawing/ui/FloatingInspector.cpp
#include "drawing/ui/FloatingInspector.hpp"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>

#include "drawing/ui/drawing_ui_controls.hpp"
#include "ui/guarded.hpp"

namespace tav::drawing {

// --- FloatingInspectorPositionStore --------------------------------------------------

std::map<QString, QPoint>& FloatingInspectorPositionStore::entries() {
    static std::map<QString, QPoint> positions;
    return positions;
}

std::optional<QPoint> FloatingInspectorPositionStore::position(const QString& inspector_id) {
    const auto& all = entries();
    const auto found = all.find(inspector_id);
    if (found == all.end()) {
        return std::nullopt;
    }
    return found->second;
}

void FloatingInspectorPositionStore::remember(const QString& inspector_id, QPoint position) {
    entries()[inspector_id] = position;
}

void FloatingInspectorPositionStore::forget(const QString& inspector_id) { entries().erase(inspector_id); }

// --- InspectorDragHandle -------------------------------------------------------------

InspectorDragHandle::InspectorDragHandle(FloatingInspector* inspector) : QToolButton(inspector), inspector_(inspector) {
    setObjectName(QStringLiteral("floatingInspectorDragHandle"));
    setIcon(action_icon(QStringLiteral("drag")));
    setToolTip(QStringLiteral("Drag inspector"));
    setCursor(Qt::SizeAllCursor);
    setFixedSize(24, 28);
    setFocusPolicy(Qt::NoFocus);
}

void InspectorDragHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QToolButton::mousePressEvent(event);
        return;
    }
    ui::run_guarded("inspector drag", [&] { inspector_->begin_drag(event->globalPosition().toPoint()); });
    event->accept();
}

void InspectorDragHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        QToolButton::mouseMoveEvent(event);
        return;
    }
    ui::run_guarded("inspector drag", [&] { inspector_->continue_drag(event->globalPosition().toPoint()); });
    event->accept();
}

void InspectorDragHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QToolButton::mouseReleaseEvent(event);
        return;
    }
    ui::run_guarded("inspector drag", [&] { inspector_->end_drag(event->globalPosition().toPoint()); });
    event->accept();
}

// --- FloatingInspector ---------------------------------------------------------------

FloatingInspector::FloatingInspector(QWidget* host, QString inspector_id)
    : QFrame(host), host_(host), inspector_id_(std::move(inspector_id)) {
    setObjectName(QStringLiteral("floatingInspector"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground, true);
    body_layout_ = new QHBoxLayout(this);
    body_layout_->setContentsMargins(6, 5, 6, 5);
    body_layout_->setSpacing(4);
    drag_handle_ = new InspectorDragHandle(this);
    body_layout_->addWidget(drag_handle_);
    if (host != nullptr) {
        host->installEventFilter(this);
    }
    hide();
}

FloatingInspector::~FloatingInspector() {
    if (host_) {
        host_->removeEventFilter(this);
    }
}

QPoint FloatingInspector::clamped_position(QPoint position) const {
    const int m = viewport_margin;
    const int host_width = host_ ? host_->width() : 0;
    const int host_height = host_ ? host_->height() : 0;
    const int largest_x = std::max(m, host_width - width() - m);
    const int largest_y = std::max(m, host_height - height() - m);
    return {std::clamp(position.x(), m, largest_x), std::clamp(position.y(), m, largest_y)};
}

void FloatingInspector::ensure_viewport_safe() {
    const QPoint target = clamped_position(pos());
    if (target != pos()) {
        move(target);
        FloatingInspectorPositionStore::remember(inspector_id_, target);
    }
}

void FloatingInspector::show_inspector(std::optional<QPoint> suggested_position) {
    if (!position_initialized_) {
        const std::optional<QPoint> stored = FloatingInspectorPositionStore::position(inspector_id_);
        const QPoint target = stored.value_or(suggested_position.value_or(QPoint(viewport_margin, viewport_margin)));
        move(clamped_position(target));
        position_initialized_ = true;
    } else {
        ensure_viewport_safe();
    }
    show();
    raise();
}

void FloatingInspector::hide_inspector() { hide(); }

void FloatingInspector::begin_drag(QPoint global_position) {
    drag_start_global_ = global_position;
    drag_start_position_ = pos();
    raise();
}

void FloatingInspector::continue_drag(QPoint global_position) {
    if (!drag_start_global_ || !drag_start_position_) {
        return;
    }
    const QPoint target = clamped_position(*drag_start_position_ + (global_position - *drag_start_global_));
    move(target);
    FloatingInspectorPositionStore::remember(inspector_id_, target);
}

void FloatingInspector::end_drag(QPoint global_position) {
    continue_drag(global_position);
    drag_start_global_.reset();
    drag_start_position_.reset();
    FloatingInspectorPositionStore::remember(inspector_id_, pos());
}

bool FloatingInspector::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        ui::run_guarded("floating inspector host change", [this] { ensure_viewport_safe(); });
    }
    return QFrame::eventFilter(watched, event);
}

void FloatingInspector::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        emit dismissRequested();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace tav::drawing
