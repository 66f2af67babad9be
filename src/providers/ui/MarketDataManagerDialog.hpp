// providers/ui/MarketDataManagerDialog.hpp
//
// The Historical Data Manager window: a modal dialog over one non-visual
// HistoricalDataManager, with a header of statistics cards and nine tabs. The
// Dataset Browser (tab 0) lists the catalogue and the registered symbols,
// filters them and offers the per-symbol actions; the library refresh
// `refresh_symbols` reloads storage status, catalogue and symbols and brings
// every page up to date. The window is made once per controller and reused:
// a reopening compares the library files' freshness signature and rebuilds
// only when something changed. A close while downloads, imports or
// conversion preparations run is refused, cancellation is requested, and the
// close is retried every 150 ms until nothing runs.
//
// Every box and nested dialog goes through the injected Notifier and
// DialogDriver; after each of them the window checks that it still exists.
// Everything here runs on the GUI thread.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/MarketIdentifiers.hpp"
#include "providers/market_data_library/DatasetBrowserModel.hpp"
#include "providers/market_data_library/DownloadConfiguration.hpp"
#include "providers/market_data_library/DownloadQueueState.hpp"
#include "providers/market_data_library/ForexConversionCoverageService.hpp"
#include "providers/market_data_library/ProviderConnectionTasks.hpp"
#include "providers/market_data_library/ProviderCredentialGate.hpp"
#include "providers/market_data_library/RepositoryFreshnessSignature.hpp"
#include "providers/provider_sdk/ProviderDescriptor.hpp"
#include "providers/ui/DownloadOperationSignalBridge.hpp"
#include "storage/StorageSettings.hpp"
#include "ui/AdaptiveWorkspaceController.hpp"

class QComboBox;
class QFrame;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class QSettings;
class QTabWidget;
class QTableWidget;
class QThread;
class QTimer;
class QVBoxLayout;

namespace tav::storage {
class DataRepository;
}
namespace tav::instruments {
struct FxcpPreparationResult;
}
namespace tav::ui {
class SettingsBackend;
}

namespace tav::providers {
class HistoricalDataManager;
class ProviderCredentialLifecycleStore;
class ProviderCredentialResolver;
class ProviderRateLimitManager;
class ProviderReauthenticationRequest;
class WorkerThread;
struct PlannedDownload;
}  // namespace tav::providers

