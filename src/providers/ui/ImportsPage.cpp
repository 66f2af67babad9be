// providers/ui/ImportsPage.cpp
//
// The Imports tab of the manager window and the import flow: choosing a
// CSV file, a folder or a ZIP archive, the preview and its decisions (a saved
// profile, two short questions, the confirmation dialog or the mapping
// wizard), the worker with its progress dialog, the outcome boxes with their
// follow-up actions, and the import history. The rules and texts live in
// ImportFlowText. The window only hands paths to the import engine; it never
// opens an archive itself.
#include <limits>

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "core/EnumText.hpp"
#include "core/Log.hpp"
#include "providers/historical_data_manager/HistoricalDataManager.hpp"
#include "providers/imports/ImportErrors.hpp"
#include "providers/imports/ImportMappingChoices.hpp"
#include "providers/imports/ImportPreflight.hpp"
#include "providers/imports/ImportSession.hpp"
#include "providers/market_data_library/FolderImportPlan.hpp"
#include "providers/market_data_library/ImportFlowText.hpp"
#include "providers/ui/ApplicationWorkerRegistry.hpp"
#include "providers/ui/CSVImportMappingWizard.hpp"
#include "providers/ui/ImportConfirmationDialog.hpp"
#include "providers/ui/ImportPreviewOperation.hpp"
#include "providers/ui/ManagerPrompts.hpp"
#include "providers/ui/ManagerRecordsTable.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"
#include "providers/ui/UniversalImportOperation.hpp"
#include "storage/DataRepository.hpp"
#include "ui/guarded.hpp"
#include "ui/qt_text.hpp"

namespace tav::providers::ui {

struct MarketDataManagerDialog::ImportLaunch {
    imports::ImportSource source;
    imports::ImportOptions options;
    std::unique_ptr<imports::ImportSession> session;
};

namespace {

constexpr int IMPORTS_TAB = 3;
constexpr int IMPORTS_PAGE_DATASET_BROWSER_TAB = 0;
constexpr int IMPORTS_PAGE_DIAGNOSTICS_TAB = 8;
constexpr int IMPORT_PREVIEW_DIALOG_DELAY_MS = 300;

auto imports_page_logger() { return core::get_logger("ovt.historical_data_manager"); }

using tav::ui::qs;

using tav::ui::utf8;

QString storage_folder(const storage::DataRepository& repository) {
    return QString::fromStdString(repository.storage_path().string());
}

}  // namespace

// --- The tab ---------------------------------------------------------------------------------

QWidget* MarketDataManagerDialog::build_import_history_tab() {
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("RecentContainer"));
    outer->addWidget(panel);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(10);

    auto* title = new QLabel(QStringLiteral("Import History"));
    title->setObjectName(QStringLiteral("StartupSectionTitle"));
    auto* note =
        new QLabel(QStringLiteral("Imported datasets will appear here with source, result, timestamp and validation "
                                  "status."));
    auto* guidance = new QLabel(
        QStringLiteral("Import guidance: choose a source, confirm profile detection, review validation messages, "
                       "resolve conflicts or duplicates, then confirm publication."));
    for (QLabel* muted : {note, guidance}) {
        muted->setObjectName(QStringLiteral("LibraryMuted"));
        muted->setWordWrap(true);
    }
    layout->addWidget(title);
    layout->addWidget(note);
    layout->addWidget(guidance);

    auto* toolbar = new QHBoxLayout;
    csv_import_button = new QPushButton(QStringLiteral("CSV Import"));
    csv_import_button->setToolTip(
        QStringLiteral("Import CSV data through the existing import confirmation or mapping workflow."));
    folder_import_button = new QPushButton(QStringLiteral("Folder Import"));
    folder_import_button->setToolTip(
        QStringLiteral("Import a folder of supported dataset files through the existing import workflow."));
    zip_import_button = new QPushButton(QStringLiteral("ZIP Import"));
    zip_import_button->setToolTip(
        QStringLiteral("Import a supported historical-data ZIP through the existing import workflow."));
    connect(csv_import_button, &QPushButton::clicked, this,
            tav::ui::guarded("Historical Data Manager CSV import", [this] { import_csv_dataset(); }));
    connect(folder_import_button, &QPushButton::clicked, this,
            tav::ui::guarded("Historical Data Manager folder import", [this] { import_folder_dataset(); }));
    connect(zip_import_button, &QPushButton::clicked, this,
            tav::ui::guarded("Historical Data Manager ZIP import", [this] { import_zip_dataset(); }));
    toolbar->addWidget(csv_import_button);
    toolbar->addWidget(folder_import_button);
    toolbar->addWidget(zip_import_button);
    toolbar->addStretch(1);
    layout->addLayout(toolbar);

