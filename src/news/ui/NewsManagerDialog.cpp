#include "news/ui/NewsManagerDialog.hpp"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "news/ForexFactoryProvider.hpp"
#include "providers/ui/ApplicationWorkerRegistry.hpp"
#include "providers/ui/ProviderConnectionWorkers.hpp"
#include "ui/DateTimePartSelection.hpp"
#include "ui/accessibility/DialogFocusManager.hpp"
#include "ui/guarded.hpp"
#include "ui/qt_text.hpp"

namespace tav::news {

namespace {

const char* const STYLE_SHEET = R"(
QDialog { background: #131722; color: #DDE3EE; font-family: "Segoe UI", Arial; font-size: 13px; }
QLabel { background: transparent; }
QMessageBox QLabel { color: #DDE3EE; }
QFrame#NewsManagerSection { background: #181D29; border: 1px solid #2A2E39; border-radius: 6px; }
QLabel#NewsManagerSectionTitle { color: #FFFFFF; font-size: 15px; font-weight: 700; }
QLabel#NewsManagerTitle { color: #FFFFFF; font-size: 20px; font-weight: 700; }
QLabel#NewsManagerFieldLabel { color: #9BA5B4; font-size: 12px; font-weight: 600; min-height: 16px; }
QLabel#NewsManagerSeparator { color: #5E6A7C; font-size: 12px; min-height: 16px; }
QLabel#NewsManagerValue { color: #F4F7FB; min-height: 18px; }
QPushButton { background: #2A2E39; color: #F4F7FB; border: 1px solid #3A3F4B; border-radius: 4px;
              min-height: 32px; padding: 4px 12px; }
QPushButton:disabled { color: #707783; background: #1A1F2A; }
)";

const QStringList CURRENCIES = {"USD", "EUR", "GBP", "JPY", "AUD", "NZD", "CAD", "CHF"};
const QStringList IMPACTS = {"High", "Medium", "Low", "Holiday"};
const QString FILE_FILTERS = QStringLiteral("News Exports (*.json *.csv *.xml);;All Files (*)");

using tav::ui::qs;

//! The progress line when a replacement was not made.
constexpr const char* DATABASE_KEPT_TEXT = "Nothing was installed; the news database was kept as it was.";

// Feed texts may hold markup: never let a label interpret it.
QLabel* plain_label(const QString& text, const char* object_name, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QString::fromLatin1(object_name));
    return label;
}

QFrame* section(const QString& title, QVBoxLayout*& body) {
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("NewsManagerSection"));
    body = new QVBoxLayout(frame);
    body->setContentsMargins(16, 12, 16, 14);
    body->setSpacing(9);
    body->addWidget(plain_label(title, "NewsManagerSectionTitle"));
    return frame;
}

QGridLayout* value_grid() {
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(7);
    grid->setColumnMinimumWidth(0, 126);
    grid->setColumnMinimumWidth(1, 10);
    grid->setColumnStretch(2, 1);
    return grid;
}

QLabel* add_value_row(QGridLayout& grid, const QString& field) {
    const int row = grid.rowCount();
    auto* name = plain_label(field, "NewsManagerFieldLabel");
    auto* separator = plain_label(QStringLiteral(":"), "NewsManagerSeparator");
    auto* value = plain_label(QString(), "NewsManagerValue");
    for (QLabel* label : {name, separator, value}) {
        label->setMinimumHeight(18);
    }
    value->setWordWrap(true);
    value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid.addWidget(name, row, 0, Qt::AlignTop);
    grid.addWidget(separator, row, 1, Qt::AlignHCenter | Qt::AlignTop);
    grid.addWidget(value, row, 2);
    return value;
}

void widen_to_hint(QPushButton& button, int floor = 0) {
    button.setMinimumWidth(std::max({floor, button.minimumWidth(), button.minimumSizeHint().width()}));
}

}  // namespace

// ---- Download News dialog -------------------------------------------------------------

DownloadNewsDialog::DownloadNewsDialog(QWidget* parent, const ProviderRegistry* provider_registry) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Download News"));
    setModal(true);
    setMinimumWidth(560);
    if (provider_registry == nullptr) {
        if (auto* manager = qobject_cast<NewsManagerDialog*>(parent)) {
            provider_registry = &manager->downloader().provider_registry();
        }
    }

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    layout->addLayout(grid);
    const auto add_row = [grid](const QString& label, QWidget* field) {
        const int row = grid->rowCount();
        grid->addWidget(plain_label(label, "NewsManagerFieldLabel"), row, 0);
        grid->addWidget(field, row, 1);
    };
    const auto box_row = [](const QStringList& texts, std::vector<QCheckBox*>& boxes) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        for (const QString& text : texts) {
            auto* box = new QCheckBox(text, row);
            box->setChecked(true);
            line->addWidget(box);
            boxes.push_back(box);
        }
        line->addStretch(1);
        return row;
    };

    provider_box_ = new QComboBox;
    auto* model = new QStandardItemModel(provider_box_);
    const std::vector<ProviderConfiguration> configurations =
        provider_registry != nullptr ? provider_registry->enumerate() : std::vector<ProviderConfiguration>{};
    int first_available = -1;
    for (const ProviderConfiguration& configuration : configurations) {
        const bool available =
            configuration.enabled && std::find(configuration.capabilities.begin(), configuration.capabilities.end(),
                                               "planned-provider") == configuration.capabilities.end();
        const QString name = qs(configuration.name);
        auto* item = new QStandardItem(available ? name : name + QStringLiteral(" (coming soon)"));
        item->setData(name, Qt::UserRole);
        if (!available) {
            item->setEnabled(false);
            item->setToolTip(QStringLiteral("Provider adapter not implemented yet."));
        } else if (first_available < 0) {
            first_available = model->rowCount();
        }
        model->appendRow(item);
    }
    if (model->rowCount() == 0) {
        auto* item = new QStandardItem(QString::fromUtf8(FOREX_FACTORY_PROVIDER_NAME.data(),
                                                         static_cast<int>(FOREX_FACTORY_PROVIDER_NAME.size())));
        model->appendRow(item);
    }
    provider_box_->setModel(model);
    provider_box_->setCurrentIndex(std::max(first_available, 0));
    add_row(QStringLiteral("Provider"), provider_box_);

    format_box_ = new QComboBox;
    format_box_->addItems({QStringLiteral("csv"), QStringLiteral("xml"), QStringLiteral("json")});
    add_row(QStringLiteral("Format"), format_box_);
    start_date_ = new QDateEdit(QDate::currentDate());
    start_date_->setCalendarPopup(true);
    add_row(QStringLiteral("Start Date"), start_date_);
    end_date_ = new QDateEdit(QDate::currentDate());
    end_date_->setCalendarPopup(true);
    tav::ui::take_typed_parts(*start_date_);
    tav::ui::take_typed_parts(*end_date_);
    add_row(QStringLiteral("End Date"), end_date_);
    add_row(QStringLiteral("Currencies"), box_row(CURRENCIES, currency_boxes_));
    add_row(QStringLiteral("Impact Levels"), box_row(IMPACTS, impact_boxes_));
    add_row(QStringLiteral("Destination"), plain_label(qs(std::string(DEFAULT_NEWS_LOCATION)), ""));
    add_row(QStringLiteral("Estimated Coverage"),
            plain_label(QStringLiteral("Weekly export coverage depends on the selected provider file."), ""));
    add_row(QStringLiteral("Estimated Size"), plain_label(QStringLiteral("Unknown until download starts."), ""));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Download"));
    connect(buttons, &QDialogButtonBox::accepted, this, ui::guarded("DownloadNewsDialog.accept", [this] { accept(); }));
    connect(buttons, &QDialogButtonBox::rejected, this, ui::guarded("DownloadNewsDialog.reject", [this] { reject(); }));
    layout->addWidget(buttons);
    new ui::DialogFocusManager(*this, provider_box_);
}

