// setup/ui/DatasetPage.cpp
#include "setup/ui/DatasetPage.hpp"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>

#include "setup/ui/DatasetBrowserRow.hpp"
#include "setup/ui/browser_step_frame.hpp"
#include "setup/ui/ReflowGridLayout.hpp"
#include "setup/ui/wizard_page_frame.hpp"
#include "storage/market_data_library.hpp"
#include "ui/guarded.hpp"
#include "ui/qt_text.hpp"

namespace tav::setup_ui {
namespace {

using tav::ui::qs;

QComboBox* filter_combo(const QString& accessible_name, const char* catch_all) {
    auto* combo = new QComboBox;
    combo->setObjectName(QStringLiteral("WizardSortCombo"));
    combo->setAccessibleName(accessible_name);
    combo->addItem(QString::fromLatin1(catch_all));
    return combo;
}

}  // namespace

DatasetPage::DatasetPage(setup::ReplaySetupContext& context, setup::WizardLibrarySource library, QWidget* parent)
    : DatasetStepPage(parent), context_(context), library_(std::move(library)) {
    QVBoxLayout* page = build_step_page(*this, 3, QStringLiteral("Choose Available Dataset"),
                                        QStringLiteral("Select the exact dataset for this replay session."));
    setAccessibleName(QStringLiteral("Replay setup dataset step"));
    subtitle_ = findChild<QLabel*>(QStringLiteral("WizardSubtitle"));
    build_toolbar(*page);
    build_browser(*page);
    update_details(nullptr);
}

void DatasetPage::build_toolbar(QVBoxLayout& page) {
    // One row of filters, wrapped where the window is too narrow for it.
    auto* toolbar = new ReflowGridLayout(6);
    toolbar->set_spacing(8, 8);
    search_ = new QLineEdit;
    search_->setPlaceholderText(QStringLiteral("Search dataset, provider, resolution, source..."));
    search_->setAccessibleName(QStringLiteral("Search datasets"));
    search_->setToolTip(QStringLiteral("Filter available datasets by name, provider, resolution, source or coverage."));
    search_->setClearButtonEnabled(true);
    toolbar->add_widget(search_, 1);
    provider_ = filter_combo(QStringLiteral("Filter datasets by provider"), setup::ALL_PROVIDERS);
    resolution_ = filter_combo(QStringLiteral("Filter datasets by resolution"), setup::ALL_RESOLUTIONS);
    source_ = filter_combo(QStringLiteral("Filter datasets by source"), setup::ALL_SOURCES);
    toolbar->add_widget(provider_, 0);
    toolbar->add_widget(resolution_, 0);
    toolbar->add_widget(source_, 0);
    verified_ = new QCheckBox(QStringLiteral("Show Verified Only"));
    verified_->setObjectName(QStringLiteral("WizardCheckBox"));
    verified_->setEnabled(false);
    verified_->setToolTip(
        QStringLiteral("Verification filtering is reserved for provider metadata that exposes a verified flag."));
    toolbar->add_widget(verified_, 0);
    sort_ = new QComboBox;
    sort_->setObjectName(QStringLiteral("WizardSortCombo"));
    sort_->setAccessibleName(QStringLiteral("Sort datasets"));
    for (const char* order : {setup::DATASET_SORT_NEWEST_FIRST, setup::DATASET_SORT_OLDEST_FIRST,
                              setup::DATASET_SORT_BEST_COVERAGE, setup::DATASET_SORT_LARGEST,
                              setup::DATASET_SORT_SMALLEST, setup::DATASET_SORT_PROVIDER}) {
        sort_->addItem(QString::fromLatin1(order));
    }
    toolbar->add_widget(sort_, 0);
    page.addLayout(toolbar);

    connect(search_, &QLineEdit::textChanged, this,
            ui::guarded("Replay setup dataset step: search", [this] { apply_filters(); }));
    for (QComboBox* filter : {provider_, resolution_, source_}) {
        connect(filter, &QComboBox::currentTextChanged, this,
                ui::guarded("Replay setup dataset step: filter", [this] { apply_filters(); }));
    }
    connect(sort_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        ui::run_guarded("Replay setup dataset step: sort", [this, &text] {
            sort_order_ = text.isEmpty() ? QString::fromLatin1(setup::DATASET_SORT_NEWEST_FIRST) : text;
            apply_filters();
        });
    });
}