    import_history_table = records_table(IMPORT_HISTORY_COLUMNS);
    layout->addWidget(import_history_table, 1);

    import_history_empty_state = empty_label(qs(NO_IMPORTED_DATASETS));
    layout->addWidget(import_history_empty_state, 1);

    update_import_history();
    return page;
}

void MarketDataManagerDialog::update_import_history() {
    if (import_history_table == nullptr) {
        return;
    }
    const std::vector<ImportHistoryRow> rows = import_history_rows(manager_->import_history(), utf8(replay_timezone()));
    import_history_table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& cells = rows[static_cast<std::size_t>(r)].cells;
        for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
            import_history_table->setItem(r, c, new QTableWidgetItem(qs(cells[static_cast<std::size_t>(c)])));
        }
    }
    fit_record_columns(*import_history_table);
    import_history_table->setVisible(!rows.empty());
    import_history_empty_state->setVisible(rows.empty());
}

// --- Choosing a source -----------------------------------------------------------------------

void MarketDataManagerDialog::import_csv_dataset() {
    const QString path = services_.dialogs->open_file(this, QStringLiteral("Import CSV Dataset"),
                                                      storage_folder(*repository_),
                                                      QStringLiteral("CSV Files (*.csv);;All Files (*)"));
    if (!path.isEmpty()) {
        run_import_path(path);
    }
}

void MarketDataManagerDialog::import_folder_dataset() {
    const QString path = services_.dialogs->existing_folder(this, QStringLiteral("Import Dataset Folder"),
                                                            storage_folder(*repository_));
    if (!path.isEmpty()) {
        start_folder_import(path);
    }
}

void MarketDataManagerDialog::start_folder_import(const QString& folder) {
    if (import_preview_ != nullptr || folder_batch_) {
        return;
    }
    const std::filesystem::path root(utf8(folder));
    const FolderImportPlan plan = folder_import_plan(root);
    FolderImportBatch batch;
    batch.folder = folder;
    for (const SkippedImportFile& skipped : plan.skipped) {
        const std::string reason = "Skipped: " + std::string(skipped.reason) + ".";
        (void)manager_->record_refused_import(imports::ImportSource::from_path(skipped.path),
                                              default_import_options(), reason, "format_unrecognized");
        batch.outcomes << qs(skipped.path.filename().string()) + QStringLiteral(": ") + qs(reason);
    }
    // Nothing importable: the engine's own refusal of the folder says why.
    const std::vector<std::filesystem::path> sources =
        plan.sources.empty() ? std::vector<std::filesystem::path>{root} : plan.sources;
    for (const std::filesystem::path& source : sources) {
        batch.pending.push_back(QString::fromStdString(source.string()));
    }
    batch.files = static_cast<int>(sources.size());
    // A folder the engine reads whole (or refuses whole) is one import with its
    // own outcome box; a folder of files, even of one, ends with the box naming each file.
    if ((plan.whole_folder || plan.sources.empty()) && batch.outcomes.isEmpty()) {
        run_import_path(batch.pending.front());
        return;
    }
    folder_batch_ = std::move(batch);
    update_import_history();
    folder_import_step_done(QString());
}

