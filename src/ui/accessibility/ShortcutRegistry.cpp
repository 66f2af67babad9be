// ui/accessibility/ShortcutRegistry.cpp
#include "ui/accessibility/ShortcutRegistry.hpp"

#include <QAbstractButton>
#include <QShortcut>
#include <QWidget>
#include <algorithm>

#include "core/Errors.hpp"
#include "ui/guarded.hpp"
#include "ui/production_ux.hpp"

namespace tav::ui {

ShortcutRegistry::ShortcutRegistry(QWidget& owner) : QObject(&owner), owner_(&owner) {}

QShortcut& ShortcutRegistry::register_shortcut(const QString& name, const QString& sequence,
                                               std::function<void()> callback, const QString& description,
                                               Qt::ShortcutContext context, QWidget* control) {
    const QString normalized = QKeySequence(sequence, QKeySequence::PortableText).toString(QKeySequence::PortableText);
    if (normalized.isEmpty()) {
        throw core::ValueError("empty shortcut sequence for " + name.toStdString());
    }
    for (const ShortcutBinding& binding : bindings_) {
        if (binding.sequence.compare(normalized, Qt::CaseInsensitive) == 0) {
            throw core::ValueError("shortcut conflict: " + normalized.toStdString());
        }
    }
    auto* shortcut = new QShortcut(QKeySequence(normalized, QKeySequence::PortableText), owner_.data());
    shortcut->setContext(context);
    connect(shortcut, &QShortcut::activated, this,
            guarded("Shortcut " + name.toStdString(), [callback = std::move(callback)] {
                if (callback) {
                    callback();
                }
            }));
    const auto old = std::find_if(shortcuts_.begin(), shortcuts_.end(), [&](const auto& e) { return e.first == name; });
    if (old != shortcuts_.end()) {
        if (old->second) {
            old->second->deleteLater();
        }
        old->second = shortcut;  // a name registered again keeps its place
        const auto binding = std::find_if(bindings_.begin(), bindings_.end(), [&](const auto& b) { return b.name == name; });
        *binding = ShortcutBinding{name, normalized, description};
    } else {
        shortcuts_.emplace_back(name, shortcut);
        bindings_.push_back(ShortcutBinding{name, normalized, description});
    }

    if (control != nullptr) {
        QString hint = description;
        if (hint.isEmpty()) {
            if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
                hint = button->text();
            } else if (control->property("text").canConvert<QString>()) {
                hint = control->property("text").toString();
            }
        }
        if (hint.isEmpty()) {
            hint = control->accessibleName();
        }
        if (hint.isEmpty()) {
            hint = title_case(QString(name).replace(QLatin1Char('_'), QLatin1Char(' ')));
        }
        const QString text = QStringLiteral("%1 (%2)").arg(hint, normalized);
        control->setToolTip(text);
        control->setAccessibleDescription(text);
    }
    return *shortcut;
}

std::vector<ShortcutBinding> ShortcutRegistry::documented_bindings() const { return bindings_; }

}  // namespace tav::ui
