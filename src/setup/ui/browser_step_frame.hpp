// setup/ui/browser_step_frame.hpp
//
// The parts of the wizard's browsing steps (symbols, datasets): a list panel
// with its empty-state text beside a details panel, in a box that stacks the
// two in the compact layout. Each list row is a widget whose item holds the
// row's key (symbol or path) under Qt::UserRole.
#pragma once

#include <QString>

class QBoxLayout;
class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace tav::setup_ui {

//! A "WizardSecondaryButton".
QPushButton* make_secondary_button(const QString& text);

struct BrowserFrame {
    //! Goes to the page; owns the rest.
    QWidget* host = nullptr;
    //! Left to right, or top to bottom in the compact layout.
    QBoxLayout* browser = nullptr;
    //! The "WizardBrowserPanel": the list, then the empty-state label, then what the page adds.
    QVBoxLayout* panel_layout = nullptr;
    QFrame* panel = nullptr;
    QListWidget* list = nullptr;
    QLabel* empty_label = nullptr;
};

//! The host, its box and the list panel (not added to the box yet) with a
//! single-selection list and the centred, wrapped `empty_text`.
[[nodiscard]] BrowserFrame make_browser_frame(const QString& empty_text);

struct DetailsPanel {
    QFrame* frame = nullptr;
    QVBoxLayout* layout = nullptr;
    QLabel* title = nullptr;
};

struct DetailsPanelLook {
    int minimum_width = 0;
    int maximum_width = 0;
    int margin_x = 0;
    int margin_y = 0;
    int spacing = 0;
};

//! A "WizardDetailsPanel" of `look` whose first line is `title`.
[[nodiscard]] DetailsPanel make_details_panel(const QString& title, const DetailsPanelLook& look);

//! Adds `row` as the last item of `list`, keyed `key`.
void add_list_row(QListWidget& list, QWidget* row, const QString& key);

//! Empties the list without reporting the change of its current item.
void clear_list_rows(QListWidget& list);

//! Makes the item keyed `key` current, where there is one.
void make_key_current(QListWidget& list, const QString& key);

//! The key of `item`; empty for none.
[[nodiscard]] QString list_item_key(const QListWidgetItem* item);

}  // namespace tav::setup_ui
