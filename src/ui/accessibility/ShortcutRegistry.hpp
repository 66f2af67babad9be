// ui/accessibility/ShortcutRegistry.hpp
//
// Keyboard shortcuts of one panel: refuses a sequence bound twice (ignoring
// letter case) and documents each binding on its control's tooltip and
// accessible description, "Open Details (Ctrl+D)".
#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QShortcut;
class QWidget;

namespace tav::ui {

struct ShortcutBinding {
    QString name;
    QString sequence;  // Qt's portable text, "Ctrl+F"
    QString description;
    bool operator==(const ShortcutBinding&) const = default;
};

class ShortcutRegistry : public QObject {
    Q_OBJECT
public:
    //! A child of `owner`; the shortcuts are children of `owner` too.
    explicit ShortcutRegistry(QWidget& owner);

    //! Throws ValueError "empty shortcut sequence for {name}" or "shortcut
    //! conflict: {normalized}"; a refused registration changes nothing. The
    //! callback runs inside the slot boundary.
    QShortcut& register_shortcut(const QString& name, const QString& sequence, std::function<void()> callback,
                                 const QString& description = {}, Qt::ShortcutContext context = Qt::WindowShortcut,
                                 QWidget* control = nullptr);

    [[nodiscard]] std::vector<ShortcutBinding> documented_bindings() const;

private:
    QPointer<QWidget> owner_;
    std::vector<std::pair<QString, QPointer<QShortcut>>> shortcuts_;
    std::vector<ShortcutBinding> bindings_;
};

}  // namespace tav::ui
