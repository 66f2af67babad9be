// providers/ui/ImportConfirmationDialog.hpp
//
// The compact dialog that confirms an import the system understood with
// confidence: one card of what will be imported, the preflight's verdict and
// three ways out. Accepted means "Import"; rejected with
// advanced_mapping_requested() means the user wants the mapping wizard;
// rejected otherwise abandons the import. An import that names no market or
// no exchange (a Yahoo export of "MSFT.csv" says neither) asks for both, with
// the wizard's names; Import waits until both are chosen. The symbol can be
// corrected in place (a file named "GBPUSD5" may hold EURUSD); Import waits
// while it is blank. The title follows the symbol typed, and a pair typed
// while no market is chosen brings its market and exchange along.
#pragma once

#include <QDialog>

#include <string>

#include "providers/imports/ImportPreflight.hpp"
#include "providers/imports/ImportRecords.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tav::providers::ui {

class ImportConfirmationDialog : public QDialog {
    Q_OBJECT

public:
    //! `storage_message`: the workspace check's message when the workspace cannot
    //! be written (a full disk); the panel then says so and Import stays disabled.
    ImportConfirmationDialog(imports::ImportPreview preview, imports::ImportPreflight preflight,
                             QWidget* parent = nullptr, std::string storage_message = {});

    //! The options to import with after acceptance.
    [[nodiscard]] const imports::ImportOptions& resolved_options() const noexcept { return preflight_.options; }
    [[nodiscard]] const imports::ImportPreflight& preflight() const noexcept { return preflight_; }
    [[nodiscard]] bool advanced_mapping_requested() const noexcept { return advanced_mapping_requested_; }

private:
    void build();
    QWidget* build_details_card();
    void refresh_validation();
    void choose_exchange(int index);
    void choose_market(int index);
    void choose_market_exchange(int index);
    void choose_symbol(const QString& text);
    void fill_market_exchanges();
    [[nodiscard]] core::MarketId chosen_market() const;

    imports::ImportPreview preview_;
    imports::ImportPreflight preflight_;
    std::string storage_message_;
    bool advanced_mapping_requested_ = false;
    QComboBox* exchange_selector_ = nullptr;
    QComboBox* market_selector_ = nullptr;
    QLineEdit* symbol_edit_ = nullptr;
    QLabel* title_ = nullptr;
    bool asks_market_ = false;
    //! The options the dialog was opened with, with the symbol as corrected.
    imports::ImportOptions initial_options_;
    QLabel* validation_icon_ = nullptr;
    QLabel* validation_text_ = nullptr;
    QLabel* warnings_text_ = nullptr;
    QPushButton* import_button_ = nullptr;
    QPushButton* advanced_mapping_button_ = nullptr;
};

}  // namespace tav::providers::ui
