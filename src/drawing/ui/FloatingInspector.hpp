// drawing/ui/FloatingInspector.hpp
//
// A floating editor surface laid over a host widget (the chart): a frame
// with a drag handle that the user can move anywhere inside the host, that
// keeps `viewport_margin` pixels from the host's edges, remembers where it
// was put (per inspector id, for the life of the process) and is shown and
// hidden only by its owner. Losing focus or the pointer never hides it;
// Escape asks the owner to dismiss it (`dismissRequested`).
//
// Whenever the host is resized or shown, the inspector is pulled back inside
// it, also while hidden and before it was first shown: a new inspector whose
// host is then shown is clamped from (0, 0) to (8, 8) and remembers that, so
// its first showing uses (8, 8) rather than a suggested position.
#pragma once

#include <map>
#include <optional>

#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QToolButton>

class QHBoxLayout;

namespace tav::drawing {

//! Inspector id to position in host pixels, shared by all inspectors; not saved.
class FloatingInspectorPositionStore {
public:
    [[nodiscard]] static std::optional<QPoint> position(const QString& inspector_id);
    static void remember(const QString& inspector_id, QPoint position);
    static void forget(const QString& inspector_id);

private:
    [[nodiscard]] static std::map<QString, QPoint>& entries();
};

class FloatingInspector;

//! The six-dot handle that drags its inspector; never takes focus.
class InspectorDragHandle : public QToolButton {
    Q_OBJECT
public:
    explicit InspectorDragHandle(FloatingInspector* inspector);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    FloatingInspector* inspector_;
};

class FloatingInspector : public QFrame {
    Q_OBJECT
public:
    static constexpr int viewport_margin = 8;

    //! Builds the frame and its body with the handle, watches the host's
    //! resizes and shows, and starts hidden.
    FloatingInspector(QWidget* host, QString inspector_id);
    ~FloatingInspector() override;

    //! Places the inspector on its first showing (the stored position, else
    //! `suggested_position`, else (8, 8)), afterwards only pulls it back
    //! inside; then shows and raises it.
    void show_inspector(std::optional<QPoint> suggested_position = std::nullopt);
    //! Hides it; the position stays.
    void hide_inspector();
    //! The nearest position keeping the margin (the left/top margin wins when
    //! the inspector does not fit).
    [[nodiscard]] QPoint clamped_position(QPoint position) const;
    //! Moves to the clamped position when outside it, and remembers it.
    void ensure_viewport_safe();

    void begin_drag(QPoint global_position);
    void continue_drag(QPoint global_position);
    void end_drag(QPoint global_position);

    [[nodiscard]] QWidget* host() const noexcept { return host_; }
    [[nodiscard]] const QString& inspector_id() const noexcept { return inspector_id_; }
    [[nodiscard]] QHBoxLayout* body_layout() const noexcept { return body_layout_; }
    [[nodiscard]] InspectorDragHandle* drag_handle() const noexcept { return drag_handle_; }
    [[nodiscard]] bool position_initialized() const noexcept { return position_initialized_; }
    [[nodiscard]] bool dragging() const noexcept { return drag_start_global_.has_value(); }

signals:
    void dismissRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QWidget> host_;
    QString inspector_id_;
    QHBoxLayout* body_layout_ = nullptr;
    InspectorDragHandle* drag_handle_ = nullptr;
    std::optional<QPoint> drag_start_global_;
    std::optional<QPoint> drag_start_position_;
    bool position_initialized_ = false;
};

}  // namespace tav::drawing