void MarketDataManagerDialog::folder_import_step_done(const QString& line) {
    if (!folder_batch_) {
        return;
    }
    if (!line.isEmpty()) {
        folder_batch_->outcomes << line;
    }
    if (closing_for_shutdown_) {
        folder_batch_.reset();
        return;
    }
    if (!folder_batch_->pending.empty()) {
        const QString next = folder_batch_->pending.front();
        folder_batch_->pending.pop_front();
        QTimer::singleShot(0, this, tav::ui::guarded("Historical Data Manager folder import next", [this, next] {
                               if (!folder_batch_ || closing_for_shutdown_) return;
                               tabs->setCurrentIndex(IMPORTS_TAB);
                               start_import_preview(imports::ImportSource::from_path(std::filesystem::path(utf8(next))),
                                                    default_import_options(), false);
                           }));
        return;
    }
    const FolderImportBatch done = std::move(*folder_batch_);
    folder_batch_.reset();
    const QString text = QStringLiteral("Imported %1 of %2 files from %3.\n\n")
                             .arg(done.imported)
                             .arg(done.files)
                             .arg(done.folder) +
                         done.outcomes.join(QStringLiteral("\n"));
    services_.notifier->information(this, QString::fromUtf8(FOLDER_IMPORT_TITLE), text);
}

void MarketDataManagerDialog::import_zip_dataset() {
    const QString path = services_.dialogs->open_file(this, QStringLiteral("Import Historical Data ZIP"),
                                                      storage_folder(*repository_),
                                                      QStringLiteral("ZIP Archives (*.zip);;All Files (*)"));
    if (!path.isEmpty()) {
        run_import_path(path);
    }
}

// --- Deciding and starting -------------------------------------------------------------------

void MarketDataManagerDialog::run_import_path(const QString& path, bool force_advanced,
                                              const std::optional<imports::ImportOptions>& initial_options) {
    if (import_preview_ != nullptr) {
        // One source is read at a time; its dialog is already on screen.
        return;
    }
    tabs->setCurrentIndex(IMPORTS_TAB);
    start_import_preview(imports::ImportSource::from_path(std::filesystem::path(utf8(path))),
                         initial_options.value_or(default_import_options()), force_advanced);
}

void MarketDataManagerDialog::set_import_buttons_enabled(bool enabled) {
    for (QPushButton* button : {csv_import_button, folder_import_button, zip_import_button}) {
        if (button != nullptr) {
            button->setEnabled(enabled);
        }
    }
}

void MarketDataManagerDialog::start_import_preview(const imports::ImportSource& source,
                                                   const imports::ImportOptions& options, bool force_advanced) {
    auto* thread = new QThread(this);
    auto* operation = new ImportPreviewOperation(*manager_, source, options);
    operation->moveToThread(thread);

    const ImportProgressView first = import_preview_progress_view(core::Json::object(), source.display_name);
    auto* progress = new QProgressDialog(qs(first.label), QStringLiteral("Cancel"), 0, 0, this);
    progress->setWindowTitle(qs(IMPORT_PREVIEW_TITLE));
    progress->setWindowModality(Qt::WindowModal);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    // A small file is read before the dialog would be seen; a large one shows it.
    progress->setMinimumDuration(std::numeric_limits<int>::max());
    const QPointer<QProgressDialog> dialog(progress);
    // The timer is stopped once the source is read: the box, closed then,
    // is deleted only when the event loop is back from the modal dialogs
    // that follow, and must not come back over them.
    const QPointer<QTimer> show_timer(new QTimer(progress));
    show_timer->setSingleShot(true);
    connect(show_timer.data(), &QTimer::timeout, progress,
            tav::ui::guarded("Historical Data Manager import preview dialog", [dialog] {
                if (dialog) dialog->show();
            }));
    show_timer->start(IMPORT_PREVIEW_DIALOG_DELAY_MS);
    // cancel() only sets the worker's thread-safe token; the worker stops
    // between files or copy blocks and the outcome is then dropped.
    connect(progress, &QProgressDialog::canceled, this,
            tav::ui::guarded("Historical Data Manager import preview cancel", [operation] { operation->cancel(); }));
    const std::string source_name = source.display_name;
    connect(operation, &ImportPreviewOperation::progress, progress,
            tav::ui::guarded("Historical Data Manager import preview progress",
                             [dialog, source_name](const core::Json& payload) {
                                 if (!dialog) return;
                                 const ImportProgressView view = import_preview_progress_view(payload, source_name);
                                 dialog->setLabelText(qs(view.label));
                                 if (view.percent >= 0) {
                                     dialog->setRange(0, 100);
                                     dialog->setValue(view.percent);
                                 }
                             }));
    connect(operation, &ImportPreviewOperation::done, thread, &QThread::quit);
    connect(thread, &QThread::finished, this, [this, operation, thread, dialog, show_timer, force_advanced] {
        tav::ui::run_guarded("Historical Data Manager import preview finished", [&] {
            const std::unique_ptr<ImportPreviewOperation> owned(operation);
            thread->deleteLater();
            if (show_timer) {
                show_timer->stop();
            }
            if (dialog) {
                disconnect(dialog.data(), nullptr, this, nullptr);
                dialog->close();
                dialog->deleteLater();
            }
            import_preview_ = nullptr;
            finish_import(operation);
            set_import_buttons_enabled(true);
            import_preview_finished(*owned, force_advanced);
        });
    });
    connect(thread, &QThread::started, operation, &ImportPreviewOperation::run);

    import_preview_ = operation;
    set_import_buttons_enabled(false);
    track_import(operation, [operation] { operation->cancel(); });
    application_worker_registry().track(thread, [operation] { operation->cancel(); }, "historical-import-preview");
    thread->start();
}