namespace tav::providers::ui {

class ActiveDownloadRow;
class DataCoverageWidget;
class DialogDriver;
class ImportPreviewOperation;
class Notifier;
class ProviderRuntimeDownloadOperation;

//! Returns the time-zone name dates are shown in.
using ReplayTimezoneProvider = std::function<QString()>;
//! Makes the window's manager over the repository.
using ManagerFactory = std::function<std::unique_ptr<HistoricalDataManager>(storage::DataRepository&)>;

//! The default manager: the application's over the repository, with the
//! Yahoo Finance provider added.
[[nodiscard]] std::unique_ptr<HistoricalDataManager> make_window_manager(storage::DataRepository& repository);

//! What a window uses besides its arguments; unset members get the defaults.
struct ManagerWindowServices {
    std::shared_ptr<Notifier> notifier;
    std::shared_ptr<DialogDriver> dialogs;
    ManagerFactory manager_factory;
    //! The Dataset Browser preferences; default Qt's per-user "Orvanta
    //! Simulator" / "HistoricalDataManager" store.
    std::shared_ptr<tav::ui::SettingsBackend> ui_settings;
    //! The geometry store of the adaptive controller; default its own.
    QSettings* geometry_settings = nullptr;
};

//! One header statistics card.
struct StatCard {
    QFrame* frame = nullptr;
    QLabel* value = nullptr;
    QLabel* sub_label = nullptr;
};

class MarketDataManagerDialog : public QDialog,
                                public tav::ui::AdaptiveBreakpointTarget,
                                public DownloadOperationOwner {
    Q_OBJECT
public:
    static constexpr int BROWSER_COLUMN_COUNT = 10;
    static constexpr int COVERAGE_COLUMN = 6;
    static constexpr int CLOSE_RETRY_MS = 150;

    //! Without a repository the window makes and owns its own.
    explicit MarketDataManagerDialog(storage::DataRepository* repository = nullptr, QWidget* parent = nullptr,
                                     ReplayTimezoneProvider replay_timezone_provider = {},
                                     std::shared_ptr<ProviderCredentialLifecycleStore> credential_store = nullptr,
                                     const QString& account_currency = QStringLiteral("USD"),
                                     ManagerWindowServices services = {});
    ~MarketDataManagerDialog() override;

    // --- Frame -----------------------------------------------------------------------
    //! Run before a reused window is shown again; true when the library changed.
    bool prepare_for_reentry();
    [[nodiscard]] RepositoryFreshnessSignature repository_freshness_signature() const;
    void apply_adaptive_breakpoint(const QString& breakpoint) override;
    void update_header_stats();
    void set_replay_timezone_provider(ReplayTimezoneProvider provider);
    //! Trimmed, upper-cased; "USD" when empty.
    void set_repair_account_currency(const QString& currency);
    [[nodiscard]] QString replay_timezone() const;
    [[nodiscard]] const QString& repair_account_currency() const noexcept { return repair_account_currency_; }

    // --- Storage -----------------------------------------------------------------------
    bool ensure_storage_ready_for_action();
    void show_storage_unavailable(const QString& detail = {});
    void apply_storage_status(const storage::StorageValidationResult& status);

    // --- Market identity and texts -------------------------------------------------------
    [[nodiscard]] static QString market_for_symbol(const QString& symbol);
    [[nodiscard]] static core::MarketId market_id_for_symbol(const QString& symbol);
    [[nodiscard]] static core::ExchangeId exchange_id_for_symbol(const QString& symbol);
    [[nodiscard]] QString market_display_name(const QString& value) const;
    [[nodiscard]] static QString status_text(const QString& status);
    [[nodiscard]] QString date_text(const QString& value, bool date_only = false) const;

    // --- Layout helpers --------------------------------------------------------------------
    [[nodiscard]] static StatCard stat_card(const QString& caption, const QString& value, const QString& sub_label);
    [[nodiscard]] static QFrame* separator();
    [[nodiscard]] static QLabel* empty_label(const QString& text);
    static void clear_layout(QLayout* layout);

    // --- Running work (downloads, imports, conversion preparations) --------------------------
    //! A download operation and its thread; `request_cancel` must be
    //! thread-safe. The thread is also drained with the application's workers at quit.
    void track_download(QObject* operation, QThread* thread, std::function<void()> request_cancel);
    void finish_download(QObject* operation);
    void track_import(QObject* operation, std::function<void()> cancel);
    void finish_import(QObject* operation);
    //! Conversion preparations are never cancelled; a close waits for them.
    void track_conversion_preparation(QObject* operation);
    void finish_conversion_preparation(QObject* operation);
    [[nodiscard]] bool has_running_work() const;
    [[nodiscard]] bool closing_for_shutdown() const noexcept { return closing_for_shutdown_; }

    // --- Dataset Browser ------------------------------------------------------------------
    void refresh_symbols(const std::optional<QString>& select_symbol = std::nullopt);
    void populate_symbol_table();
    void apply_symbol_filters();
    void reset_symbol_filters();
    void restore_dataset_browser_preferences();
    void save_dataset_browser_preferences();
    void update_coverage_panel();
    [[nodiscard]] std::optional<HistoricalDatasetMetadata> selected_manager_dataset() const;
    [[nodiscard]] std::vector<DatasetSummary> dataset_summaries() const;
    [[nodiscard]] DatasetSummary dataset_summary(const HistoricalDatasetMetadata& entry) const;
    [[nodiscard]] DatasetSummary symbol_summary(const QString& symbol) const;
    void add_symbol();
    void delete_symbol(const std::optional<QString>& symbol = std::nullopt);
    void verify_symbol(const std::optional<QString>& symbol = std::nullopt);
    //! The Verification tab's "Run Verification": the dataset chosen in its
    //! table; with none chosen there, the one the Dataset Browser shows, once
    //! the trader agrees to it (the browser selects a row by itself).
    void run_verification();
    void show_dataset_details();
    //! With `earlier`, the configuration form opens filled with that request
    //! (a Retry after a failure), else with its defaults.
    void download_symbol(const std::optional<QString>& symbol = std::nullopt,
                         const std::optional<DownloadConfiguration>& earlier = std::nullopt);
    //! Plans and starts a download of a configuration the user confirmed.
    void start_configured_download(const DownloadConfiguration& configuration);

    // --- Provider Manager (tab 1) --------------------------------------------------------
    //! The credential gate run before every download, re-authentication,
    //! instrument-master refresh and Connect; true when the provider may be used
    //! now. It shows its own messages.
    bool ensure_provider_credentials(const ProviderDescriptor& provider, bool show_success = false,
                                     const QString& entry_point = QStringLiteral("download"));
    void connect_selected_provider();
    void disconnect_selected_provider();
    void forget_selected_provider_credentials();
    void refresh_selected_instrument_master();
    void instrument_master_refresh_finished(const InstrumentMasterRefreshOutcome& outcome);
    //! The selected row's provider; row 0 when none is selected and the table has rows.
    [[nodiscard]] std::optional<ProviderDescriptor> selected_provider_descriptor() const;
    void update_provider_table();
    void update_provider_actions();
    //! The kept-unopened notice of the credential store, and a set-aside file said once.
    void update_credential_store_notice();
    [[nodiscard]] QString provider_authentication_status(const ProviderDescriptor& provider) const;
    [[nodiscard]] QString instrument_master_display(const ProviderDescriptor& provider) const;
    //! Runs the session check on its own thread while a local event loop keeps the window responsive.
    bool validate_existing_provider_session(const std::shared_ptr<HistoricalDataProvider>& provider,
                                            const SecretMap& values);
    void remove_session_credential(const std::string& provider_id);
    [[nodiscard]] bool instrument_master_refreshing(const std::string& provider_id) const {
        return instrument_master_refreshing_ids_.contains(provider_id);
    }
    QLabel* provider_notice = nullptr;
    //! Shown while the saved credentials cannot be opened here (they are kept, and nothing is saved).
    QLabel* credential_store_notice = nullptr;
    QPushButton* configure_provider_button = nullptr;
    QPushButton* connect_provider_button = nullptr;
    QPushButton* logout_provider_button = nullptr;
    QPushButton* forget_provider_button = nullptr;
    QPushButton* refresh_master_button = nullptr;
    QPushButton* refresh_providers_button = nullptr;
    QTableWidget* provider_table = nullptr;
    QLabel* provider_empty_state = nullptr;
    //! Dukascopy's download settings: backend and Rezir address, kept in the workspace's Config folder.
    QComboBox* download_backend_combo = nullptr;
    QLineEdit* rezir_address_edit = nullptr;
    QPushButton* save_download_settings_button = nullptr;
    QLabel* download_settings_status = nullptr;
    void save_download_settings();

private:
    //! Verifies `entry`, or without one the symbol `chosen`, and reports the outcome.
    void verify_dataset_or_symbol(const std::optional<HistoricalDatasetMetadata>& entry, const QString& chosen);
    QWidget* build_provider_manager_page();
    QWidget* build_download_settings_section();
    [[nodiscard]] std::shared_ptr<HistoricalDataProvider> provider_object(const std::string& provider_id) const;

    std::shared_ptr<ProviderGatePorts> provider_gate_ports_;
    std::shared_ptr<RunningGates> running_provider_gates_ = std::make_shared<RunningGates>();
    std::set<std::string, std::less<>> instrument_master_refreshing_ids_;
    //! Provider id -> the running refresh's worker and thread, held until it reports.
    std::map<std::string, std::pair<std::shared_ptr<QObject>, std::shared_ptr<WorkerThread>>, std::less<>>
        instrument_master_workers_;

public:

    // --- Downloads (tab 2) ----------------------------------------------------------------
    //! The providers a download of `symbol` is offered to, preferred first;
    //! core::ValueError with a message for the user when none fits.
    [[nodiscard]] std::vector<ProviderDescriptor> provider_descriptors_for_download(
        const QString& symbol, const std::optional<storage::RecordTypeValue>& data_type = std::nullopt) const;
    //! The offered provider named by `preferred` (id or display name), else the first.
    [[nodiscard]] ProviderDescriptor provider_descriptor_for_download(
        const QString& symbol, const std::optional<storage::RecordTypeValue>& data_type,
        const QString& preferred = {}) const;
    //! A running download's provider needs a new login: one credential flow
    //! per provider answers every request that arrives while it runs.
    void handle_provider_reauthentication(const QString& provider_id,
                                          const std::shared_ptr<ProviderReauthenticationRequest>& request);
    //! Confirms, then asks the worker to stop; the outcome arrives later.
    void cancel_download(QObject* operation);
    // The terminal handlers, called by the signal bridge on the GUI thread.
    void download_finished(QObject* operation, const QString& symbol) override;
    void download_cancelled(QObject* operation, const QString& symbol) override;
    void download_failed(QObject* operation, const QString& message) override;
    //! The partial-completion box with its Retry and Dataset Browser actions.
    void show_download_partial(const QString& symbol, const core::Json& metrics);
    void clear_completed_downloads();
    void update_queue_empty_states();
    void update_completed_downloads();
    [[nodiscard]] const DownloadQueueState& download_queue() const noexcept { return download_queue_; }
    //! The rows showing a running download, one per queue panel.
    [[nodiscard]] std::vector<ActiveDownloadRow*> download_rows(QObject* operation) const;
    //! The rows kept after their download ended (cancelled ones).
    [[nodiscard]] std::vector<ActiveDownloadRow*> settled_download_rows() const;
    [[nodiscard]] std::size_t provider_reauthentication_waiting(const std::string& provider_id) const;

    //! A "Download Queue" panel: its row area and empty label.
    struct QueuePanel {
        QFrame* frame = nullptr;
        QVBoxLayout* rows = nullptr;
        QLabel* empty_label = nullptr;
        QPushButton* pause_all = nullptr;
        QPushButton* clear_completed = nullptr;
    };
    std::vector<QueuePanel> queue_panels;
    QLabel* downloads_summary = nullptr;
    QFrame* completed_downloads_panel = nullptr;
    QVBoxLayout* completed_downloads_rows = nullptr;

private:
    QWidget* build_queue_tab();
    QueuePanel build_queue_panel();
    void start_planned_download(PlannedDownload planned, const ProviderDescriptor& provider, const QString& symbol,
                                const QString& data_type);
    //! Removes the rows, refreshes the window and reports the library change.
    void finish_download_entry(QObject* operation, const QString& symbol);

    //! What a running download shows and is stopped by.
    struct DownloadEntry {
        ProviderRuntimeDownloadOperation* operation = nullptr;
        QPointer<QThread> thread;
        std::vector<QPointer<ActiveDownloadRow>> rows;
        //! Cleared when the download ends, before the bridge retires the worker.
        std::shared_ptr<bool> alive;
    };
    std::map<QObject*, DownloadEntry> download_entries_;
    DownloadQueueState download_queue_;
    //! Provider id -> the requests the open login of that provider answers;
    //! shared, so they are answered even if the window goes meanwhile.
    using ReauthenticationWaiters = std::vector<std::shared_ptr<ProviderReauthenticationRequest>>;
    std::map<std::string, std::shared_ptr<ReauthenticationWaiters>, std::less<>> provider_reauthentication_waiters_;

public:

    // --- Imports (tab 3) ------------------------------------------------------------------
    //! "CSV Import", "Folder Import", "ZIP Import": choose a source in the
    //! storage folder, then run_import_path.
    void import_csv_dataset();
    void import_folder_dataset();
    void import_zip_dataset();
    //! Previews the source on a worker thread (a "Reading Import Source"
    //! dialog with Cancel shows its progress; the import buttons wait), reuses
    //! a saved profile, then asks the short questions, opens the confirmation
    //! dialog or the mapping wizard, and starts the import worker with its
    //! progress dialog. Any failure before the start shows "Import Failed" and
    //! starts nothing; a cancelled preview starts nothing and says nothing.
    //! Ignored while another source is being read.
    void run_import_path(const QString& path, bool force_advanced = false,
                         const std::optional<imports::ImportOptions>& initial_options = std::nullopt);
    //! The worker returned a result (`operation` may be unknown).
    void import_finished(QObject* operation, const imports::ImportResult& result);
    //! The worker raised `message`.
    void import_failed(QObject* operation, const QString& message);
    void update_import_history();

    QTableWidget* import_history_table = nullptr;
    QLabel* import_history_empty_state = nullptr;
    QPushButton* csv_import_button = nullptr;
    QPushButton* folder_import_button = nullptr;
    QPushButton* zip_import_button = nullptr;

private:
    //! A running import: what a Retry starts again, and the dialog it reports in.
    struct ImportEntry {
        QPointer<QThread> thread;
        QPointer<QDialog> progress;
        imports::ImportSource source;
        imports::ImportOptions options;
        //! Started by a running Folder Import, which goes on when it ends.
        bool folder_step = false;
    };
    //! A decided import: its source, options and the session it runs on.
    struct ImportLaunch;
    QWidget* build_import_history_tab();
    void set_import_buttons_enabled(bool enabled);
    void start_import_preview(const imports::ImportSource& source, const imports::ImportOptions& options,
                              bool force_advanced);
    void import_preview_finished(ImportPreviewOperation& operation, bool force_advanced);
    void decide_import(ImportLaunch& launch, const imports::ImportPreview& preview, bool force_advanced);
    //! A "Folder Import" of several sources, imported one after another with
    //! the same questions and dialogs as a single source; the outcome boxes
    //! wait for the end, where one box lists every file and every skipped one.
    struct FolderImportBatch {
        QString folder;
        std::deque<QString> pending;
        QStringList outcomes;
        int imported = 0;
        int files = 0;
    };
    std::optional<FolderImportBatch> folder_batch_;
    void start_folder_import(const QString& folder);
    //! One source of the batch has ended (`line` says how); starts the next
    //! on the next turn of the event loop, or shows the summary.
    void folder_import_step_done(const QString& line);
    //! The source being read for its preview, if any.
    ImportPreviewOperation* import_preview_ = nullptr;
    void start_import(ImportLaunch& launch);
    void update_import_progress(QDialog* dialog, const imports::ImportSource& source, const core::Json& payload);
    void show_import_success(const imports::ImportResult& result);
    void show_import_failure(const imports::ImportResult& result, const std::optional<ImportEntry>& entry);
    //! Closes and deletes the progress dialog of `operation`; its entry when known.
    std::optional<ImportEntry> close_import_progress(QObject* operation);
    std::map<QObject*, ImportEntry> import_entries_;

public:

    // --- Verification, Repair, Execution History, Statistics, Diagnostics (tabs 4-8) -----
    //! One row per kept verification result, in the order of first verification.
    void update_verification_table();
    //! Refreshes the catalogue, traces the forex tick entries, discovers the
    //! issues for the account currency and rebuilds the Repair table; a
    //! failure empties the table and shows itself in the empty state.
    void refresh_repair_discovery();
    //! Rebuilds the Repair table from `issues`, or discovers them when none are given.
    void update_repair_table(const std::optional<std::vector<RepairIssue>>& issues = std::nullopt);
    //! The current row's issue (of `issue_type` when one is given), else the only such issue shown.
    [[nodiscard]] std::optional<RepairIssue> selected_repair_issue(const QString& issue_type = {}) const;
    //! The row action: conversion preparation, verification or a repair-plan preview.
    void execute_repair_issue(const RepairIssue& issue);
    //! Plans the repair of the dataset's own coverage range and shows the plan; starts no download.
    void preview_repair_plan(const HistoricalDatasetMetadata& dataset);
    //! "Prepare Forex Conversion": the selected conversion issue's dataset.
    void prepare_selected_forex_conversion();
    //! Starts the preparation worker with its busy dialog; a dataset that is no
    //! forex pair or has no coverage range gets an information box instead.
    //! A preparation cannot be cancelled; its boxes are shown even while the window closes.
    void prepare_forex_conversion_for_dataset(const HistoricalDatasetMetadata& dataset);
    void update_execution_history();
    //! "Execution Details": every filled column of that Execution History row, the full error texts included.
    void show_execution_details(int row);
    void update_statistics_panel();
    void update_diagnostics_panel();
    [[nodiscard]] const std::vector<RepairIssue>& repair_issues() const noexcept { return repair_issues_; }

    QPushButton* run_verification_button = nullptr;
    QTableWidget* verification_table = nullptr;
    QLabel* verification_empty_state = nullptr;
    QPushButton* refresh_repair_button = nullptr;
    QPushButton* prepare_conversion_button = nullptr;
    QPushButton* execute_repair_button = nullptr;
    QTableWidget* repair_table = nullptr;
    QLabel* repair_empty_state = nullptr;
    QTableWidget* execution_history_table = nullptr;
    QLabel* execution_history_empty_state = nullptr;
    //! Card key -> card, in the statistics tab.
    std::map<QString, StatCard> statistics_cards;
    QTableWidget* diagnostics_table = nullptr;

private:
    QWidget* build_verification_tab();
    QWidget* build_repair_tab();
    QWidget* build_execution_history_tab();
    QWidget* build_statistics_tab();
    QWidget* build_diagnostics_tab();
    void show_repair_failure(const QString& text);
    void conversion_preparation_completed(QObject* operation, const instruments::FxcpPreparationResult& result);
    void conversion_preparation_failed(QObject* operation, const QString& message);
    //! Closes and deletes the busy dialog of a preparation.
    void close_conversion_progress(QObject* operation);
    [[nodiscard]] std::filesystem::path conversion_trace_directory() const;

    //! A running preparation: the dataset and currency its boxes name, and its busy dialog.
    struct ConversionEntry {
        QPointer<QThread> thread;
        QPointer<QDialog> progress;
        QPointer<QObject> receiver;
        HistoricalDatasetMetadata dataset;
        QString account_currency;
    };
    std::vector<RepairIssue> repair_issues_;
    std::map<QObject*, ConversionEntry> conversion_entries_;
    std::unique_ptr<ForexConversionCoverageService> conversion_coverage_;

public:

    [[nodiscard]] storage::DataRepository& repository() const noexcept { return *repository_; }
    [[nodiscard]] HistoricalDataManager& manager() const noexcept { return *manager_; }
    [[nodiscard]] const LibrarySnapshot& library() const noexcept { return library_; }
    [[nodiscard]] const QString& selected_symbol() const noexcept { return selected_symbol_; }
    [[nodiscard]] const std::shared_ptr<ProviderCredentialLifecycleStore>& credential_store() const noexcept {
        return credential_store_;
    }

    // --- Widgets (read by tests and the other pages) -------------------------------------
    QTabWidget* tabs = nullptr;
    std::vector<StatCard> header_cards;
    QLabel* browser_title = nullptr;
    QPushButton* register_symbol_button = nullptr;
    QPushButton* refresh_button = nullptr;
    QPushButton* reset_filters_button = nullptr;
    QPushButton* columns_button = nullptr;
    QMenu* column_menu = nullptr;
    QLineEdit* search_edit = nullptr;
    QComboBox* market_filter = nullptr;
    QComboBox* provider_filter = nullptr;
    QComboBox* status_filter = nullptr;
    QLabel* browser_status = nullptr;
    QTableWidget* symbol_table = nullptr;
    QLabel* browser_empty_state = nullptr;
    QLabel* selected_name = nullptr;
    QLabel* selected_status_badge = nullptr;
    QLabel* coverage_context = nullptr;
    QLabel* coverage_details = nullptr;
    QVBoxLayout* coverage_grid_host = nullptr;
    DataCoverageWidget* coverage_grid = nullptr;
    //! Row label -> value label.
    std::map<QString, QLabel*> info_values;
    QPushButton* download_button = nullptr;
    QPushButton* update_button = nullptr;
    QPushButton* verify_button = nullptr;
    QPushButton* delete_button = nullptr;
    QPushButton* details_button = nullptr;

signals:
    void library_changed();

protected:
    void closeEvent(QCloseEvent* event) override;
    //! Keeps the browser's Coverage column fitted when the table is resized.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_ui();
    QWidget* build_header();
    QWidget* build_dataset_browser();
    QWidget* build_dataset_panel();
    QWidget* build_selected_panel();
    void build_column_menu();
    void rebuild_filter_options();
    void set_selected_actions_enabled(bool enabled, bool downloaded);
    void on_table_selection_changed();
    //! Coverage: the spare width of the table, but at least what its texts need.
    void fit_coverage_column();
    void on_tab_changed(int index);
    //! The tables of the other pages that a reopening without changes refreshes.
    void refresh_light_pages();
    [[nodiscard]] SummarySources summary_sources() const;
    [[nodiscard]] DatasetBrowserFilters current_filters() const;
    //! The column texts of the preferences' hidden list.
    [[nodiscard]] std::vector<int> hidden_columns() const;
    void show_coverage(const std::vector<storage::MarketDatasetInfo>& datasets);
    void request_cancellation_of_running_work();
    //! Closes once more when a close is pending (a finished worker prompts it).
    void retry_pending_close();

    //! The browser's columns were fitted to their first rows.
    bool browser_columns_fitted_ = false;
    //! Rows of cancelled and failed downloads, kept in the queue until Clear Completed.
    std::vector<QPointer<ActiveDownloadRow>> settled_download_rows_;
    //! The latest confirmed request of each symbol, which a Retry runs again.
    std::map<std::string, DownloadConfiguration> retry_configurations_;
    std::unique_ptr<storage::DataRepository> owned_repository_;
    storage::DataRepository* repository_ = nullptr;
    ReplayTimezoneProvider replay_timezone_provider_;
    QString repair_account_currency_;
    QString selected_symbol_;
    LibrarySnapshot library_;
    std::vector<DatasetSummary> summaries_;

    //! Operation -> its thread-safe cancellation request.
    std::map<QObject*, std::function<void()>> active_downloads_;
    //! Download threads not yet finished.
    std::vector<QPointer<QThread>> download_threads_;
    std::map<QObject*, std::function<void()>> active_imports_;
    std::set<QObject*> active_conversion_preparations_;

    ManagerWindowServices services_;
    std::unique_ptr<HistoricalDataManager> manager_;
    std::shared_ptr<ProviderCredentialLifecycleStore> credential_store_;
    std::shared_ptr<ProviderCredentialResolver> credential_resolver_;
    std::shared_ptr<ProviderRateLimitManager> provider_rate_limiter_;
    bool closing_for_shutdown_ = false;
    RepositoryFreshnessSignature repository_signature_;
    std::shared_ptr<tav::ui::SettingsBackend> ui_settings_;
    tav::ui::AdaptiveWorkspaceController* adaptive_workspace_ = nullptr;
    QTimer* close_retry_timer_ = nullptr;
    //! The saved provider and status filters wait for the first option rebuild.
    std::optional<QString> pending_provider_filter_;
    std::optional<QString> pending_status_filter_;
};

}  // namespace tav::providers::ui
