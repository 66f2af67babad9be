// ui/accessibility/accessibility_audit.cpp
#include "ui/accessibility/accessibility_audit.hpp"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTabBar>
#include <QWidget>

namespace tav::ui {

QString clean_accessible_text(const QString& text) {
    QString without = text;
    without.remove(QLatin1Char('&'));
    return without.simplified();
}

namespace {

QString form_label_text(const QWidget& widget) {
    for (const QWidget* ancestor = widget.parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        const auto* form = qobject_cast<const QFormLayout*>(ancestor->layout());
        if (form == nullptr) {
            continue;
        }
        if (const auto* label = qobject_cast<const QLabel*>(form->labelForField(const_cast<QWidget*>(&widget)))) {
            const QString text = clean_accessible_text(label->text());
            if (!text.isEmpty()) {
                return text;
            }
        }
    }
    return {};
}

QString item_view_name(const QAbstractItemView& view) {
    const QAbstractItemModel* model = view.model();
    if (model == nullptr) {
        return QStringLiteral("Data view");
    }
    QStringList labels;
    for (int column = 0; column < std::min(4, model->columnCount()); ++column) {
        const QString text = clean_accessible_text(model->headerData(column, Qt::Horizontal).toString());
        if (!text.isEmpty()) {
            labels.append(text);
        }
    }
    return labels.isEmpty() ? QStringLiteral("Data view") : QStringLiteral("Data table: ") + labels.join(QStringLiteral(", "));
}

bool is_interactive(const QWidget& widget) {
    return qobject_cast<const QAbstractButton*>(&widget) || qobject_cast<const QAbstractItemView*>(&widget) ||
           qobject_cast<const QComboBox*>(&widget) || qobject_cast<const QLineEdit*>(&widget) ||
           qobject_cast<const QProgressBar*>(&widget) || qobject_cast<const QTabBar*>(&widget);
}

QList<QWidget*> tree_of(const QWidget& root) {
    QList<QWidget*> widgets{const_cast<QWidget*>(&root)};
    widgets.append(root.findChildren<QWidget*>());
    return widgets;
}

}  // namespace

QString inferred_accessible_name(const QWidget& widget) {
    if (const QString own = clean_accessible_text(widget.accessibleName()); !own.isEmpty()) {
        return own;
    }
    if (const QString label = form_label_text(widget); !label.isEmpty()) {
        return label;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        const QString text = clean_accessible_text(button->text());
        return text.isEmpty() ? clean_accessible_text(button->toolTip()) : text;
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
        const QString placeholder = clean_accessible_text(edit->placeholderText());
        return placeholder.isEmpty() ? edit->objectName() : placeholder;
    }
    if (qobject_cast<const QComboBox*>(&widget) != nullptr) {
        return widget.objectName().isEmpty() ? QStringLiteral("Selection") : widget.objectName();
    }
    if (const auto* view = qobject_cast<const QAbstractItemView*>(&widget)) {
        return item_view_name(*view);
    }
    if (qobject_cast<const QProgressBar*>(&widget) != nullptr) {
        return QStringLiteral("Progress");
    }
    if (qobject_cast<const QTabBar*>(&widget) != nullptr) {
        return QStringLiteral("Workspace tabs");
    }
    return {};
}

int apply_accessibility_defaults(QWidget& root) {
    int count = 0;
    for (QWidget* widget : tree_of(root)) {
        if (clean_accessible_text(widget->accessibleName()).isEmpty()) {
            if (const QString name = inferred_accessible_name(*widget); !name.isEmpty()) {
                widget->setAccessibleName(name);
                ++count;
            }
        }
        if (clean_accessible_text(widget->accessibleDescription()).isEmpty()) {
            QString description = clean_accessible_text(widget->toolTip());
            if (description.isEmpty()) {
                if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
                    description = clean_accessible_text(edit->placeholderText());
                }
            }
            if (!description.isEmpty()) {
                widget->setAccessibleDescription(description);
                ++count;
            }
        }
    }
    return count;
}

std::vector<AccessibilityIssue> audit_widget_tree(const QWidget& root, bool visible_only) {
    std::vector<AccessibilityIssue> issues;
    for (const QWidget* widget : tree_of(root)) {
        if (!is_interactive(*widget) || (visible_only && !widget->isVisible())) {
            continue;
        }
        const QString type = QString::fromLatin1(widget->metaObject()->className());
        const QString object_name = widget->objectName().isEmpty() ? QStringLiteral("<unnamed>") : widget->objectName();
        if (widget->isEnabled() && inferred_accessible_name(*widget).isEmpty()) {
            issues.push_back({QStringLiteral("missing_name"), type, object_name,
                              QStringLiteral("Enabled interactive control has no accessible name")});
        }
        if (widget->width() <= 0 || widget->height() <= 0) {
            issues.push_back({QStringLiteral("invalid_geometry"), type, object_name,
                              QStringLiteral("%1x%2").arg(widget->width()).arg(widget->height())});
        }
    }
    return issues;
}

}  // namespace tav::ui