void MarketDataManagerDialog::import_preview_finished(ImportPreviewOperation& operation, bool force_advanced) {
    const QString name = qs(operation.source().display_name);
    if (closing_for_shutdown_ || operation.cancelled() ||
        operation.outcome() == ImportPreviewOperation::Outcome::STOPPED) {
        // Cancel while a folder's file is read stops the folder: the files not yet read are named.
        if (folder_batch_) {
            QString line = name + QStringLiteral(": Cancelled");
            for (const QString& path : folder_batch_->pending) {
                line += QStringLiteral("\n") + qs(std::filesystem::path(utf8(path)).filename().string()) +
                        QStringLiteral(": Not imported");
            }
            folder_batch_->pending.clear();
            folder_import_step_done(line);
        }
        return;
    }
    ImportLaunch launch;
    launch.source = operation.source();
    if (operation.outcome() != ImportPreviewOperation::Outcome::READY) {
        const std::string text = import_failure_text(utf8(operation.failure()));
        imports_page_logger()->warn("Import was not started: {}", text);
        // A refused source is a run of the history too, with its reason.
        (void)manager_->record_refused_import(launch.source, operation.options(), text,
                                              operation.failure_category());
        update_import_history();
        if (folder_batch_) {
            folder_import_step_done(name + QStringLiteral(": Failed: ") + qs(text));
        } else {
            services_.notifier->critical(this, QStringLiteral("Import Failed"), qs(text));
        }
        return;
    }
    launch.options = operation.options();
    launch.session = operation.take_session();
    decide_import(launch, operation.preview(), force_advanced);
}