DownloadNewsOptions DownloadNewsDialog::options() const {
    DownloadNewsOptions options;
    const QVariant stored = provider_box_->currentData(Qt::UserRole);
    options.provider = (stored.isValid() ? stored.toString() : provider_box_->currentText()).toStdString();
    options.source_format = format_box_->currentText().toStdString();
    options.start_date = start_date_->date();
    options.end_date = end_date_->date();
    for (const QCheckBox* box : currency_boxes_) {
        if (box->isChecked()) {
            options.currencies.push_back(box->text().toStdString());
        }
    }
    for (const QCheckBox* box : impact_boxes_) {
        if (box->isChecked()) {
            options.impacts.push_back(box->text().toStdString());
        }
    }
    options.destination = std::string(DEFAULT_NEWS_LOCATION);
    return options;
}

// ---- News Manager -------------------------------------------------------------------------

NewsManagerDialog::NewsManagerDialog(QWidget* parent, const std::filesystem::path& news_location,
                                     std::shared_ptr<NewsDownloader> downloader, std::filesystem::path settings_file)
    : QDialog(parent), downloader_(std::move(downloader)), settings_file_(std::move(settings_file)) {
    if (!downloader_) {
        NewsDownloaderOptions options;
        options.database_path = news_location;
        options.providers.push_back(std::make_shared<ForexFactoryProvider>());
        for (auto& planned : planned_news_providers()) {
            options.providers.push_back(std::move(planned));
        }
        downloader_ = std::make_shared<NewsDownloader>(std::move(options));
    }
    downloader_->initialize();
    provider_info_ = downloader_->get_provider_info(FOREX_FACTORY_PROVIDER_NAME);

    setWindowTitle(QStringLiteral("News Manager"));
    setModal(true);
    setMinimumSize(780, 520);
    setSizeGripEnabled(true);
    setStyleSheet(QString::fromLatin1(STYLE_SHEET));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(10);
    layout->addWidget(plain_label(QStringLiteral("News Manager"), "NewsManagerTitle"));

    QVBoxLayout* body = nullptr;
    layout->addWidget(section(QStringLiteral("Provider"), body));
    QGridLayout* provider_grid = value_grid();
    provider_value_ = add_value_row(*provider_grid, QStringLiteral("Provider"));
    provider_value_->setText(qs(provider_info_.name));
    {
        const int row = provider_grid->rowCount();
        export_host_ = new QLineEdit;
        export_host_->setObjectName(QStringLiteral("NewsManagerExportHost"));
        export_host_->setPlaceholderText(qs(std::string(DEFAULT_NEWS_EXPORT_HOST)));
        provider_grid->addWidget(plain_label(QStringLiteral("Export Host"), "NewsManagerFieldLabel"), row, 0);
        provider_grid->addWidget(plain_label(QStringLiteral(":"), "NewsManagerSeparator"), row, 1, Qt::AlignHCenter);
        provider_grid->addWidget(export_host_, row, 2);
        const auto feed = std::dynamic_pointer_cast<ForexFactoryProvider>(
            downloader_->provider_registry().resolve(FOREX_FACTORY_PROVIDER_NAME));
        if (!settings_file_.empty()) {
            settings_ = load_news_manager_settings(settings_file_);
            if (feed) {
                feed->set_export_host(settings_.export_host);
            }
        } else if (feed) {
            settings_.export_host = feed->export_host();
        }
        export_host_->setText(qs(settings_.export_host));
        connect(export_host_, &QLineEdit::editingFinished, this,
                ui::guarded("NewsManagerDialog.export_host", [this] { apply_export_host(); }));
    }
    body->addLayout(provider_grid);

    layout->addWidget(section(QStringLiteral("Database"), body));
    QGridLayout* database_grid = value_grid();
    const std::array<const char*, 9> fields = {"Status",         "Coverage",          "Events",
                                               "Database Size",  "Schema Version",    "Validation Status",
                                               "Last Updated",   "Storage Format",    "Location"};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        database_labels_[i] = add_value_row(*database_grid, QString::fromLatin1(fields[i]));
    }
    body->addLayout(database_grid);

    layout->addWidget(section(QStringLiteral("Actions"), body));
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(10);
    const std::array<std::pair<const char*, void (NewsManagerDialog::*)()>, 5> action_table = {{
        {"Download...", &NewsManagerDialog::download_news},
        {"Import...", &NewsManagerDialog::import_news},
        {"Update", &NewsManagerDialog::update_news},
        {"Verify", &NewsManagerDialog::verify_news},
        {"Delete Database", &NewsManagerDialog::delete_news},
    }};
    for (const auto& [text, action] : action_table) {
        auto* button = new QPushButton(QString::fromLatin1(text));
        button->setMinimumHeight(34);
        widen_to_hint(*button, 112);
        connect(button, &QPushButton::clicked, this,
                ui::guarded(std::string("NewsManagerDialog.") + text, [this, action = action] { (this->*action)(); },
                            [this](const std::string&) { finish(DownloadResult{}); }));
        actions->addWidget(button);
        buttons_.push_back(button);
    }
    actions->addStretch(1);
    body->addLayout(actions);

    layout->addWidget(section(QStringLiteral("Progress"), body));
    progress_label_ = plain_label(QStringLiteral("No active operation."), "NewsManagerValue");
    progress_label_->setMinimumHeight(18);
    progress_label_->setWordWrap(true);
    body->addWidget(progress_label_);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, ui::guarded("NewsManagerDialog.close", [this] { accept(); }));
    footer->addWidget(close);
    buttons_.push_back(close);
    layout->addLayout(footer);

    refresh_database();
    new ui::DialogFocusManager(*this, buttons_.front());
}

