// providers/ui/ImportConfirmationDialog.hpp
//
// The compact dialog that confirms an import the system understood with
// confidence: one card of what will be imported, the preflight's verdict and
// three ways out. Accepted means "Import"; rejected with
// advanced_mapping_requested() means the user wants the mapping wizard;
// rejected otherwise abandons the import.
#pragma once

#include <QDialog>

#include "providers/imports/ImportPreflight.hpp"
#include "providers/imports/ImportRecords.hpp"

class QComboBox;
class QLabel;
class QPushButton;

namespace tav::providers::ui {

class ImportConfirmationDialog : public QDialog {
    Q_OBJECT

public:
    ImportConfirmationDialog(imports::ImportPreview preview, imports::ImportPreflight preflight,
                             QWidget* parent = nullptr);

    //! The options to import with after acceptance.
    [[nodiscard]] const imports::ImportOptions& resolved_options() const noexcept { return preflight_.options; }
    [[nodiscard]] const imports::ImportPreflight& preflight() const noexcept { return preflight_; }
    [[nodiscard]] bool advanced_mapping_requested() const noexcept { return advanced_mapping_requested_; }

private:
    void build();
    QWidget* build_details_card();
    void refresh_validation();
    void choose_exchange(int index);

    imports::ImportPreview preview_;
    imports::ImportPreflight preflight_;
    bool advanced_mapping_requested_ = false;
    QComboBox* exchange_selector_ = nullptr;
    QLabel* validation_icon_ = nullptr;
    QLabel* validation_text_ = nullptr;
    QPushButton* import_button_ = nullptr;
    QPushButton* advanced_mapping_button_ = nullptr;
};

}  // namespace tav::providers::ui