void DatasetPage::build_browser(QVBoxLayout& page) {
    const BrowserFrame frame = make_browser_frame(QStringLiteral("No replay datasets are currently available."));
    browser_ = frame.browser;
    list_ = frame.list;
    list_->hide();
    empty_label_ = frame.empty_label;
    QVBoxLayout* panel_layout = frame.panel_layout;
    auto* buttons = new ReflowGridLayout(3);
    buttons->set_spacing(6, 6);
    buttons->setAlignment(Qt::AlignHCenter);
    QPushButton* open = make_secondary_button(QStringLiteral("Open Historical Data Manager"));
    QPushButton* download = make_secondary_button(QStringLiteral("Download Market Data"));
    QPushButton* import = make_secondary_button(QStringLiteral("Import Dataset"));
    import->setEnabled(false);
    import->setToolTip(QStringLiteral("Future-ready import action. Use Historical Data Manager in this phase."));
    for (QPushButton* button : {open, download, import}) {
        buttons->add_widget(button, 0);
    }
    panel_layout->addLayout(buttons);
    browser_panel_layout_ = panel_layout;
    connect(open, &QPushButton::clicked, this, [this] { emit open_data_manager_requested(); });
    connect(download, &QPushButton::clicked, this, [this] { emit open_data_manager_requested(); });
    browser_->addWidget(frame.panel, 3);

    const DetailsPanel details = make_details_panel(QStringLiteral("Dataset Details"), {280, 440, 18, 16, 10});
    details_ = details.frame;
    QVBoxLayout* details_layout = details.layout;
    using R = setup::DatasetBrowserRecord;
    const std::vector<std::pair<QString, std::string R::*>> rows{
        {QStringLiteral("Dataset Name"), &R::dataset_name},
        {QStringLiteral("Provider"), &R::provider},
        {QStringLiteral("Source"), &R::source},
        {QStringLiteral("Resolution"), &R::resolution},
        {QStringLiteral("Coverage"), &R::coverage},
        {QStringLiteral("Storage Type"), &R::storage_type},
        {QStringLiteral("Verification Summary"), &R::verification_summary},
        {QStringLiteral("Replay Compatibility"), &R::replay_compatibility},
        {QStringLiteral("Dataset Size"), &R::size},
        {QStringLiteral("Import Date"), &R::import_date},
        {QStringLiteral("Last Verified"), &R::last_verified},
        {QStringLiteral("Notes"), &R::notes},
    };
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    for (std::size_t index = 0; index < rows.size(); ++index) {
        DetailRow row;
        row.label_text = rows[index].first;
        row.field = rows[index].second;
        row.value = make_detail_value(QString::fromLatin1(setup::NOT_AVAILABLE));
        // Each label above its value: side by side, in a panel at most 440 px
        // wide, long labels and values (coverage, times) were cut.
        const int line = 2 * static_cast<int>(index);
        grid->addWidget(make_section_label(row.label_text), line, 0);
        grid->addWidget(row.value, line + 1, 0);
        detail_rows_.push_back(row);
    }
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(0, 1);
    details_layout->addLayout(grid);
    details_layout->addStretch(1);
    browser_->addWidget(details_, 1);
    page.addWidget(frame.host, 1);

    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { list_item_chosen(item); });
    connect(list_, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current, QListWidgetItem*) { list_item_chosen(current); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        list_item_chosen(item);
        const setup::DatasetBrowserRecord* chosen = find_record(qs(context_.selected_dataset_path));
        if (!context_.selected_dataset_path.empty() && chosen != nullptr && chosen->is_ready) {
            emit proceed_requested();
        }
    });
}

void DatasetPage::list_item_chosen(QListWidgetItem* item) {
    const QString path = list_item_key(item);
    if (syncing_list_ || path.isEmpty()) {
        return;
    }
    ui::run_guarded("Replay setup dataset step: list selection", [this, &path] { select_dataset(path, true); });
}

void DatasetPage::refresh_datasets() {
    empty_label_->setText(QStringLiteral("Loading datasets..."));
    records_.clear();
    const std::vector<storage::MarketDatasetInfo> datasets =
        storage::replay_datasets_for_market(library_.list(), context_.selected_market);
    for (const storage::MarketDatasetInfo& dataset : datasets) {
        if (!context_.selected_symbol.empty() && dataset.symbol != context_.selected_symbol) {
            continue;
        }
        const setup::DatasetHealth health = library_.health(dataset);
        std::error_code error;
        const bool exists = !dataset.path.empty() && std::filesystem::exists(dataset.path, error);
        records_.push_back(setup::build_dataset_record(dataset, health, exists));
    }
    subtitle_->setText(QStringLiteral("Select a replay dataset for %1.")
                           .arg(context_.selected_symbol.empty() ? QStringLiteral("the selected symbol")
                                                                 : qs(context_.selected_symbol)));
    rebuild_filter_choices();
    apply_filters();
}

