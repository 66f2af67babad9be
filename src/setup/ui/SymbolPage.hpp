// setup/ui/SymbolPage.hpp
//
// Step 2 of the replay setup wizard: the library's symbols of the chosen
// market, one row each, with a search field, a favourites filter, four sort
// orders and a details panel. The list's current item and the rows'
// `selected` marks follow one selection, kept in the context's
// `selected_symbol`; a guard keeps the page's own list updates from being
// taken for the user's. The search field keeps the keyboard focus while the
// list is rebuilt under it, so typing is never interrupted.
#pragma once

#include <QHash>
#include <QString>
#include <vector>

#include "setup/SymbolBrowserRecord.hpp"
#include "setup/WizardLibrarySource.hpp"
#include "setup/ui/SymbolBrowserPreferences.hpp"
#include "setup/ui/WizardPages.hpp"

class QBoxLayout;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QVBoxLayout;

namespace tav::setup_ui {

class SymbolBrowserRow;

class SymbolPage final : public SymbolStepPage {
    Q_OBJECT
public:
    SymbolPage(setup::ReplaySetupContext& context, setup::WizardLibrarySource library,
               SymbolBrowserPreferences preferences = SymbolBrowserPreferences(), QWidget* parent = nullptr);

    void refresh_symbols() override;
    void apply_filters();
    void select_symbol(const QString& symbol, bool emit_signal = true, bool sync_list_focus = true);
    void toggle_favorite(const QString& symbol);
    void focus_search(bool select_all = true);
    void clear_search();
    //! Nothing clears the panel.
    void update_details(const setup::SymbolBrowserRecord* record);
    void set_compact_layout(bool compact) override;
    [[nodiscard]] bool has_records() const override { return !records_.empty(); }

    [[nodiscard]] const std::vector<setup::SymbolBrowserRecord>& records() const noexcept { return records_; }
    [[nodiscard]] QLineEdit* search_field() const noexcept { return search_; }
    [[nodiscard]] QComboBox* sort_combo() const noexcept { return sort_; }
    [[nodiscard]] QPushButton* favorites_button() const noexcept { return favorites_; }
    [[nodiscard]] QListWidget* list() const noexcept { return list_; }
    [[nodiscard]] QLabel* empty_state_label() const noexcept { return empty_label_; }
    [[nodiscard]] QWidget* empty_state_buttons() const noexcept { return empty_buttons_; }
    [[nodiscard]] QLabel* subtitle_label() const noexcept { return subtitle_; }
    [[nodiscard]] QFrame* details_panel() const noexcept { return details_; }
    //! The row of a symbol in the list, or nothing.
    [[nodiscard]] SymbolBrowserRow* row(const QString& symbol) const { return rows_.value(symbol, nullptr); }
    //! The shown value of a details row ("Ticker", "Coverage", ...), empty when hidden.
    [[nodiscard]] QString detail_text(const QString& label) const;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct DetailRow {
        QString label_text;
        std::string setup::SymbolBrowserRecord::*field = nullptr;
        int group = 0;
        QLabel* label = nullptr;
        QLabel* value = nullptr;
    };

    void build_toolbar(QVBoxLayout& page);
    void build_browser(QVBoxLayout& page);
    void list_item_chosen(QListWidgetItem* item);
    [[nodiscard]] const setup::SymbolBrowserRecord* find_record(const QString& symbol) const;
    void focus_search_later();

    setup::ReplaySetupContext& context_;
    setup::WizardLibrarySource library_;
    SymbolBrowserPreferences preferences_;
    std::vector<setup::SymbolBrowserRecord> records_;
    QHash<QString, SymbolBrowserRow*> rows_;
    QString sort_order_ = QString::fromLatin1(setup::SYMBOL_SORT_ALPHABETICAL);
    bool syncing_list_ = false;
    bool compact_ = false;

    QLabel* subtitle_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* sort_ = nullptr;
    QPushButton* filters_ = nullptr;
    QPushButton* favorites_ = nullptr;
    QBoxLayout* browser_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* empty_label_ = nullptr;
    QWidget* empty_buttons_ = nullptr;
    QFrame* details_ = nullptr;
    std::vector<QLabel*> group_titles_;
    std::vector<DetailRow> detail_rows_;
};

}  // namespace tav::setup_ui
