// ui/accessibility/accessibility_audit.hpp
//
// Fallback accessible names and descriptions, and an audit of a widget tree.
// Names a window sets itself always win: the defaults only fill what is empty.
#pragma once

#include <QString>
#include <vector>

class QWidget;

namespace tav::ui {

struct AccessibilityIssue {
    QString kind;         // "missing_name" or "invalid_geometry"
    QString widget_type;  // class name
    QString object_name;  // "<unnamed>" when none
    QString detail;
    bool operator==(const AccessibilityIssue&) const = default;
};

//! Mnemonic "&" removed, white space collapsed, trimmed.
[[nodiscard]] QString clean_accessible_text(const QString& text);
[[nodiscard]] QString inferred_accessible_name(const QWidget& widget);
//! Fills missing names and descriptions of `root` and its descendants; returns how many were set.
int apply_accessibility_defaults(QWidget& root);
[[nodiscard]] std::vector<AccessibilityIssue> audit_widget_tree(const QWidget& root, bool visible_only = true);

}  // namespace tav::ui