NewsManagerDialog::~NewsManagerDialog() = default;

QStringList NewsManagerDialog::database_values() const {
    QStringList values;
    for (const QLabel* label : database_labels_) {
        values << label->text();
    }
    return values;
}

QString NewsManagerDialog::progress_text() const { return progress_label_->text(); }
QString NewsManagerDialog::provider_text() const { return provider_value_->text(); }

namespace {

// The database's state whatever goes wrong reading it: a file that cannot be read is
// there but unusable. Safe on the worker thread (it touches no widget).
DatabaseInfo news_manager_database_state(const NewsDownloader& downloader) {
    DatabaseInfo info;
    ui::run_guarded("NewsManagerDialog.query_database", [&] { info = downloader.query_database(); },
                    [&](const std::string&) {
                        info = DatabaseInfo{};
                        info.database_path = downloader.database_file();
                        info.installed = true;
                        info.validation_status = "failed";
                    });
    return info;
}

}  // namespace

void NewsManagerDialog::refresh_database() { show_database(news_manager_database_state(*downloader_)); }

void NewsManagerDialog::show_database(const DatabaseInfo& database) {
    database_info_ = database;
    const DatabaseInfo& info = database_info_;
    const std::array<std::string, 9> values = {info.status_text(),         info.coverage_text(),
                                               info.event_count_text(),    info.database_size_text(),
                                               info.schema_version_text(), info.validation_status_text(),
                                               info.last_updated_text(),   info.storage_format,
                                               info.database_path.generic_string()};
    for (std::size_t i = 0; i < values.size(); ++i) {
        database_labels_[i]->setText(qs(values[i]));
    }
}

