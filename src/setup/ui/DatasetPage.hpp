// setup/ui/DatasetPage.hpp
//
// Step 3 of the replay setup wizard: the library's datasets of the chosen
// symbol with provider, source, resolution, coverage, size, health status
// and readiness, narrowed by three filters and a search, in six orders, with
// a details panel. Incomplete datasets stay listed and selectable; the
// context's ready flag tells the wizard whether the user may go on.
#pragma once

#include <QHash>
#include <QString>
#include <vector>

#include "setup/DatasetBrowserRecord.hpp"
#include "setup/WizardLibrarySource.hpp"
#include "setup/ui/WizardPages.hpp"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QVBoxLayout;

namespace tav::setup_ui {

class DatasetBrowserRow;

class DatasetPage final : public DatasetStepPage {
    Q_OBJECT
public:
    DatasetPage(setup::ReplaySetupContext& context, setup::WizardLibrarySource library, QWidget* parent = nullptr);

    void refresh_datasets() override;
    void apply_filters();
    void select_dataset(const QString& path, bool emit_signal = true);
    //! Nothing: every value reads "Not available".
    void update_details(const setup::DatasetBrowserRecord* record);
    void set_compact_layout(bool compact) override;
    void attach_local_data(QWidget& panel) override;

    [[nodiscard]] const std::vector<setup::DatasetBrowserRecord>& records() const noexcept { return records_; }
    [[nodiscard]] QLineEdit* search_field() const noexcept { return search_; }
    [[nodiscard]] QComboBox* provider_filter() const noexcept { return provider_; }
    [[nodiscard]] QComboBox* resolution_filter() const noexcept { return resolution_; }
    [[nodiscard]] QComboBox* source_filter() const noexcept { return source_; }
    [[nodiscard]] QComboBox* sort_combo() const noexcept { return sort_; }
    [[nodiscard]] QCheckBox* verified_only() const noexcept { return verified_; }
    [[nodiscard]] QListWidget* list() const noexcept { return list_; }
    [[nodiscard]] QLabel* empty_state_label() const noexcept { return empty_label_; }
    [[nodiscard]] QLabel* subtitle_label() const noexcept { return subtitle_; }
    [[nodiscard]] QFrame* details_panel() const noexcept { return details_; }
    [[nodiscard]] DatasetBrowserRow* row(const QString& path) const { return rows_.value(path, nullptr); }
    //! The paths of the listed rows, top to bottom.
    [[nodiscard]] QStringList listed_paths() const;
    [[nodiscard]] QString detail_text(const QString& label) const;

private:
    struct DetailRow {
        QString label_text;
        std::string setup::DatasetBrowserRecord::*field = nullptr;
        QLabel* value = nullptr;
    };

    void build_toolbar(QVBoxLayout& page);
    void build_browser(QVBoxLayout& page);
    void rebuild_filter_choices();
    void list_item_chosen(QListWidgetItem* item);
    [[nodiscard]] const setup::DatasetBrowserRecord* find_record(const QString& path) const;

    setup::ReplaySetupContext& context_;
    setup::WizardLibrarySource library_;
    std::vector<setup::DatasetBrowserRecord> records_;
    QHash<QString, DatasetBrowserRow*> rows_;
    QString sort_order_ = QString::fromLatin1(setup::DATASET_SORT_NEWEST_FIRST);
    bool syncing_list_ = false;
    bool compact_ = false;

    QLabel* subtitle_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* provider_ = nullptr;
    QComboBox* resolution_ = nullptr;
    QComboBox* source_ = nullptr;
    QCheckBox* verified_ = nullptr;
    QComboBox* sort_ = nullptr;
    //! The list's panel: the local-file road sits under its buttons, in view beside the list.
    QVBoxLayout* browser_panel_layout_ = nullptr;
    QBoxLayout* browser_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* empty_label_ = nullptr;
    QFrame* details_ = nullptr;
    std::vector<DetailRow> detail_rows_;
};

}  // namespace tav::setup_ui
