// news/NewsDownloader.hpp
//
// The one road by which economic news is installed: a news provider turns a
// local export file, or an export fetched over HTTPS, into normalised events,
// which are written to news.doza (replacing the database, or merged into it
// with each event's newer release in place of the stored one) and then read
// back and checked. Every operation runs on the caller's thread, reports
// progress synchronously and returns its outcome as a DownloadResult:
// expected failures are success false with a one-line message, never an
// exception. The installed database is replaced only by a complete event set
// that passed validation; a failed operation leaves it as it was.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "news/DOZAWriter.hpp"
#include "news/NewsModels.hpp"
#include "news/NewsProvider.hpp"
#include "news/NewsProviderRegistry.hpp"

namespace tav::news {

//! Where the installed database lives unless told otherwise, relative to the application root.
inline constexpr std::string_view DEFAULT_NEWS_DATABASE_LOCATION = "workspace/Data/News";
//! The user agent of every export request.
inline constexpr std::string_view NEWS_USER_AGENT = "Orvanta-Simulator/1.0";

struct NewsDownloaderOptions {
    //! A folder holding "news.doza", or a ".doza" file; a relative path is taken from the
    //! application root (never the current folder).
    std::filesystem::path database_path{DEFAULT_NEWS_DATABASE_LOCATION};
    //! Registered in this order, after the mock provider when that is included.
    std::vector<std::shared_ptr<INewsProvider>> providers;
    bool include_mock_provider = false;
    std::optional<DOZAWriter> writer;
    //! The application root; the running program's when absent.
    std::optional<std::filesystem::path> project_root;
    //! A PEM file of the only trusted authorities for export requests; empty trusts the system store.
    std::string ca_file;
    //! The longest wait at each network step, and the window over which an export must keep
    //! arriving faster than the transport's minimum rate.
    std::chrono::milliseconds network_timeout{30'000};
};

//! The events of an import or a download, read and checked but not installed yet.
struct PreparedNews {
    std::shared_ptr<INewsProvider> provider;
    //! The provider as the caller named it; the database records it.
    std::string provider_name;
    std::vector<NormalizedNewsEvent> events;
    //! The provider validated `events` as one batch.
    bool validated = false;
    //! The reading failed: the outcome to report, nothing to install.
    std::optional<DownloadResult> failure;
    //! Set for a provider's own export: install failures are told as download_provider tells them.
    std::optional<std::string> export_provider;
};

//! The installed events that replacing the database with prepared ones would remove: those
//! the new ones neither repeat nor bring a newer release of.
struct ReplacementLoss {
    std::size_t events = 0;
    //! The earliest and latest scheduled times among them.
    std::optional<core::UtcTime> first;
    std::optional<core::UtcTime> last;
};

class NewsDownloader {
public:
    explicit NewsDownloader(NewsDownloaderOptions options = {});

    [[nodiscard]] bool initialized() const noexcept { return initialized_; }
    [[nodiscard]] const DownloadProgress& last_progress() const noexcept { return last_progress_; }
    //! The database file (the location with "news.doza" for a folder).
    [[nodiscard]] std::filesystem::path database_file() const;
    [[nodiscard]] const std::filesystem::path& database_path() const noexcept { return database_path_; }
    [[nodiscard]] const ProviderRegistry& provider_registry() const noexcept { return registry_; }

    void initialize();
    void shutdown();
    //! Stops an import before its next file; stays in force until initialize().
    void cancel();

    void register_provider(std::shared_ptr<INewsProvider> provider);
    //! The named provider's description; the null provider's ("None") for no or an unknown name.
    [[nodiscard]] ProviderInfo get_provider_info(std::string_view name = {}) const;
    //! Never throws: a database that cannot be read reports the status "failed".
    [[nodiscard]] DatabaseInfo query_database() const;

    //! The provider's own download; events it returns are installed, replacing the database.
    DownloadResult download(const DownloadRequest& request, const ProgressCallback& progress_callback = {});
    DownloadResult import_files(std::string_view provider_name, const std::vector<std::filesystem::path>& paths,
                                bool update_existing = false, const ProgressCallback& progress_callback = {});
    //! GETs one https address (redirects to https only, at most 5) and installs its events.
    DownloadResult download_url(std::string_view provider_name, std::string_view source_url,
                                std::string_view source_format, bool update_existing = false,
                                const ProgressCallback& progress_callback = {});
    //! The provider's own export address for the format; "Unable to download News from {name}."
    //! when it has none, followed by the cause (the host's HTTP status, a failed TLS handshake,
    //! no connection, a late answer, or the export's own fault) when the download fails.
    DownloadResult download_provider(std::string_view provider_name, std::string_view source_format,
                                     bool update_existing = false, const ProgressCallback& progress_callback = {});
    //! import_files and download_provider in two steps, so the caller can weigh what
    //! replacing would remove before anything is written: read (or fetch and read) the
    //! events, then install them. Each step's failure reads as in the one-step call.
    [[nodiscard]] PreparedNews read_import_files(std::string_view provider_name,
                                                 const std::vector<std::filesystem::path>& paths,
                                                 const ProgressCallback& progress_callback = {});
    [[nodiscard]] PreparedNews fetch_provider_export(std::string_view provider_name, std::string_view source_format,
                                                     const ProgressCallback& progress_callback = {});
    DownloadResult install_prepared(PreparedNews prepared, bool update_existing,
                                    const ProgressCallback& progress_callback = {});
    //! What replacing the installed database with `prepared` would remove; nothing when no
    //! database is installed or it cannot be read.
    [[nodiscard]] ReplacementLoss replacement_loss(const PreparedNews& prepared) const;

    DownloadResult verify();
    DownloadResult update();
    DownloadResult delete_database();

private:
    std::shared_ptr<INewsProvider> lookup(std::string_view name) const;
    void report(const ProgressCallback& callback, std::string phase, std::string status, double percent,
                std::int64_t processed = 0);
    DownloadResult install(INewsProvider& provider, std::string_view provider_name,
                           std::vector<NormalizedNewsEvent> events, bool events_validated, bool update_existing,
                           const ProgressCallback& callback);
    DownloadResult failure(std::string provider, std::string message) const;
    [[nodiscard]] PreparedNews fetch_url(std::string_view provider_name, std::string_view source_url,
                                         std::string_view source_format, const ProgressCallback& progress_callback);
    //! A failed download of a provider's export, told with its cause.
    [[nodiscard]] static DownloadResult explain_export_failure(DownloadResult result, const std::string& name);

    std::filesystem::path database_path_;
    DOZAWriter writer_;
    ProviderRegistry registry_;
    std::string ca_file_;
    std::chrono::milliseconds network_timeout_;
    bool initialized_ = false;
    bool cancelled_ = false;
    DownloadProgress last_progress_;
};

//! The text with the query ("?...") cut from every address in it, so messages never show one.
[[nodiscard]] std::string strip_url_queries(std::string_view text);

}  // namespace tav::news