void NewsManagerDialog::show_progress(const DownloadProgress& progress) {
    progress_label_->setText(qs(progress.status_text));
}

void NewsManagerDialog::set_busy(bool busy) {
    busy_ = busy;
    // Close stays: closing the window mid-way lets the worker finish on its own.
    for (QPushButton* button : buttons_) {
        if (button != buttons_.back()) {
            button->setEnabled(!busy);
        }
    }
    export_host_->setEnabled(!busy);
}

void NewsManagerDialog::run_in_background(const std::string& what, BackgroundAction action) {
    set_busy(true);
    // The worker holds the downloader and the relay, the GUI-thread object its reports are
    // queued to; each report holds the relay too (an object's queued calls go with it). The
    // window is reached through a guarded pointer, so it may go meanwhile.
    const QPointer<NewsManagerDialog> self(this);
    const std::shared_ptr<QObject> relay = providers::ui::make_worker<QObject>();
    const std::shared_ptr<NewsDownloader> downloader = downloader_;
    const std::string failure = "News " + what + " stopped on an unexpected error.";
    auto body = [self, relay, downloader, failure, action = std::move(action)] {
        const ProgressCallback progress = [&](const DownloadProgress& report) {
            QMetaObject::invokeMethod(
                relay.get(),
                [self, relay, report] {
                    if (self) ui::run_guarded("NewsManagerDialog.progress", [&] { self->show_progress(report); });
                },
                Qt::QueuedConnection);
        };
        WorkerOutcome outcome;
        try {
            outcome = action(*downloader, progress);
        } catch (const std::exception& error) {
            core::get_logger("tavrello.news")->error("{} ({})", failure, error.what());
            outcome = WorkerOutcome{};
            outcome.result.message = failure;
        }
        DatabaseInfo database = news_manager_database_state(*downloader);
        QMetaObject::invokeMethod(
            relay.get(),
            [self, relay, outcome = std::move(outcome), database = std::move(database)] {
                if (self) {
                    ui::run_guarded("NewsManagerDialog.finished", [&] { self->end_background(outcome, database); });
                }
            },
            Qt::QueuedConnection);
    };
    (void)providers::ui::application_worker_registry().start_thread("news-" + what, std::move(body), [] {});
}

