// news/ui/NewsManagerDialog.hpp
//
// The News Manager: the modal dialog in which the user installs, updates,
// verifies and deletes the news database. It shows the provider and the
// state of news.doza, offers five actions and a progress line, and drives a
// NewsDownloader. Download, Import and Update run on a worker thread (the
// window keeps answering; its actions wait until the running one has ended),
// their progress and outcome are handed back to the GUI thread. The worker
// owns what it needs, so a window closed mid-way loses nothing: the install
// runs to its end and only its message box is left out. Verify and Delete
// are quick and run on the GUI thread. Every action ends in one message box
// with the downloader's message; texts from calendar feeds are always shown
// as plain text. Import and Download replace the whole database, but when
// that would remove installed events the new ones do not include, the window
// first asks (naming how many, and when) and offers Update, which adds.
//
// The Download News dialog picks the provider and the export format of a
// download; the weekly export is installed whole whatever dates, currencies
// and impact levels it shows.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDate>
#include <QDialog>
#include <QStringList>

#include "news/NewsDownloader.hpp"
#include "news/NewsManagerSettings.hpp"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tav::news {

//! Where the News Manager installs the database unless told otherwise.
inline constexpr std::string_view DEFAULT_NEWS_LOCATION = DEFAULT_NEWS_DATABASE_LOCATION;

struct DownloadNewsOptions {
    std::string provider;
    std::string source_format;
    QDate start_date;
    QDate end_date;
    std::vector<std::string> currencies;
    std::vector<std::string> impacts;
    std::string destination;
};

class DownloadNewsDialog : public QDialog {
    Q_OBJECT
public:
    //! Without a registry, the registry of the parent News Manager's downloader, if any.
    explicit DownloadNewsDialog(QWidget* parent = nullptr, const ProviderRegistry* provider_registry = nullptr);

    [[nodiscard]] DownloadNewsOptions options() const;
    [[nodiscard]] QComboBox* provider_box() const noexcept { return provider_box_; }
    [[nodiscard]] QComboBox* format_box() const noexcept { return format_box_; }

private:
    QComboBox* provider_box_ = nullptr;
    QComboBox* format_box_ = nullptr;
    QDateEdit* start_date_ = nullptr;
    QDateEdit* end_date_ = nullptr;
    std::vector<QCheckBox*> currency_boxes_;
    std::vector<QCheckBox*> impact_boxes_;
};

class NewsManagerDialog : public QDialog {
    Q_OBJECT
public:
    //! Builds a downloader over `news_location` (ForexFactory and the planned providers) unless
    //! one is given, initialises it and reads the database's state. Never throws for an
    //! unreadable database. With a `settings_file` (news_manager.json), its export host is the
    //! calendar feed's and the Export Host field edits it.
    explicit NewsManagerDialog(QWidget* parent = nullptr,
                               const std::filesystem::path& news_location = std::filesystem::path(DEFAULT_NEWS_LOCATION),
                               std::shared_ptr<NewsDownloader> downloader = nullptr,
                               std::filesystem::path settings_file = {});
    ~NewsManagerDialog() override;

    [[nodiscard]] NewsDownloader& downloader() const noexcept { return *downloader_; }
    //! The nine values of the Database section, in their order.
    [[nodiscard]] QStringList database_values() const;
    [[nodiscard]] QString progress_text() const;
    [[nodiscard]] QString provider_text() const;
    [[nodiscard]] QLineEdit* export_host_field() const noexcept { return export_host_; }
    //! True while Download, Import or Update runs on its worker.
    [[nodiscard]] bool busy() const noexcept { return busy_; }

    // The actions, as their buttons run them.
    void download_news();
    void import_news();
    void update_news();
    void verify_news();
    void delete_news();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    // The questions the actions ask (overridden in tests): the Download News dialog's
    // options (nothing when cancelled), the chosen files, the delete confirmation and the
    // closing message box.
    virtual std::optional<DownloadNewsOptions> ask_download_options();
    virtual QStringList ask_files(const QString& title);
    virtual bool confirm_delete();
    virtual void show_message(bool success, const QString& text);

private:
    //! Events read for an Import or a Download whose install would remove installed
    //! events: nothing is written until the user has chosen.
    struct PendingInstall {
        PreparedNews prepared;
        ReplacementLoss loss;
        bool downloaded = false;
    };
    //! What a worker hands back: the action's outcome, or events waiting for the question.
    struct WorkerOutcome {
        DownloadResult result;
        std::shared_ptr<PendingInstall> pending;
    };
    //! What the worker runs: downloader operations, reporting through the callback.
    using BackgroundAction = std::function<WorkerOutcome(NewsDownloader&, const ProgressCallback&)>;
    enum class ReplacementChoice { UPDATE, REPLACE, CANCEL };

    void import_with(const QString& title, bool update_existing);
    //! Runs `action` on a worker thread; `what` names it in the message of an unexpected failure.
    void run_in_background(const std::string& what, BackgroundAction action);
    void end_background(const WorkerOutcome& outcome, const DatabaseInfo& database);
    //! Installs the prepared events, replacing the database, unless that would remove
    //! installed ones: then they are handed back to ask first. On the worker thread.
    static WorkerOutcome install_unless_it_removes(NewsDownloader& downloader, PreparedNews prepared,
                                                   bool downloaded, const ProgressCallback& progress);
    //! The modal question before a replacement that would remove installed events.
    ReplacementChoice ask_replacement(const PendingInstall& pending);
    void install_pending(const std::shared_ptr<PendingInstall>& pending, bool update_existing);
    void set_busy(bool busy);
    void finish(const DownloadResult& result);
    //! The progress line and the message box of an outcome.
    void conclude(const DownloadResult& result);
    //! A failed outcome goes to the process log as well, as its box shows it.
    static void log_failure(const DownloadResult& result);
    [[nodiscard]] static QString outcome_text(const DownloadResult& result);
    void refresh_database();
    void show_database(const DatabaseInfo& info);
    void show_progress(const DownloadProgress& progress);
    //! Gives the calendar feed the field's host and stores it when it changed.
    void apply_export_host();

    std::shared_ptr<NewsDownloader> downloader_;
    ProviderInfo provider_info_;
    DatabaseInfo database_info_;
    QLabel* provider_value_ = nullptr;
    QLineEdit* export_host_ = nullptr;
    std::filesystem::path settings_file_;
    NewsManagerSettings settings_;
    std::array<QLabel*, 9> database_labels_{};
    QLabel* progress_label_ = nullptr;
    std::vector<QPushButton*> buttons_;
    bool busy_ = false;
    //! The window was closed while a worker ran: the downloader shuts down once it has ended.
    bool shutdown_when_idle_ = false;
};

}  // namespace tav::news
