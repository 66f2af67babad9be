// Fallback names, the audit and the shortcut registry.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

#include "support/EventLoopWait.hpp"
#include "core/Errors.hpp"
#include "ui/accessibility/ShortcutRegistry.hpp"
#include "ui/accessibility/accessibility_audit.hpp"

namespace tav::ui {
namespace {

TEST(Accessibility, DefaultsFillOnlyWhatIsEmptyAndTheAuditReportsGaps) {
    QWidget root;
    auto* layout = new QVBoxLayout(&root);
    auto* save = new QPushButton("&Save");
    auto* table = new QTableWidget(0, 5);
    table->setHorizontalHeaderLabels({"Time", "", "Symbol", "Side", "Size"});
    auto* combo = new QComboBox;
    auto* search = new QLineEdit;
    search->setPlaceholderText("Search");
    auto* named = new QPushButton("Go");
    named->setAccessibleName("Start replay");
    auto* blank = new QPushButton;
    blank->setObjectName("blank");
    for (QWidget* w : std::initializer_list<QWidget*>{save, table, combo, search, named, blank}) {
        layout->addWidget(w);
    }
    EXPECT_EQ(inferred_accessible_name(*save), "Save");
    EXPECT_EQ(inferred_accessible_name(*table), "Data table: Time, Symbol, Side");
    EXPECT_EQ(inferred_accessible_name(*combo), "Selection");
    EXPECT_GT(apply_accessibility_defaults(root), 0);
    EXPECT_EQ(search->accessibleName(), "Search");
    EXPECT_EQ(search->accessibleDescription(), "Search");
    EXPECT_EQ(named->accessibleName(), "Start replay");
    EXPECT_EQ(apply_accessibility_defaults(root), 0);

    root.resize(400, 400);
    root.show();
    // Qt's own inner parts (a table's corner button) may be reported too; ours
    // are the ones with object names.
    const auto named_issues = [&] {
        std::vector<AccessibilityIssue> found;
        for (const AccessibilityIssue& issue : audit_widget_tree(root)) {
            if (issue.object_name != "<unnamed>") {
                found.push_back(issue);
            }
        }
        return found;
    };
    const std::vector<AccessibilityIssue> issues = named_issues();
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0], (AccessibilityIssue{"missing_name", "QPushButton", "blank",
                                             "Enabled interactive control has no accessible name"}));
    layout->removeWidget(blank);
    blank->setGeometry(0, 0, 0, 24);
    blank->setEnabled(false);
    const std::vector<AccessibilityIssue> geometry = named_issues();
    ASSERT_EQ(geometry.size(), 1u);
    EXPECT_EQ(geometry[0].kind, "invalid_geometry");
    EXPECT_EQ(geometry[0].detail, "0x24");
}

TEST(Accessibility, ShortcutRegistryRefusesConflictsAndDocumentsBindings) {
    QWidget owner;
    ShortcutRegistry registry(owner);
    auto* details = new QPushButton(&owner);
    QShortcut& shortcut = registry.register_shortcut("open_details", "ctrl+e", [] {}, {}, Qt::WindowShortcut, details);
    EXPECT_EQ(shortcut.key().toString(QKeySequence::PortableText), "Ctrl+E");
    EXPECT_EQ(details->toolTip(), "Open Details (Ctrl+E)");
    EXPECT_EQ(details->accessibleDescription(), "Open Details (Ctrl+E)");
    try {
        registry.register_shortcut("again", "Ctrl+e", [] {});
        FAIL() << "a conflict must be refused";
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "shortcut conflict: Ctrl+E");
    }
    try {
        registry.register_shortcut("nothing", "", [] {});
        FAIL() << "an empty sequence must be refused";
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "empty shortcut sequence for nothing");
    }
    registry.register_shortcut("find", "Ctrl+F", [] {}, "Find a trade");
    registry.register_shortcut("open_details", "Ctrl+D", [] {});
    EXPECT_EQ(registry.documented_bindings(),
              (std::vector<ShortcutBinding>{{"open_details", "Ctrl+D", ""}, {"find", "Ctrl+F", "Find a trade"}}));
    QWidget other;
    ShortcutRegistry second(other);
    EXPECT_NO_THROW(second.register_shortcut("find", "Ctrl+F", [] {}));
}

}  // namespace
}  // namespace tav::ui

#include <QDialog>
#include <QTest>

#include "ui/accessibility/DialogFocusManager.hpp"

namespace tav::ui {
namespace {

TEST(Accessibility, TabOrderAndDialogFocusReturnToTheOpener) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* table = new QTableWidget(2, 2);
    auto* label = new QWidget;  // no focus
    auto* edit = new QLineEdit;
    auto* disabled = new QPushButton("Off");
    disabled->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{table, label, edit, disabled}) {
        layout->addWidget(w);
    }
    QWidget elsewhere;
    auto* foreign = new QLineEdit(&elsewhere);
    EXPECT_EQ(set_logical_tab_order(window, {edit, label, foreign, table}), (std::vector<QWidget*>{edit, table}));
    window.show();
    const std::vector<QWidget*> focusable = focusable_widgets(window);
    EXPECT_NE(std::find(focusable.begin(), focusable.end(), edit), focusable.end());
    EXPECT_EQ(std::find(focusable.begin(), focusable.end(), disabled), focusable.end());
    EXPECT_EQ(std::find(focusable.begin(), focusable.end(), label), focusable.end());

    window.activateWindow();
    table->setFocus();
    ASSERT_TRUE(test_support::wait_until([&] { return QApplication::focusWidget() == table; }));
    QDialog dialog(&window);
    auto* field = new QLineEdit(&dialog);
    new DialogFocusManager(dialog, field);
    dialog.show();
    ASSERT_TRUE(test_support::wait_until([&] { return QApplication::focusWidget() == field; }));
    dialog.close();
    ASSERT_TRUE(test_support::wait_until([&] { return QApplication::focusWidget() == table; }));
}

}  // namespace
}  // namespace tav::ui