void NewsManagerDialog::end_background(const WorkerOutcome& outcome, const DatabaseInfo& database) {
    set_busy(false);
    show_database(database);
    if (shutdown_when_idle_) {
        // The window was closed meanwhile: nobody is there to read a message box, or to
        // choose whether installed events may go, so nothing is replaced.
        shutdown_when_idle_ = false;
        log_failure(outcome.result);
        progress_label_->setText(outcome.pending ? QString::fromLatin1(DATABASE_KEPT_TEXT)
                                                 : outcome_text(outcome.result));
        downloader_->shutdown();
        return;
    }
    if (!outcome.pending) {
        conclude(outcome.result);
        return;
    }
    switch (ask_replacement(*outcome.pending)) {
        case ReplacementChoice::UPDATE: install_pending(outcome.pending, true); break;
        case ReplacementChoice::REPLACE: install_pending(outcome.pending, false); break;
        case ReplacementChoice::CANCEL: progress_label_->setText(QString::fromLatin1(DATABASE_KEPT_TEXT)); break;
    }
}

NewsManagerDialog::WorkerOutcome NewsManagerDialog::install_unless_it_removes(NewsDownloader& downloader,
                                                                               PreparedNews prepared, bool downloaded,
                                                                               const ProgressCallback& progress) {
    if (!prepared.failure) {
        ReplacementLoss loss = downloader.replacement_loss(prepared);
        if (loss.events > 0) {
            return {{}, std::make_shared<PendingInstall>(PendingInstall{std::move(prepared), loss, downloaded})};
        }
    }
    return {downloader.install_prepared(std::move(prepared), false, progress), nullptr};
}

void NewsManagerDialog::install_pending(const std::shared_ptr<PendingInstall>& pending, bool update_existing) {
    run_in_background(update_existing ? "update" : pending->downloaded ? "download" : "import",
                      [pending, update_existing](NewsDownloader& downloader, const ProgressCallback& progress) {
                          return WorkerOutcome{
                              downloader.install_prepared(std::move(pending->prepared), update_existing, progress),
                              nullptr};
                      });
}

NewsManagerDialog::ReplacementChoice NewsManagerDialog::ask_replacement(const PendingInstall& pending) {
    const ReplacementLoss& loss = pending.loss;
    QString range;
    if (loss.first && loss.last) {
        range = QStringLiteral(", scheduled from %1 to %2 UTC")
                    .arg(qs(core::format_iso_utc(*loss.first).substr(0, 10)),
                         qs(core::format_iso_utc(*loss.last).substr(0, 10)));
    }
    const QString source = pending.downloaded ? QStringLiteral("the downloaded export does")
                                              : QStringLiteral("the chosen files do");
    QMessageBox question(QMessageBox::Warning, QStringLiteral("Replace News Database?"),
                         QStringLiteral("The installed news database holds %1 %2 that %3 not include%4.")
                             .arg(loss.events)
                             .arg(loss.events == 1 ? QStringLiteral("event") : QStringLiteral("events"), source,
                                  range),
                         QMessageBox::NoButton, this);
    question.setTextFormat(Qt::PlainText);
    const std::size_t incoming = pending.prepared.events.size();
    question.setInformativeText(
        QStringLiteral("%1 replaces the whole database, so they would be removed. Update adds %2 and keeps them.")
            .arg(pending.downloaded ? QStringLiteral("Download") : QStringLiteral("Import"),
                 incoming == 1 ? QStringLiteral("the new event") : QStringLiteral("the %1 new events").arg(incoming)));
    QPushButton* update = question.addButton(QStringLiteral("Update"), QMessageBox::AcceptRole);
    QPushButton* replace = question.addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
    question.addButton(QMessageBox::Cancel);
    question.setDefaultButton(update);
    question.exec();
    if (question.clickedButton() == update) {
        return ReplacementChoice::UPDATE;
    }
    return question.clickedButton() == replace ? ReplacementChoice::REPLACE : ReplacementChoice::CANCEL;
}

void NewsManagerDialog::finish(const DownloadResult& result) {
    set_busy(false);
    refresh_database();
    conclude(result);
}

QString NewsManagerDialog::outcome_text(const DownloadResult& result) {
    const QString text = qs(result.message);
    if (!text.isEmpty()) {
        return text;
    }
    return result.success ? QStringLiteral("Completed") : QStringLiteral("Operation failed.");
}

void NewsManagerDialog::log_failure(const DownloadResult& result) {
    if (!result.success) {
        core::get_logger("tavrello.news")->warn("News Manager: {}", outcome_text(result).simplified().toStdString());
    }
}

void NewsManagerDialog::conclude(const DownloadResult& result) {
    log_failure(result);
    const QString text = outcome_text(result);
    progress_label_->setText(text);
    show_message(result.success, text);
}