void MarketDataManagerDialog::decide_import(ImportLaunch& launch, const imports::ImportPreview& preview,
                                            bool force_advanced) {
    const QPointer<MarketDataManagerDialog> self(this);
    const QString name = qs(launch.source.display_name);
    // The user turned the import down in a dialog: nothing was imported.
    const auto declined = [this, &self, &name] {
        if (self) folder_import_step_done(name + QStringLiteral(": Not imported"));
    };
    try {
        imports::ImportPreflight preflight = imports::build_import_preflight(preview, launch.options);
        QStringList zones;
        // The wizard's zones, the first preselected.
        for (const std::string& zone : imports::timezone_choices()) {
            zones << qs(zone);
        }
        bool window_gone = false;
        const ImportQuestion ask_symbol = [&]() -> std::optional<std::string> {
            const auto answer =
                services_.dialogs->text_input(this, qs(IMPORT_SYMBOL_TITLE), qs(IMPORT_SYMBOL_PROMPT));
            window_gone = !self;
            if (window_gone || !answer) return std::nullopt;
            return utf8(*answer);
        };
        const ImportQuestion ask_timezone = [&]() -> std::optional<std::string> {
            const auto answer =
                services_.dialogs->item_input(this, qs(IMPORT_TIMEZONE_TITLE), qs(IMPORT_TIMEZONE_PROMPT), zones);
            window_gone = !self;
            if (window_gone || !answer) return std::nullopt;
            return utf8(*answer);
        };
        SimpleImportDetails details =
            resolve_simple_import_details(preview, launch.options, preflight, ask_symbol, ask_timezone);
        if (window_gone) {
            return;
        }
        launch.options = std::move(details.options);
        preflight = std::move(details.preflight);

        // A saved profile that matched the header stands for the user's earlier confirmation.
        bool advanced = force_advanced || !import_fast_path(preflight, launch.options);
        imports::ImportPreview asked_about = preview;
        if (!advanced) {
            // What the file holds is judged with where it would be stored: on a full disk nothing can be.
            const storage::StorageValidationResult storage = repository_->reload_storage();
            apply_storage_status(storage);
            ImportConfirmationDialog confirmation(preview, preflight, this, storage.valid ? std::string() : storage.message);
            const int answer = services_.dialogs->run_dialog(confirmation);
            if (!self) {
                return;
            }
            if (answer == QDialog::Accepted) {
                launch.options = confirmation.resolved_options();
                launch.session = manager_->create_import_session(launch.source);
            } else if (confirmation.advanced_mapping_requested()) {
                advanced = true;
            } else {
                declined();
                return;
            }
        }
        if (advanced) {
            const std::shared_ptr<Notifier> notifier = services_.notifier;
            const imports::ImportSource source = launch.source;
            HistoricalDataManager* manager = manager_.get();
            CSVImportMappingWizard wizard(
                launch.source, preview, launch.options, this,
                [this, notifier](const QString& title, const QString& text) { notifier->warning(this, title, text); },
                [manager, source](const imports::ImportOptions& options) {
                    return manager->create_import_session(source)->preview(options);
                });
            const int answer = services_.dialogs->run_dialog(wizard);
            if (!self) {
                return;
            }
            if (answer != QDialog::Accepted) {
                declined();
                return;
            }
            launch.options = wizard.resolved_options();
            // The question judges what the import will read: the wizard's last look.
            asked_about = wizard.confirmed_preview();
            if (const auto profile = wizard.import_profile()) {
                manager_->save_import_profile(*profile);
            }
            launch.session = manager_->create_import_session(launch.source);
        }
        // Records already in the library are replaced where the import overlaps them: ask first.
        if (const auto question = replaced_dataset_question(library_.manager_datasets, launch.options, asked_about,
                                                            launch.source.display_name)) {
            const bool replace = services_.notifier->question_yes_no(this, qs(question->title), qs(question->text));
            if (!self) {
                return;
            }
            if (!replace) {
                declined();
                return;
            }
        }
    } catch (const std::exception& failure) {
        imports_page_logger()->warn("Import of {} was not started: {}", launch.source.display_name,
                                    import_failure_text(failure.what()));
        if (self) {
            const auto* workflow = dynamic_cast<const imports::ImportWorkflowError*>(&failure);
            (void)manager_->record_refused_import(
                launch.source, launch.options, import_failure_text(failure.what()),
                workflow != nullptr ? std::string(core::enum_text(workflow->category())) : std::string());
            update_import_history();
            if (folder_batch_) {
                folder_import_step_done(name + QStringLiteral(": Failed: ") + qs(import_failure_text(failure.what())));
            } else {
                services_.notifier->critical(this, QStringLiteral("Import Failed"),
                                             qs(import_failure_text(failure.what())));
            }
        }
        return;
    }
    start_import(launch);
}

