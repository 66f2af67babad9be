// providers/ui/CSVImportMappingWizard.cpp
#include "providers/ui/CSVImportMappingWizard.hpp"

#include <algorithm>
#include <utility>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWizardPage>

#include "core/MarketIdentifiers.hpp"
#include "providers/imports/CSVImportAdapter.hpp"
#include "providers/imports/ImportReviewText.hpp"
#include "ui/VerticalScrollArea.hpp"
#include "ui/guarded.hpp"
#include "ui/qt_text.hpp"

namespace tav::providers::ui {

namespace {

using tav::ui::qs;

constexpr int DATE_TIME_ENTRY = Qt::UserRole + 1;

const char* const STYLE = R"(
QWizard, QWizardPage { background: #10151c; color: #e8edf3; }
QWizard > .QWidget > .QWidget { background: #10151c; }
QLabel { color: #dbe3ec; }
QLabel#stepProgress { color: #6f9fc8; font-weight: bold; font-size: 10px; }
QFrame#wizardCard { background: #171e27; border: 1px solid #293442; border-radius: 8px; }
QScrollArea#wizardCardScroll { background: transparent; }
QLabel#inlineValidation { background: #251f15; border: 1px solid #5c4a28; border-radius: 6px; color: #e7be68;
                          padding: 9px 11px; }
QLabel#inlineValidation[ready="true"] { background: #13251f; border: 1px solid #285b49; color: #83d9b6; }
QLineEdit, QComboBox { min-height: 32px; padding: 0 9px; background: #111820; color: #edf2f7;
                       border: 1px solid #3b4a5c; border-radius: 5px; }
QTableWidget { background: #111820; alternate-background-color: #151d26; color: #e4ebf2; gridline-color: #2b3744;
               border: 1px solid #344150; }
QHeaderView, QTableCornerButton::section { background: #202b37; border: none; }
QHeaderView::section { background: #202b37; color: #bfcbd8; border: none; padding: 7px; }
QPushButton { min-height: 34px; padding: 0 15px; border-radius: 6px; border: 1px solid #3a4757;
              background: #1b2530; color: #dce5ee; font-weight: 600; font-size: 12px; }
QPushButton:hover { background: #253241; }
QPushButton:default { background: #0879d1; border: 1px solid #168be8; color: white; }
QPushButton:disabled { color: #697582; background: #202a34; border: 1px solid #2d3741; }
)";

//! The last page: "Import" is enabled only when the live validation is ready.
class ConfirmImportPage final : public QWizardPage {
public:
    using QWizardPage::QWizardPage;
    [[nodiscard]] bool isComplete() const override { return ready_; }
    void set_ready(bool ready) {
        if (ready != ready_) {
            ready_ = ready;
            emit completeChanged();
        }
    }

private:
    bool ready_ = false;
};

QLabel* wrapped(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

QComboBox* entries_combo(const char* accessible_name, auto entries, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setAccessibleName(accessible_name);
    for (const std::string_view entry : entries) {
        combo->addItem(qs(entry), qs(entry));
    }
    return combo;
}

template <class E>
QComboBox* enum_combo(const char* accessible_name, E selected, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setAccessibleName(accessible_name);
    for (const auto& [member, text] : core::EnumText<E>::VALUES) {
        combo->addItem(qs(imports::market_choice_label(text)), qs(text));
        if (member == selected) {
            combo->setCurrentIndex(combo->count() - 1);
        }
    }
    return combo;
}

//! The delimiter a look read the file with, a tab written "\\t".
QString delimiter_text(const imports::ImportPreview& look) {
    const std::string delimiter = look.metadata.is_object() ? look.metadata.value("delimiter", std::string(",")) : ",";
    return delimiter == "\t" ? QStringLiteral("\\t") : qs(delimiter);
}

template <class E>
E enum_choice(const QComboBox* combo) {
    return core::parse_enum_strict<E>(combo->currentData().toString().toStdString());
}

}  // namespace

CSVImportMappingWizard::CSVImportMappingWizard(imports::ImportSource source, imports::ImportPreview preview,
                                               imports::ImportOptions base_options, QWidget* parent,
                                               WarningPort warn, PreviewPort repreview)
    : QWizard(parent),
      source_(std::move(source)),
      preview_(std::move(preview)),
      base_options_(std::move(base_options)),
      warn_(std::move(warn)),
      repreview_(std::move(repreview)),
      initial_(imports::ImportMappingChoices::from_preview(preview_, base_options_)),
      look_(preview_) {
    if (!warn_) {
        warn_ = [this](const QString& title, const QString& text) { QMessageBox::warning(this, title, text); };
    }
    setWindowTitle("Universal CSV Import Mapping");
    setAccessibleName("Universal CSV import mapping wizard");
    setWizardStyle(QWizard::ModernStyle);
    setMinimumSize(820, 620);
    setButtonText(QWizard::FinishButton, "Import");
    setOption(QWizard::NoBackButtonOnStartPage);
    setStyleSheet(STYLE);

    build_file_analysis_page();
    build_column_mapping_page();
    build_timestamp_page();
    build_instrument_page();
    build_preview_page();
    build_profile_page();
    build_confirm_page();
    // The first look was read with the choices the controls start with.
    look_key_ = reading_key();
    connect_live_validation();
    refresh_validation();
}

QSize CSVImportMappingWizard::sizeHint() const {
    // The cards' scroll areas ask for a bounded height: the wizard asks for
    // its tallest card whole, and a lower screen makes the cards scroll.
    int taller = 0;
    for (const QScrollArea* scroll : findChildren<QScrollArea*>("wizardCardScroll")) {
        taller = std::max(taller, scroll->widget()->sizeHint().height() - scroll->sizeHint().height());
    }
    const QSize plain = QWizard::sizeHint();
    return {plain.width(), plain.height() + std::max(0, taller)};
}

CSVImportMappingWizard::Page CSVImportMappingWizard::add_page(QWizardPage* page, const char* title,
                                                             const char* subtitle) {
    page->setTitle(title);
    page->setSubTitle(subtitle);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(18, 12, 18, 18);
    layout->setSpacing(14);
    auto* step = new QLabel(QString("STEP %1 OF 7").arg(pageIds().size() + 1), page);
    step->setObjectName("stepProgress");
    layout->addWidget(step);
    auto* journey = wrapped("File Analysis -> Column Mapping -> Timestamp Settings -> Instrument Settings -> "
                            "Preview and Validation -> Import Profile -> Confirm Import",
                            page);
    journey->setObjectName("stepProgress");
    layout->addWidget(journey);
    // The card scrolls where the screen is too low for its rows (the eleven
    // column lists at 1280 x 720), instead of its rows being squeezed over each other.
    auto* card = new QFrame;
    card->setObjectName("wizardCard");
    auto* card_layout = new QVBoxLayout(card);
    card_layout->setContentsMargins(20, 18, 20, 18);
    card_layout->setSpacing(12);
    layout->addWidget(tav::ui::vertical_scroll_area(card, "wizardCardScroll", page), 1);
    addPage(page);
    return {page, card_layout};
}

QLabel* CSVImportMappingWizard::add_inline_validation(QVBoxLayout* card) {
    auto* label = wrapped(QString(), card->parentWidget());
    label->setObjectName("inlineValidation");
    card->addWidget(label);
    inline_labels_.push_back(label);
    return label;
}

void CSVImportMappingWizard::build_file_analysis_page() {
    const Page page = add_page(new QWizardPage(this), "File Analysis",
                               "Review the detected file structure before mapping.");
    auto* form = new QFormLayout();
    for (const auto& [label, value] : imports::file_analysis_rows(source_, preview_)) {
        auto* text = new QLabel(qs(value), page.page);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(qs(label), text);
        analysis_values_.push_back(text);
    }
    page.card->addLayout(form);
    page.card->addWidget(wrapped("Quick validation checks file structure, encoding, delimiter, header detection and "
                                 "sample rows before import mapping.",
                                 page.page));
    page.card->addStretch(1);
}

void CSVImportMappingWizard::build_column_mapping_page() {
    const Page page =
        add_page(new QWizardPage(this), "Column Mapping", "Map source columns to market-data semantics.");
    if (repreview_) {
        first_row_is_data_ = new QCheckBox("First row is data", page.page);
        first_row_is_data_->setAccessibleName("First row is data");
        first_row_is_data_->setToolTip("Read the file's first row as a row of data rather than as column names.");
        const auto has_header = preview_.metadata.is_object() ? preview_.metadata.find("has_header")
                                                              : preview_.metadata.end();
        first_row_is_data_->setChecked(has_header != preview_.metadata.end() && has_header->is_boolean() &&
                                       !has_header->get<bool>());
        connect(first_row_is_data_, &QCheckBox::toggled, this,
                tav::ui::guarded("CSVImportMappingWizard.first_row",
                                 [this](bool checked) { apply_first_row_choice(checked); }));
        page.card->addWidget(first_row_is_data_);

        auto* separator = new QFormLayout();
        delimiter_ = new QLineEdit(delimiter_text(preview_), page.page);
        delimiter_->setAccessibleName("Source delimiter");
        delimiter_->setMaxLength(2);
        delimiter_->setToolTip("The one character between the cells of a row; \\t for a tab.");
        connect(delimiter_, &QLineEdit::editingFinished, this,
                tav::ui::guarded("CSVImportMappingWizard.delimiter", [this] { apply_delimiter_choice(); }));
        separator->addRow("Delimiter", delimiter_);
        page.card->addLayout(separator);
    }
    auto* form = new QFormLayout();
    for (std::size_t i = 0; i < imports::ROLE_LABELS.size(); ++i) {
        auto* combo = new QComboBox(page.page);
        combo->setAccessibleName("Map " + qs(imports::ROLE_LABELS[i].label));
        role_combos_[i] = combo;
        form->addRow(qs(imports::ROLE_LABELS[i].label), combo);
    }
    fill_role_combos();
    page.card->addLayout(form);
    page.card->addWidget(wrapped("Required fields are validated before continuing. Duplicate mappings are blocked. "
                                 "Optional fields can remain unmapped.",
                                 page.page));
    page.card->addStretch(1);
    add_inline_validation(page.card);
}

void CSVImportMappingWizard::build_timestamp_page() {
    const Page page = add_page(new QWizardPage(this), "Timestamp Settings",
                               "Resolve timezone and date-order ambiguity explicitly.");
    auto* form = new QFormLayout();
    timestamp_format_ = new QLineEdit(page.page);
    timestamp_format_->setAccessibleName("Timestamp format");
    timestamp_format_->setPlaceholderText("Automatic or explicit strftime format");
    form->addRow("Timestamp format", timestamp_format_);

    timezone_ = new QComboBox(page.page);
    timezone_->setEditable(true);
    timezone_->setAccessibleName("Source timezone");
    timezone_->addItem(QString());
    for (const std::string& zone : imports::timezone_choices()) {
        timezone_->addItem(qs(zone));
    }
    if (!initial_.timezone_text.empty()) {
        const int found = timezone_->findText(qs(initial_.timezone_text));
        if (found >= 0) {
            timezone_->setCurrentIndex(found);
        } else {
            timezone_->setCurrentText(qs(initial_.timezone_text));
        }
    }
    form->addRow("Source timezone", timezone_);

    date_order_ = entries_combo("Date order", imports::DATE_ORDER_ENTRIES, page.page);
    form->addRow("Date order", date_order_);
    unix_unit_ = entries_combo("Unix timestamp unit", imports::UNIX_UNIT_ENTRIES, page.page);
    form->addRow("Unix unit", unix_unit_);
    page.card->addLayout(form);
    page.card->addWidget(wrapped("Timezone, encoding and timestamp ambiguity are resolved here before records are "
                                 "normalized into Universal Dataset time.",
                                 page.page));
    page.card->addStretch(1);
    add_inline_validation(page.card);
}

void CSVImportMappingWizard::build_instrument_page() {
    const Page page = add_page(new QWizardPage(this), "Instrument Settings",
                               "Confirm identity; no exchange is assumed silently.");
    auto* form = new QFormLayout();
    symbol_ = new QLineEdit(qs(initial_.symbol), page.page);
    symbol_->setAccessibleName("Canonical import symbol");
    form->addRow("Symbol", symbol_);
    source_symbol_ = new QLineEdit(qs(initial_.source_symbol), page.page);
    source_symbol_->setAccessibleName("Source file symbol");
    form->addRow("Source symbol", source_symbol_);
    market_ = enum_combo("Import market", initial_.market, page.page);
    form->addRow("Market", market_);
    exchange_ = enum_combo("Import exchange", initial_.exchange, page.page);
    form->addRow("Exchange", exchange_);
    timeframe_ = new QLineEdit(qs(initial_.timeframe), page.page);
    timeframe_->setAccessibleName("Import timeframe");
    form->addRow("Timeframe", timeframe_);
    page.card->addLayout(form);
    page.card->addWidget(wrapped("Unsupported symbols, market mismatch, exchange ambiguity and resolution mismatch "
                                 "are resolved before publication.",
                                 page.page));
    page.card->addStretch(1);
    add_inline_validation(page.card);
}

void CSVImportMappingWizard::build_preview_page() {
    const Page page = add_page(new QWizardPage(this), "Preview and Validation",
                               "Review the bounded sample and detected diagnostics.");
    sample_table_ = new QTableWidget(page.page);
    sample_table_->setAccessibleName("Import preview rows");
    sample_table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sample_table_->setAlternatingRowColors(true);
    page.card->addWidget(sample_table_, 1);
    preview_warnings_ = wrapped(QString(), page.page);
    page.card->addWidget(preview_warnings_);
    fill_sample_table(preview_);
    page.card->addWidget(wrapped("Validation highlights missing timestamps, invalid prices, invalid volume, duplicate "
                                 "records, timezone issues and encoding issues when detected.",
                                 page.page));
}

void CSVImportMappingWizard::fill_file_analysis() {
    const auto rows = imports::file_analysis_rows(source_, preview_);
    for (std::size_t i = 0; i < rows.size() && i < analysis_values_.size(); ++i) {
        analysis_values_[i]->setText(qs(rows[i].value));
    }
}

void CSVImportMappingWizard::fill_role_combos() {
    const auto split = imports::date_time_columns(preview_);
    for (std::size_t i = 0; i < imports::ROLE_LABELS.size(); ++i) {
        QComboBox* combo = role_combos_[i];
        const QSignalBlocker quiet(combo);
        combo->clear();
        combo->addItem("Not mapped", QString());
        const bool timestamp = imports::ROLE_LABELS[i].role == imports::ImportColumnRole::TIMESTAMP;
        if (timestamp && split) {
            combo->addItem(qs(imports::DATE_TIME_COLUMNS_ENTRY), QString());
            combo->setItemData(combo->count() - 1, true, DATE_TIME_ENTRY);
            combo->setItemData(combo->count() - 1,
                               QString("%1 + %2").arg(qs(split->first), qs(split->second)), Qt::ToolTipRole);
        }
        for (const auto& column : preview_.columns) {
            combo->addItem(qs(column), qs(column));
        }
        if (timestamp && initial_.timestamp_from_date_time && split) {
            combo->setCurrentIndex(1);
        } else if (!initial_.columns[i].empty()) {
            combo->setCurrentIndex(std::max(0, combo->findData(qs(initial_.columns[i]))));
        }
    }
}

void CSVImportMappingWizard::fill_sample_table(const imports::ImportPreview& look) {
    const imports::SampleTable sample = imports::preview_sample_table(look);
    sample_table_->clear();
    sample_table_->setRowCount(static_cast<int>(sample.rows.size()));
    sample_table_->setColumnCount(static_cast<int>(sample.headers.size()));
    QStringList headers;
    for (const auto& header : sample.headers) {
        headers << qs(header);
    }
    sample_table_->setHorizontalHeaderLabels(headers);
    for (std::size_t r = 0; r < sample.rows.size(); ++r) {
        for (std::size_t c = 0; c < sample.rows[r].size(); ++c) {
            sample_table_->setItem(static_cast<int>(r), static_cast<int>(c),
                                   new QTableWidgetItem(qs(sample.rows[r][c])));
        }
    }
    sample_table_->resizeColumnsToContents();
    QStringList warnings;
    for (const auto& warning : look.warnings) {
        warnings << qs(warning);
    }
    if (!look_failure_.isEmpty()) {
        warnings << look_failure_;
    }
    preview_warnings_->setText(warnings.isEmpty() ? "No preview warnings." : warnings.join('\n'));
}

std::string CSVImportMappingWizard::reading_key() const {
    const imports::ImportOptions options = resolved_options();
    core::Json key = core::Json::object();
    for (const auto& [role, column] : options.column_mapping.roles) {
        key["roles"][std::string(core::enum_text(role))] = column;
    }
    for (const auto& [field, column] : options.column_mapping.custom_fields) {
        key["fields"][field] = column;
    }
    for (const char* setting : {"timestamp_format", "date_order", "unix_unit"}) {
        key[setting] = options.metadata_text(setting);
    }
    key["zone"] = options.timezone.timezone_name;
    // A chosen exchange settles the preview's own warning about it.
    key["market"] = options.market_id.text();
    key["exchange"] = options.exchange_id.text();
    return key.dump();
}

void CSVImportMappingWizard::read_with_choices() {
    if (!repreview_) {
        return;
    }
    std::string key = reading_key();
    if (key == look_key_) {
        return;
    }
    look_key_ = std::move(key);
    try {
        look_ = repreview_(resolved_options());
        look_failure_.clear();
    } catch (const std::exception& error) {
        // The sample stays as first read; the reason is shown with its warnings.
        look_ = preview_;
        look_failure_ = qs(error.what());
    }
    fill_sample_table(look_);
}

void CSVImportMappingWizard::apply_first_row_choice(bool data) {
    if (!read_source_again("first_row_is_data", data)) {
        const QSignalBlocker quiet(first_row_is_data_);
        first_row_is_data_->setChecked(!data);
    }
}

void CSVImportMappingWizard::apply_delimiter_choice() {
    const std::string typed = delimiter_->text().toStdString();
    const std::optional<char> chosen = imports::CSVImportAdapter::usable_delimiter(typed);
    const QString shown = delimiter_text(preview_);
    if (delimiter_->text() == shown) {
        return;
    }
    if (!chosen) {
        delimiter_->setText(shown);
        warn_("Invalid Delimiter", "The delimiter is one character other than a letter, a digit or a quote; "
                                   "type \\t for a tab.");
        return;
    }
    if (!read_source_again(imports::CSVImportAdapter::DELIMITER_CHOICE_KEY,
                           *chosen == '\t' ? std::string("\\t") : std::string(1, *chosen))) {
        delimiter_->setText(shown);
    }
}

bool CSVImportMappingWizard::read_source_again(const char* key, const core::Json& value) {
    imports::ImportOptions options = base_options_;
    if (!options.metadata.is_object()) {
        options.metadata = imports::empty_metadata();
    }
    options.metadata[key] = value;
    // The columns change names: a mapping by the old names no longer holds.
    options.column_mapping = {};
    std::optional<imports::ImportPreview> fresh;
    QString failure;
    try {
        fresh = repreview_(options);
    } catch (const std::exception& error) {
        failure = qs(error.what());
    }
    if (!fresh) {
        warn_("File Analysis", failure);
        return false;
    }
    base_options_ = std::move(options);
    preview_ = std::move(*fresh);
    look_ = preview_;
    look_failure_.clear();
    initial_ = imports::ImportMappingChoices::from_preview(preview_, base_options_);
    fill_file_analysis();
    fill_role_combos();
    look_key_ = reading_key();
    fill_sample_table(preview_);
    if (delimiter_ != nullptr) {
        delimiter_->setText(delimiter_text(preview_));
    }
    refresh_validation();
    return true;
}

void CSVImportMappingWizard::build_profile_page() {
    const Page page = add_page(new QWizardPage(this), "Import Profile",
                               "Optionally save this mapping for matching future files.");
    save_profile_ = new QCheckBox("Save this mapping as an import profile", page.page);
    save_profile_->setToolTip("Save source compatibility and mapping for future files with the same structure.");
    page.card->addWidget(save_profile_);
    auto* form = new QFormLayout();
    profile_name_ = new QLineEdit(page.page);
    profile_name_->setAccessibleName("Import profile name");
    profile_name_->setPlaceholderText("Profile name");
    form->addRow("Name", profile_name_);
    profile_pattern_ = new QLineEdit(page.page);
    profile_pattern_->setAccessibleName("Import profile filename pattern");
    profile_pattern_->setPlaceholderText("Optional filename regular expression");
    form->addRow("Filename pattern", profile_pattern_);
    page.card->addLayout(form);
    page.card->addWidget(wrapped("Profiles are optional. If no compatible profile exists, keep this mapping for the "
                                 "current import only.",
                                 page.page));
    page.card->addStretch(1);
}

void CSVImportMappingWizard::build_confirm_page() {
    const Page page = add_page(new ConfirmImportPage(this), "Confirm Import",
                               "The dataset is validated and staged before atomic publication.");
    confirm_page_ = page.page;
    confirm_summary_ = wrapped(QString(), page.page);
    confirm_summary_->setAccessibleName("Import summary");
    page.card->addWidget(confirm_summary_);
    page.card->addWidget(wrapped("The file is read whole and checked before it is stored; a failed or cancelled "
                                 "import leaves the stored datasets as they were.",
                                 page.page));
    page.card->addWidget(wrapped("After import, the Historical Data Manager refreshes repository state and "
                                 "verification history so the dataset can be selected for Replay Setup.",
                                 page.page));
    page.card->addStretch(1);
    add_inline_validation(page.card);
}

void CSVImportMappingWizard::connect_live_validation() {
    auto refresh = tav::ui::guarded("CSVImportMappingWizard.validation", [this] { refresh_validation(); });
    // What changes how the rows are read is read again at once; a zone typed
    // letter by letter is judged as it is typed and read on the next page.
    auto reread = tav::ui::guarded("CSVImportMappingWizard.reread", [this] {
        read_with_choices();
        refresh_validation();
    });
    connect(this, &QWizard::currentIdChanged, this, reread);
    for (QComboBox* combo : role_combos_) {
        connect(combo, &QComboBox::currentIndexChanged, this, reread);
    }
    for (QComboBox* combo : {date_order_, unix_unit_}) {
        connect(combo, &QComboBox::currentIndexChanged, this, reread);
    }
    connect(timestamp_format_, &QLineEdit::editingFinished, this, reread);
    connect(timezone_, &QComboBox::currentTextChanged, this, refresh);
    for (QComboBox* combo : {market_, exchange_}) {
        connect(combo, &QComboBox::currentIndexChanged, this, refresh);
    }
    for (QLineEdit* edit : {symbol_, timeframe_}) {
        connect(edit, &QLineEdit::textChanged, this, refresh);
    }
}

imports::ImportMappingChoices CSVImportMappingWizard::choices() const {
    imports::ImportMappingChoices out;
    for (std::size_t i = 0; i < role_combos_.size(); ++i) {
        const QComboBox* combo = role_combos_[i];
        if (combo->currentData(DATE_TIME_ENTRY).toBool()) {
            out.timestamp_from_date_time = true;
        } else {
            out.columns[i] = combo->currentData().toString().toStdString();
        }
    }
    out.timestamp_format = timestamp_format_->text().toStdString();
    out.timezone_text = timezone_->currentText().toStdString();
    out.date_order = date_order_->currentText().toStdString();
    out.unix_unit = unix_unit_->currentText().toStdString();
    out.symbol = symbol_->text().toStdString();
    out.source_symbol = source_symbol_->text().toStdString();
    out.market = enum_choice<core::MarketId>(market_);
    out.exchange = enum_choice<core::ExchangeId>(exchange_);
    out.timeframe = timeframe_->text().toStdString();
    return out;
}

imports::ImportOptions CSVImportMappingWizard::resolved_options() const {
    return imports::resolve_mapping_choices(base_options_, preview_, choices());
}

std::optional<imports::ImportProfile> CSVImportMappingWizard::import_profile() const {
    return imports::mapping_profile(base_options_, preview_, choices(), save_profile_->isChecked(),
                                    profile_name_->text().toStdString(), profile_pattern_->text().toStdString());
}

bool CSVImportMappingWizard::validateCurrentPage() {
    std::optional<imports::MappingMessage> failure;
    // Pages are numbered in the order they were added, from 0.
    const int page = currentId();
    tav::ui::run_guarded("CSVImportMappingWizard.validateCurrentPage", [&] {
        const imports::ImportMappingChoices chosen = choices();
        if (page == 1) {
            failure = imports::check_column_mapping(preview_, chosen);
        } else if (page == 2) {
            failure = imports::check_timestamp_settings(base_options_, preview_, chosen);
        } else if (page == 3) {
            failure = imports::check_instrument_settings(chosen);
        }
    });
    if (failure) {
        warn_(qs(failure->title), qs(failure->text));
        return false;
    }
    return QWizard::validateCurrentPage();
}

void CSVImportMappingWizard::accept() {
    tav::ui::run_guarded("CSVImportMappingWizard.accept", [this] {
        read_with_choices();
        refresh_validation();
    });
    if (validation_.ready) {
        QWizard::accept();
    }
}

void CSVImportMappingWizard::refresh_validation() {
    validation_ = imports::validate_mapping_choices(base_options_, look_, choices());
    for (QLabel* label : inline_labels_) {
        label->setText(qs(validation_.text));
        label->setProperty("ready", validation_.ready);
        label->style()->unpolish(label);
        label->style()->polish(label);
    }
    static_cast<ConfirmImportPage*>(confirm_page_)->set_ready(validation_.ready);
    confirm_summary_->setText(qs(imports::mapping_summary_text(look_, choices())));
    if (QAbstractButton* finish = button(QWizard::FinishButton)) {
        finish->setEnabled(validation_.ready);
    }
}

}  // namespace tav::providers::ui
