// ui/AdaptiveWorkspaceController.hpp
//
// Gives a large window a memory of its geometry (Qt settings "Orvanta
// Simulator" / "WorkspaceLayout") and a responsive width class. The window
// re-lays itself out only when the class changes, never on every resize.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QString>
#include <memory>
#include <vector>

class QGridLayout;
class QWidget;

namespace tav::ui {

struct WorkspaceProfile {
    QString key;
    QSize minimum_size;
    double default_area_ratio = 0.85;
    double minimum_restore_area_ratio = 0.0;
    std::optional<int> max_content_width;
    bool constrain_content = false;
};

//! A window that re-lays itself out per breakpoint. A window may instead
//! offer an invokable `apply_adaptive_breakpoint(QString)`.
class AdaptiveBreakpointTarget {
public:
    virtual ~AdaptiveBreakpointTarget() = default;
    virtual void apply_adaptive_breakpoint(const QString& breakpoint) = 0;
};

//! The width class of an effective width in device-independent pixels.
[[nodiscard]] QString breakpoint_for_width(double effective_width);
//! The profile minimum, giving way on small work areas down to 640 x 480.
[[nodiscard]] QSize effective_minimum_size(const QSize& profile_minimum, const QRect& work_area);
[[nodiscard]] QRect default_workspace_geometry(const QSize& profile_minimum, double area_ratio, const QRect& reference);
[[nodiscard]] bool passes_restore_size_test(const QSize& restored, double restore_ratio, const QSize& effective_minimum,
                                            const QRect& reference);
//! A stored boolean, or the text "1", "yes" or "true" in any case.
[[nodiscard]] bool stored_flag(const QVariant& value);

[[nodiscard]] int columns_for_breakpoint(const QString& breakpoint, int small = 1, int medium = 2, int large = 4,
                                         int ultrawide = 4);
void reflow_grid(QGridLayout& layout, const std::vector<QWidget*>& widgets, int columns);

class AdaptiveWorkspaceController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* ORGANIZATION = "Orvanta Simulator";
    static constexpr const char* APPLICATION = "WorkspaceLayout";
    static inline const QString SMALL = QStringLiteral("small");
    static inline const QString MEDIUM = QStringLiteral("medium");
    static inline const QString LARGE = QStringLiteral("large");
    static inline const QString ULTRAWIDE = QStringLiteral("ultrawide");

    //! A child of `window`, installed as its event filter. `settings` is the
    //! store to use (tests); by default Qt's per-user one above.
    AdaptiveWorkspaceController(QWidget& window, WorkspaceProfile profile, QSettings* settings = nullptr);

    void restore();
    void remember();
    QString apply_adaptive_layout();
    [[nodiscard]] QString breakpoint() const;
    [[nodiscard]] const WorkspaceProfile& profile() const noexcept { return profile_; }
    //! Whether the controller itself remembers the geometry when its window
    //! closes, before the window's own close handling runs. Off by default:
    //! windows that may refuse or delay a close call `remember` themselves.
    void set_remember_on_close(bool enabled) noexcept { remember_on_close_ = enabled; }
    [[nodiscard]] bool remembers_on_close() const noexcept { return remember_on_close_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] QRect reference_area() const;
    void apply_default_geometry();
    void report(const QString& breakpoint);

    QPointer<QWidget> window_;
    WorkspaceProfile profile_;
    std::unique_ptr<QSettings> owned_settings_;
    QSettings* settings_;
    bool restoring_ = false;
    bool remember_on_close_ = false;
    QString last_breakpoint_;
};

//! Builds a profile (restore ratio 0), attaches a controller that remembers
//! the geometry on close, and restores. `settings` as for the controller.
AdaptiveWorkspaceController& configure_adaptive_workspace(QWidget& window, const QString& key,
                                                          const QSize& minimum_size, double default_area_ratio = 0.85,
                                                          QSettings* settings = nullptr);

}  // namespace tav::ui