void MarketDataManagerDialog::start_import(ImportLaunch& launch) {
    auto* thread = new QThread(this);
    auto* operation = new UniversalImportOperation(*manager_, launch.source, launch.options, launch.session.get());
    operation->moveToThread(thread);

    auto* progress = new QProgressDialog(qs(import_queued_label(launch.source.display_name)),
                                         QStringLiteral("Cancel"), 0, 100, this);
    progress->setWindowTitle(QStringLiteral("Universal CSV Import"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    // The operation lives until its thread has finished (it is deleted here,
    // on the GUI thread), so a late Cancel never reaches a deleted worker;
    // cancel() only sets the worker's thread-safe token.
    connect(progress, &QProgressDialog::canceled, this,
            tav::ui::guarded("Historical Data Manager import cancel", [operation] { operation->cancel(); }));

    const imports::ImportSource source = launch.source;
    const QPointer<QProgressDialog> dialog(progress);
    connect(operation, &UniversalImportOperation::progress, progress,
            tav::ui::guarded("Historical Data Manager import progress",
                             [this, dialog, source](const core::Json& payload) {
                                 if (dialog) update_import_progress(dialog.data(), source, payload);
                             }));
    connect(operation, &UniversalImportOperation::finished, this,
            tav::ui::guarded("Historical Data Manager import finished",
                             [this, operation](const imports::ImportResult& result) {
                                 import_finished(operation, result);
                             }));
    connect(operation, &UniversalImportOperation::failed, this,
            tav::ui::guarded("Historical Data Manager import failed",
                             [this, operation](const QString& message) { import_failed(operation, message); }));
    connect(operation, &UniversalImportOperation::finished, thread, &QThread::quit);
    connect(operation, &UniversalImportOperation::failed, thread, &QThread::quit);
    // The session the worker runs on stays alive until the thread has ended.
    std::shared_ptr<imports::ImportSession> session(std::move(launch.session));
    connect(thread, &QThread::finished, this, [this, operation, thread, session]() mutable {
        tav::ui::run_guarded("Historical Data Manager import thread finished", [&] {
            (void)close_import_progress(operation);
            import_entries_.erase(operation);
            finish_import(operation);
            delete operation;
            session.reset();
            thread->deleteLater();
        });
    });
    connect(thread, &QThread::started, operation, &UniversalImportOperation::run);

    import_entries_[operation] =
        ImportEntry{thread, progress, launch.source, launch.options, folder_batch_.has_value()};
    track_import(operation, [operation] { operation->cancel(); });
    application_worker_registry().track(thread, [operation] { operation->cancel(); }, "historical-import");
    progress->show();
    thread->start();
}

void MarketDataManagerDialog::update_import_progress(QDialog* dialog, const imports::ImportSource& source,
                                                     const core::Json& payload) {
    auto* progress = qobject_cast<QProgressDialog*>(dialog);
    if (progress == nullptr) {
        return;
    }
    const ImportProgressView view = import_progress_view(payload, source.display_name);
    progress->setLabelText(qs(view.label));
    progress->setValue(view.percent);
}

// --- Outcomes --------------------------------------------------------------------------------

std::optional<MarketDataManagerDialog::ImportEntry> MarketDataManagerDialog::close_import_progress(QObject* operation) {
    const auto found = import_entries_.find(operation);
    if (found == import_entries_.end()) {
        return std::nullopt;
    }
    if (QDialog* progress = found->second.progress) {
        // Only the canceled signal is dropped: a Cancel after the outcome does nothing.
        disconnect(progress, nullptr, this, nullptr);
        progress->close();
        progress->deleteLater();
    }
    found->second.progress.clear();
    return found->second;
}

void MarketDataManagerDialog::import_finished(QObject* operation, const imports::ImportResult& result) {
    const QPointer<MarketDataManagerDialog> self(this);
    const std::optional<ImportEntry> entry = close_import_progress(operation);
    if (folder_batch_ && entry && entry->folder_step) {
        // The folder's summary box says how each file ended.
        const QString name = qs(result.source.display_name.empty() && entry ? entry->source.display_name
                                                                             : result.source.display_name);
        QString line = name + QStringLiteral(": ") + qs(import_status_text(result));
        if (result.success) {
            ++folder_batch_->imported;
            line += QStringLiteral(", ") + qs(import_rows_text(result)) + QStringLiteral(" rows");
        } else if (!result.errors.empty()) {
            line += QStringLiteral(": ") + qs(import_failure_text(result.errors.front()));
        }
        refresh_symbols();
        update_import_history();
        update_execution_history();
        emit library_changed();
        folder_import_step_done(line);
        return;
    }
    if (!closing_for_shutdown_) {
        if (result.success) {
            show_import_success(result);
        } else if (result.status == imports::ImportSessionStatus::CANCELLED) {
            services_.notifier->information(this, QStringLiteral("Import Cancelled"),
                                            QStringLiteral("The import was cancelled."));
        } else {
            show_import_failure(result, entry);
        }
        if (!self) {
            return;
        }
    }
    refresh_symbols();
    update_import_history();
    update_execution_history();
    emit library_changed();
}

void MarketDataManagerDialog::show_import_success(const imports::ImportResult& result) {
    const QPointer<MarketDataManagerDialog> self(this);
    const ImportOutcomeMessage message = import_success_message(result, repository_->storage_path().string());
    ActionMessage box;
    box.kind = ActionMessage::Kind::INFORMATION;
    box.title = qs(message.title);
    box.text = qs(message.text);
    box.informative_text = qs(message.informative_text);
    box.actions = {qs(OPEN_REPLAY_WIZARD), qs(OPEN_HISTORICAL_DATA_MANAGER), qs(IMPORT_ANOTHER_FILE)};
    const QString chosen = services_.notifier->choose_action(this, box);
    if (!self) {
        return;
    }
    if (chosen == qs(OPEN_REPLAY_WIZARD)) {
        accept();
    } else if (chosen == qs(OPEN_HISTORICAL_DATA_MANAGER)) {
        tabs->setCurrentIndex(IMPORTS_PAGE_DATASET_BROWSER_TAB);
    } else if (chosen == qs(IMPORT_ANOTHER_FILE)) {
        QTimer::singleShot(0, this, tav::ui::guarded("Historical Data Manager import another file",
                                                     [this] { import_csv_dataset(); }));
    }
}

void MarketDataManagerDialog::show_import_failure(const imports::ImportResult& result,
                                                  const std::optional<ImportEntry>& entry) {
    const QPointer<MarketDataManagerDialog> self(this);
    const ImportOutcomeMessage message = import_failure_message(result);
    ActionMessage box;
    box.kind = ActionMessage::Kind::CRITICAL;
    box.title = qs(message.title);
    box.text = qs(message.text);
    box.informative_text = qs(message.informative_text);
    for (const std::string& action : import_failure_actions(result)) {
        box.actions << qs(action);
    }
    box.cancel_button = true;
    const QString chosen = services_.notifier->choose_action(this, box);
    if (!self) {
        return;
    }
    if (chosen == qs(OPEN_DIAGNOSTICS)) {
        tabs->setCurrentIndex(IMPORTS_PAGE_DIAGNOSTICS_TAB);
        return;
    }
    if (chosen != qs(RETRY) && chosen != qs(FIX_SETTINGS)) {
        return;
    }
    const imports::ImportSource& source = entry ? entry->source : result.source;
    if (source.paths.empty()) {
        return;
    }
    const QString path = QString::fromStdString(source.paths.front().string());
    const std::optional<imports::ImportOptions> options =
        entry ? std::optional<imports::ImportOptions>(entry->options) : std::nullopt;
    const bool force_advanced = chosen == qs(FIX_SETTINGS);
    QTimer::singleShot(0, this, tav::ui::guarded("Historical Data Manager import retry", [this, path, force_advanced,
                                                                                           options] {
                           run_import_path(path, force_advanced, options);
                       }));
}

void MarketDataManagerDialog::import_failed(QObject* operation, const QString& message) {
    const std::optional<ImportEntry> entry = close_import_progress(operation);
    imports_page_logger()->warn("The import worker failed: {}", import_failure_text(utf8(message)));
    if (folder_batch_ && entry && entry->folder_step) {
        folder_import_step_done((entry ? qs(entry->source.display_name) : QString()) + QStringLiteral(": Failed: ") +
                                qs(import_failure_text(utf8(message))));
        return;
    }
    if (closing_for_shutdown_) {
        return;
    }
    const ImportOutcomeMessage text = import_worker_failure_message(utf8(message));
    ActionMessage box;
    box.kind = ActionMessage::Kind::CRITICAL;
    box.title = qs(text.title);
    box.text = qs(text.text);
    box.informative_text = qs(text.informative_text);
    box.actions = {qs(OPEN_DIAGNOSTICS)};
    box.cancel_button = true;
    const QPointer<MarketDataManagerDialog> self(this);
    const QString chosen = services_.notifier->choose_action(this, box);
    if (self && chosen == qs(OPEN_DIAGNOSTICS)) {
        tabs->setCurrentIndex(IMPORTS_PAGE_DIAGNOSTICS_TAB);
    }
}

}  // namespace tav::providers::ui
