// providers/ui/CSVImportMappingWizard.hpp
//
// The seven-page wizard in which the user maps an import by hand: file
// analysis, column roles, timestamp settings, instrument, sample, optional
// import profile and confirmation. It returns options and a profile; it never
// imports on its own. The rules live in imports::ImportMappingChoices; the
// wizard moves values between its controls and them.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QWizard>

#include "providers/imports/ImportMappingChoices.hpp"
#include "providers/imports/ImportProfile.hpp"
#include "providers/imports/ImportRecords.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QVBoxLayout;
class QWizardPage;

namespace tav::providers::ui {

class CSVImportMappingWizard : public QWizard {
    Q_OBJECT

public:
    //! Shows a warning that keeps the user on a page; a message box by default.
    using WarningPort = std::function<void(const QString& title, const QString& text)>;
    //! Looks at the source again with other options (throws its failure).
    using PreviewPort = std::function<imports::ImportPreview(const imports::ImportOptions& options)>;

    //! With a `repreview` port the Column Mapping page offers "First row is
    //! data" and the delimiter (changing either reads the source again and
    //! remaps the columns), and
    //! the Preview page shows the sample as the choices made read it.
    CSVImportMappingWizard(imports::ImportSource source, imports::ImportPreview preview,
                           imports::ImportOptions base_options, QWidget* parent = nullptr, WarningPort warn = {},
                           PreviewPort repreview = {});

    [[nodiscard]] imports::ImportOptions resolved_options() const;
    //! A new profile when the user asked to save the mapping under a name.
    [[nodiscard]] std::optional<imports::ImportProfile> import_profile() const;
    [[nodiscard]] bool validateCurrentPage() override;
    //! Tall enough for the tallest page's card whole (a lower screen makes it scroll).
    [[nodiscard]] QSize sizeHint() const override;

    //! The current live validation, as the inline labels show it.
    [[nodiscard]] const imports::MappingValidation& live_validation() const noexcept { return validation_; }
    //! The source as the choices made read it (the first look without a
    //! `repreview` port): what the import will hold.
    [[nodiscard]] const imports::ImportPreview& confirmed_preview() const noexcept { return look_; }

    //! "Import": taken only when the source, read again with the final
    //! choices, still passes the live validation.
    void accept() override;

private:
    struct Page {
        QWizardPage* page;
        QVBoxLayout* card;
    };
    Page add_page(QWizardPage* page, const char* title, const char* subtitle);
    void build_file_analysis_page();
    void build_column_mapping_page();
    void build_timestamp_page();
    void build_instrument_page();
    void build_preview_page();
    void build_profile_page();
    void build_confirm_page();
    QLabel* add_inline_validation(QVBoxLayout* card);
    void connect_live_validation();

    [[nodiscard]] imports::ImportMappingChoices choices() const;
    void refresh_validation();
    void fill_file_analysis();
    void fill_role_combos();
    //! The sample of `look`: its rows, parsed times and warnings.
    void fill_sample_table(const imports::ImportPreview& look);
    //! Reads the source again with the choices made so far, when they changed
    //! since the last look: the live validation, the sample and the summary
    //! judge what the import would read, not what detection guessed.
    void read_with_choices();
    //! What a look depends on: the mapping, the timestamp settings, the zone and the instrument.
    [[nodiscard]] std::string reading_key() const;
    //! Reads the source again with the first row as data or as the header.
    void apply_first_row_choice(bool data);
    //! Reads the source again with the delimiter typed (any one character).
    void apply_delimiter_choice();
    //! Reads the source again with metadata `key` set to `value`, the columns
    //! mapped afresh; false (the reason shown) when it cannot be read so.
    bool read_source_again(const char* key, const core::Json& value);

    imports::ImportSource source_;
    imports::ImportPreview preview_;
    imports::ImportOptions base_options_;
    WarningPort warn_;
    PreviewPort repreview_;
    imports::ImportMappingChoices initial_;
    imports::MappingValidation validation_;
    imports::ImportPreview look_;
    std::string look_key_;
    //! Why the last look failed ("" when it did not).
    QString look_failure_;

    std::vector<QLabel*> analysis_values_;
    QCheckBox* first_row_is_data_ = nullptr;
    QLineEdit* delimiter_ = nullptr;
    QTableWidget* sample_table_ = nullptr;
    QLabel* preview_warnings_ = nullptr;
    std::array<QComboBox*, imports::ROLE_LABELS.size()> role_combos_{};
    QLineEdit* timestamp_format_ = nullptr;
    QComboBox* timezone_ = nullptr;
    QComboBox* date_order_ = nullptr;
    QComboBox* unix_unit_ = nullptr;
    QLineEdit* symbol_ = nullptr;
    QLineEdit* source_symbol_ = nullptr;
    QComboBox* market_ = nullptr;
    QComboBox* exchange_ = nullptr;
    QLineEdit* timeframe_ = nullptr;
    QCheckBox* save_profile_ = nullptr;
    QLineEdit* profile_name_ = nullptr;
    QLineEdit* profile_pattern_ = nullptr;
    std::vector<QLabel*> inline_labels_;
    QWizardPage* confirm_page_ = nullptr;
    QLabel* confirm_summary_ = nullptr;
};

}  // namespace tav::providers::ui