void DatasetPage::rebuild_filter_choices() {
    const std::pair<QComboBox*, setup::DatasetFilterKind> filters[] = {
        {provider_, setup::DatasetFilterKind::PROVIDER},
        {resolution_, setup::DatasetFilterKind::RESOLUTION},
        {source_, setup::DatasetFilterKind::SOURCE},
    };
    for (const auto& [combo, kind] : filters) {
        const QString remembered = combo->currentText();
        const QSignalBlocker blocker(combo);
        combo->clear();
        for (const std::string& choice : setup::dataset_filter_choices(records_, kind)) {
            combo->addItem(qs(choice));
        }
        const int index = remembered.isEmpty() ? -1 : combo->findText(remembered);
        combo->setCurrentIndex(index > 0 ? index : 0);
    }
}

void DatasetPage::apply_filters() {
    setup::DatasetFilter filter;
    filter.search_text = search_->text().toStdString();
    filter.provider = provider_->currentText().toStdString();
    filter.resolution = resolution_->currentText().toStdString();
    filter.source = source_->currentText().toStdString();
    const std::vector<std::size_t> kept = setup::filter_dataset_records(records_, filter, sort_order_.toStdString());

    clear_list_rows(*list_);
    rows_.clear();
    syncing_list_ = true;
    for (const std::size_t index : kept) {
        auto* row = new DatasetBrowserRow(records_[index]);
        add_list_row(*list_, row, row->path());
        connect(row, &DatasetBrowserRow::selected, this, [this](const QString& path) {
            ui::run_guarded("Replay setup dataset step: row", [this, &path] { select_dataset(path, true); });
        });
        rows_.insert(row->path(), row);
    }
    syncing_list_ = false;

    const bool any = !kept.empty();
    list_->setVisible(any);
    empty_label_->setVisible(!any);
    if (!any) {
        if (!context_.selected_symbol.empty()) {
            empty_label_->setText(QStringLiteral("No replay-ready datasets were found for %1. Open Historical Data "
                                                 "Manager to download, verify or repair data.")
                                      .arg(qs(context_.selected_symbol)));
        } else if (!context_.selected_market.empty()) {
            empty_label_->setText(QStringLiteral("Choose a symbol before selecting a dataset."));
        } else {
            empty_label_->setText(QStringLiteral("Choose a market and symbol before selecting a dataset."));
        }
    }

    const QString current = qs(context_.selected_dataset_path);
    if (!current.isEmpty() && rows_.contains(current)) {
        select_dataset(current, false);
    } else if (any) {
        select_dataset(qs(records_[kept.front()].path), false);
    } else {
        context_.selected_dataset_path.clear();
        context_.selected_dataset_ready = false;
        update_details(nullptr);
        emit dataset_selected(QString());
    }
}

const setup::DatasetBrowserRecord* DatasetPage::find_record(const QString& path) const {
    const std::string key = path.toStdString();
    for (const setup::DatasetBrowserRecord& record : records_) {
        if (record.path == key) {
            return &record;
        }
    }
    return nullptr;
}

void DatasetPage::select_dataset(const QString& path, bool emit_signal) {
    const setup::DatasetBrowserRecord* record = find_record(path);
    if (record == nullptr) {
        return;
    }
    context_.selected_dataset_path = record->path;
    context_.selected_dataset_ready = record->is_ready;
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
        it.value()->set_selected(it.key() == path);
    }
    syncing_list_ = true;
    make_key_current(*list_, path);
    syncing_list_ = false;
    update_details(record);
    if (emit_signal) {
        emit dataset_selected(path);
    }
}

void DatasetPage::update_details(const setup::DatasetBrowserRecord* record) {
    for (DetailRow& row : detail_rows_) {
        const std::string* text = record != nullptr ? &(record->*row.field) : nullptr;
        row.value->setText(text != nullptr && !text->empty() ? qs(*text)
                                                             : QString::fromLatin1(setup::NOT_AVAILABLE));
    }
}

QString DatasetPage::detail_text(const QString& label) const {
    for (const DetailRow& row : detail_rows_) {
        if (row.label_text == label) {
            return row.value->text();
        }
    }
    return {};
}

QStringList DatasetPage::listed_paths() const {
    QStringList paths;
    for (int index = 0; index < list_->count(); ++index) {
        paths << list_->item(index)->data(Qt::UserRole).toString();
    }
    return paths;
}

void DatasetPage::attach_local_data(QWidget& panel) { browser_panel_layout_->addWidget(&panel); }

void DatasetPage::set_compact_layout(bool compact) {
    if (compact == compact_) {
        return;
    }
    compact_ = compact;
    browser_->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    details_->setMaximumWidth(compact ? QWIDGETSIZE_MAX : 440);
}

}  // namespace tav::setup_ui