void NewsManagerDialog::apply_export_host() {
    if (busy_) {
        return;  // the running download reads the host
    }
    std::string host = export_host_->text().trimmed().toStdString();
    if (host.empty()) {
        host = std::string(DEFAULT_NEWS_EXPORT_HOST);
        export_host_->setText(qs(host));
    }
    if (const auto feed = std::dynamic_pointer_cast<ForexFactoryProvider>(
            downloader_->provider_registry().resolve(FOREX_FACTORY_PROVIDER_NAME))) {
        feed->set_export_host(host);
    }
    if (host == settings_.export_host) {
        return;
    }
    settings_.export_host = host;
    if (!settings_file_.empty()) {
        save_news_manager_settings(settings_file_, settings_);
    }
}

void NewsManagerDialog::download_news() {
    if (busy_) {
        return;
    }
    apply_export_host();
    const auto options = ask_download_options();
    if (!options) {
        return;
    }
    run_in_background("download", [provider = options->provider, format = options->source_format](
                                      NewsDownloader& downloader, const ProgressCallback& progress) {
        return install_unless_it_removes(downloader, downloader.fetch_provider_export(provider, format, progress),
                                         true, progress);
    });
}

void NewsManagerDialog::import_with(const QString& title, bool update_existing) {
    if (busy_) {
        return;
    }
    const QStringList files = ask_files(title);
    if (files.isEmpty()) {
        return;
    }
    std::vector<std::filesystem::path> paths;
    for (const QString& file : files) {
        paths.emplace_back(file.toStdString());
    }
    run_in_background(update_existing ? "update" : "import",
                      [paths = std::move(paths), update_existing](NewsDownloader& downloader,
                                                                  const ProgressCallback& progress) {
                          if (update_existing) {
                              return WorkerOutcome{downloader.import_files(FOREX_FACTORY_PROVIDER_NAME, paths, true,
                                                                           progress),
                                                   nullptr};
                          }
                          return install_unless_it_removes(
                              downloader, downloader.read_import_files(FOREX_FACTORY_PROVIDER_NAME, paths, progress),
                              false, progress);
                      });
}

void NewsManagerDialog::import_news() { import_with(QStringLiteral("Import News Exports"), false); }
void NewsManagerDialog::update_news() { import_with(QStringLiteral("Update News Database"), true); }

void NewsManagerDialog::verify_news() {
    if (!busy_) {
        finish(downloader_->verify());
    }
}

void NewsManagerDialog::delete_news() {
    if (!busy_ && confirm_delete()) {
        finish(downloader_->delete_database());
    }
}

std::optional<DownloadNewsOptions> NewsManagerDialog::ask_download_options() {
    DownloadNewsDialog dialog(this, &downloader_->provider_registry());
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.options();
}

QStringList NewsManagerDialog::ask_files(const QString& title) {
    return QFileDialog::getOpenFileNames(this, title, QString(), FILE_FILTERS);
}

bool NewsManagerDialog::confirm_delete() {
    QMessageBox question(QMessageBox::Question, QStringLiteral("Delete News Database"),
                         QStringLiteral("Delete the installed news.doza database?"),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setTextFormat(Qt::PlainText);
    question.setDefaultButton(QMessageBox::No);
    return question.exec() == QMessageBox::Yes;
}

void NewsManagerDialog::show_message(bool success, const QString& text) {
    QMessageBox box(success ? QMessageBox::Information : QMessageBox::Warning, QStringLiteral("News Manager"), text,
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void NewsManagerDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    for (QPushButton* button : buttons_) {
        widen_to_hint(*button);
    }
    // A first size cut to a share of a small screen would squeeze the Database rows
    // over one another: open at least as tall as the sections need.
    if (const int needed = layout()->minimumSize().height(); height() < needed) {
        resize(width(), needed);
        // ...and still whole on the screen.
        if (const QScreen* shown_on = screen(); shown_on != nullptr) {
            const QRect room = shown_on->availableGeometry();
            if (frameGeometry().bottom() > room.bottom()) {
                move(x(), std::max(room.top(), room.bottom() - frameGeometry().height() + 1));
            }
        }
    }
}

void NewsManagerDialog::closeEvent(QCloseEvent* event) {
    // A running worker uses the downloader to its end: shutting it down now would cancel
    // the rest of an import.
    if (busy_) {
        shutdown_when_idle_ = true;
    } else {
        ui::run_guarded("NewsManagerDialog.closeEvent", [this] { downloader_->shutdown(); });
    }
    QDialog::closeEvent(event);
}

}  // namespace tav::news
