#include "news/NewsDownloader.hpp"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "core/IsoTime.hpp"
#include "news/DOZAReader.hpp"
#include "news/ForexFactoryExport.hpp"
#include "news/ForexFactoryProvider.hpp"
#include "news/NewsText.hpp"
#include "providers/http/HttpsSession.hpp"
#include "storage/UserDataManager.hpp"

namespace tav::news {

namespace {

constexpr int MAX_REDIRECTS = 5;
constexpr std::string_view RATE_LIMIT_ADVICE =
    " The provider is temporarily rate limiting requests. Try again later or choose another supported format.";

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) {
            out += separator;
        }
        out += part;
    }
    return out;
}

// Why a GET failed, in the client's words.
std::string fetch_failure_reason(const std::exception& failure) {
    if (const auto* status = providers::http::find_cause<providers::http::HttpError>(failure)) {
        return status->what();
    }
    // The transport's only value failure is a body over the cap.
    if (const auto* url = dynamic_cast<const providers::http::UrlError*>(&failure);
        url != nullptr && providers::http::find_cause<core::ValueError>(*url) != nullptr) {
        return "response exceeds 16 MiB";
    }
    return failure.what();
}

// The sentence that follows "Unable to download News from {name}." for a failed export
// download: what went wrong, in words a user can act on.
std::string export_download_cause(std::string_view message) {
    constexpr std::string_view FETCH_PREFIX = "Download failed: ";
    if (!message.starts_with(FETCH_PREFIX)) {
        // The export arrived but could not be read or installed.
        return " " + std::string(message);
    }
    const std::string detail(message.substr(FETCH_PREFIX.size()));
    const std::string lowered = lower_ascii(detail);
    if (detail.starts_with("HTTP Error ")) {
        return " The export host answered " + detail + ".";
    }
    if (detail.starts_with(providers::http::TOO_SLOW_TEXT)) {
        return " The export host is too slow: the export only trickled in and the download timed out.";
    }
    if (lowered.find("timed out") != std::string::npos) {
        return " The export host is not answering: no answer came in time.";
    }
    if (detail == "response exceeds 16 MiB") {
        return " The export is larger than 16 MiB.";
    }
    if (lowered.find("ssl") != std::string::npos || lowered.find("tls") != std::string::npos ||
        lowered.find("certificate") != std::string::npos) {
        return " The secure (TLS) connection failed: " + detail;
    }
    return " No connection to the export host: " + detail;
}

}  // namespace

std::string strip_url_queries(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto scheme = text.find("://", at);
        if (scheme == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        // The address runs to the next blank or quote; its query to the fragment or that end.
        auto end = text.find_first_of(" \t\r\n'\"<>", scheme);
        end = end == std::string_view::npos ? text.size() : end;
        const std::string_view address = text.substr(at, end - at);
        const auto query = address.find('?', scheme - at);
        if (query == std::string_view::npos) {
            out.append(address);
        } else {
            out.append(address.substr(0, query));
            const auto fragment = address.find('#', query);
            if (fragment != std::string_view::npos) {
                out.append(address.substr(fragment));
            }
        }
        at = end;
    }
    return out;
}

NewsDownloader::NewsDownloader(NewsDownloaderOptions options)
    : writer_(options.writer ? std::move(*options.writer) : DOZAWriter()),
      ca_file_(std::move(options.ca_file)),
      network_timeout_(options.network_timeout) {
    database_path_ = options.database_path;
    if (database_path_.is_relative()) {
        const std::filesystem::path root =
            options.project_root ? *options.project_root : storage::UserDataManager().get_project_root();
        database_path_ = root / database_path_;
    }
    if (options.include_mock_provider) {
        register_provider(std::make_shared<MockNewsProvider>());
    }
    for (auto& provider : options.providers) {
        register_provider(std::move(provider));
    }
}

std::filesystem::path NewsDownloader::database_file() const { return DOZAWriter::database_file_for(database_path_); }

void NewsDownloader::initialize() {
    initialized_ = true;
    cancelled_ = false;
    last_progress_ = DownloadProgress{};
}

void NewsDownloader::shutdown() {
    cancel();
    initialized_ = false;
}

void NewsDownloader::cancel() {
    cancelled_ = true;
    last_progress_ = DownloadProgress{};
    last_progress_.current_phase = "Cancelled";
}

void NewsDownloader::register_provider(std::shared_ptr<INewsProvider> provider) {
    registry_.register_provider(std::move(provider));
}

std::shared_ptr<INewsProvider> NewsDownloader::lookup(std::string_view name) const {
    if (core::trim_ascii(name).empty()) {
        return std::make_shared<NoProvider>();
    }
    auto provider = registry_.resolve(name);
    return provider ? provider : std::make_shared<NoProvider>();
}

ProviderInfo NewsDownloader::get_provider_info(std::string_view name) const { return lookup(name)->provider_info(); }

DatabaseInfo NewsDownloader::query_database() const { return writer_.prepare_database_info(database_path_); }

void NewsDownloader::report(const ProgressCallback& callback, std::string phase, std::string status, double percent,
                            std::int64_t processed) {
    DownloadProgress progress;
    progress.current_phase = std::move(phase);
    progress.status_text = std::move(status);
    progress.percent_complete = std::clamp(percent, 0.0, 100.0);
    progress.processed_events = processed;
    last_progress_ = progress;
    if (callback) {
        callback(last_progress_);
    }
}

DownloadResult NewsDownloader::failure(std::string provider, std::string message) const {
    DownloadResult result;
    result.provider = std::move(provider);
    result.message = std::move(message);
    result.database_info = query_database();
    return result;
}

DownloadResult NewsDownloader::download(const DownloadRequest& request, const ProgressCallback& progress_callback) {
    if (!initialized_) {
        initialize();
    }
    const auto provider = lookup(request.provider);
    DownloadResult result = provider->download(request, progress_callback);
    if (result.database_info) {
        return result;
    }
    if (result.success && !result.normalized_events.empty()) {
        try {
            result.database_info = writer_.write(result.normalized_events, database_path_, result.provider,
                                                 provider->provider_info().version);
        } catch (const DOZADatabaseError& error) {
            result.success = false;
            result.message = error.what();
            result.database_info = query_database();
        } catch (const std::filesystem::filesystem_error& error) {
            result.success = false;
            result.message = "Unable to write DOZA database: " + error.code().message();
            result.database_info = query_database();
        } catch (const core::OsError& error) {
            result.success = false;
            result.message = "Unable to write DOZA database: " + std::string(error.what());
            result.database_info = query_database();
        }
        return result;
    }
    result.database_info = result.success ? writer_.preview_database_info(result.events, database_path_)
                                          : query_database();
    return result;
}

PreparedNews NewsDownloader::read_import_files(std::string_view provider_name,
                                               const std::vector<std::filesystem::path>& paths,
                                               const ProgressCallback& progress_callback) {
    if (!initialized_) {
        initialize();
    }
    PreparedNews prepared;
    prepared.provider_name = std::string(provider_name);
    if (paths.empty()) {
        prepared.failure = failure(std::string(provider_name), "No import files selected.");
        return prepared;
    }
    prepared.provider = lookup(provider_name);
    // One file's events stand as its provider validated them; several files' together
    // are a batch of their own (a release may come in two of them).
    prepared.validated = paths.size() == 1;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (cancelled_) {
            prepared.failure = failure(std::string(provider_name), "Import cancelled.");
            prepared.failure->cancelled = true;
            return prepared;
        }
        report(progress_callback, "Processing", "Processing " + paths[i].filename().string(),
               static_cast<double>(i) / static_cast<double>(paths.size()) * 45.0);
        DownloadRequest request;
        request.provider = std::string(provider_name);
        request.destination_folder = database_path_;
        std::string extension = paths[i].extension().string();
        if (extension.starts_with('.')) {
            extension.erase(0, 1);
        }
        request.settings = core::Json{{"source_path", paths[i].string()}, {"source_format", extension}};
        DownloadResult part = prepared.provider->download(request);
        if (!part.success) {
            prepared.failure = failure(prepared.provider->provider_info().name, part.message);
            return prepared;
        }
        prepared.validated = prepared.validated && part.normalized_events_validated;
        if (prepared.events.empty()) {
            prepared.events = std::move(part.normalized_events);
        } else {
            std::move(part.normalized_events.begin(), part.normalized_events.end(),
                      std::back_inserter(prepared.events));
        }
    }
    return prepared;
}

DownloadResult NewsDownloader::import_files(std::string_view provider_name,
                                            const std::vector<std::filesystem::path>& paths, bool update_existing,
                                            const ProgressCallback& progress_callback) {
    return install_prepared(read_import_files(provider_name, paths, progress_callback), update_existing,
                            progress_callback);
}

PreparedNews NewsDownloader::fetch_url(std::string_view provider_name, std::string_view source_url,
                                       std::string_view source_format, const ProgressCallback& progress_callback) {
    if (!initialized_) {
        initialize();
    }
    PreparedNews prepared;
    prepared.provider_name = std::string(provider_name);
    const std::string url(core::trim_ascii(source_url));
    if (url.empty()) {
        prepared.failure = failure(std::string(provider_name), "Download URL is required.");
        return prepared;
    }
    prepared.provider = lookup(provider_name);
    report(progress_callback, "Connecting", "Connecting...", 5);
    std::string text;
    try {
        providers::http::HttpRequest request;
        request.url = url;
        request.headers = {{"User-Agent", std::string(NEWS_USER_AGENT)}};
        request.connect_timeout = network_timeout_;
        request.read_timeout = network_timeout_;
        // Nothing, or only a trickle, for that long ends the download too: it never waits longer at any step.
        request.slow_transfer_window =
            std::max(std::chrono::seconds(1), std::chrono::ceil<std::chrono::seconds>(network_timeout_));
        request.ca_file = ca_file_;
        request.max_body_bytes = MAX_NEWS_EXPORT_BYTES;
        request.max_redirects = MAX_REDIRECTS;
        providers::http::HttpsSession session;
        providers::http::HttpResponse response = session.perform(request);
        report(progress_callback, "Downloading", "Downloading...", 25);
        providers::http::raise_for_status(url, response);
        const auto decoded = utf8_sig_text(response.body);
        if (!decoded) {
            prepared.failure =
                failure(std::string(provider_name), "Download failed: response is not valid UTF-8 text");
            return prepared;
        }
        text = std::string(*decoded);
    } catch (const core::Error& error) {
        prepared.failure = failure(std::string(provider_name),
                                   "Download failed: " + strip_url_queries(fetch_failure_reason(error)));
        return prepared;
    }
    DownloadRequest request;
    request.provider = std::string(provider_name);
    request.destination_folder = database_path_;
    request.settings = core::Json{{"payload", std::move(text)}, {"source_format", std::string(source_format)}};
    DownloadResult part = prepared.provider->download(request);
    if (!part.success) {
        prepared.failure = failure(prepared.provider->provider_info().name, part.message);
        return prepared;
    }
    prepared.events = std::move(part.normalized_events);
    prepared.validated = part.normalized_events_validated;
    return prepared;
}

DownloadResult NewsDownloader::download_url(std::string_view provider_name, std::string_view source_url,
                                            std::string_view source_format, bool update_existing,
                                            const ProgressCallback& progress_callback) {
    return install_prepared(fetch_url(provider_name, source_url, source_format, progress_callback), update_existing,
                            progress_callback);
}

DownloadResult NewsDownloader::explain_export_failure(DownloadResult result, const std::string& name) {
    const std::string lowered = lower_ascii(result.message);
    const bool rate_limited =
        lowered.find("429") != std::string::npos || lowered.find("too many requests") != std::string::npos;
    result.message = "Unable to download News from " + name + "." +
                     (rate_limited ? std::string(RATE_LIMIT_ADVICE) : export_download_cause(result.message));
    return result;
}

PreparedNews NewsDownloader::fetch_provider_export(std::string_view provider_name, std::string_view source_format,
                                                   const ProgressCallback& progress_callback) {
    const auto provider = lookup(provider_name);
    const std::string name = provider->provider_info().name;
    std::string address;
    if (const auto* feed = dynamic_cast<const ForexFactoryProvider*>(provider.get())) {
        const auto& endpoints = feed->official_export_endpoints();
        if (const auto hit = endpoints.find(lower_ascii(core::trim_ascii(source_format))); hit != endpoints.end()) {
            address = hit->second;
        }
    }
    if (address.empty()) {
        PreparedNews prepared;
        prepared.provider_name = std::string(provider_name);
        prepared.failure = failure(name, "Unable to download News from " + name + ".");
        return prepared;
    }
    PreparedNews prepared = fetch_url(provider_name, address, source_format, progress_callback);
    prepared.export_provider = name;
    if (prepared.failure) {
        prepared.failure = explain_export_failure(std::move(*prepared.failure), name);
    }
    return prepared;
}

DownloadResult NewsDownloader::download_provider(std::string_view provider_name, std::string_view source_format,
                                                 bool update_existing, const ProgressCallback& progress_callback) {
    return install_prepared(fetch_provider_export(provider_name, source_format, progress_callback), update_existing,
                            progress_callback);
}

DownloadResult NewsDownloader::install_prepared(PreparedNews prepared, bool update_existing,
                                                const ProgressCallback& progress_callback) {
    if (prepared.failure) {
        return std::move(*prepared.failure);
    }
    if (!prepared.provider) {
        prepared.provider = lookup(prepared.provider_name);
    }
    DownloadResult result = install(*prepared.provider, prepared.provider_name, std::move(prepared.events),
                                    prepared.validated, update_existing, progress_callback);
    if (!result.success && prepared.export_provider) {
        return explain_export_failure(std::move(result), *prepared.export_provider);
    }
    return result;
}

ReplacementLoss NewsDownloader::replacement_loss(const PreparedNews& prepared) const {
    ReplacementLoss loss;
    const std::filesystem::path file = database_file();
    std::error_code error;
    if (prepared.failure || !std::filesystem::is_regular_file(file, error)) {
        return loss;
    }
    std::unordered_set<std::string> releases;
    std::unordered_set<std::string> events;
    for (const NormalizedNewsEvent& incoming : prepared.events) {
        releases.insert(incoming->release_id);
        events.insert(incoming->internal_event_id);
    }
    DOZADatabase stored;
    try {
        stored = DOZAReader().read(file);
    } catch (const std::exception&) {
        return loss;  // an unreadable database holds nothing that could still be lost
    }
    for (const NormalizedNewsEvent& held : stored.events) {
        if (releases.contains(held->release_id) || events.contains(held->internal_event_id)) {
            continue;
        }
        ++loss.events;
        if (held->scheduled_utc) {
            loss.first = loss.first ? std::min(*loss.first, *held->scheduled_utc) : *held->scheduled_utc;
            loss.last = loss.last ? std::max(*loss.last, *held->scheduled_utc) : *held->scheduled_utc;
        }
    }
    return loss;
}

DownloadResult NewsDownloader::install(INewsProvider& provider, std::string_view provider_name,
                                       std::vector<NormalizedNewsEvent> events, bool events_validated,
                                       bool update_existing, const ProgressCallback& callback) {
    if (events.empty()) {
        return failure(std::string(provider_name), "Provider produced no normalized events.");
    }
    const std::string name(provider_name);
    const std::string version = provider.provider_info().version;
    DatabaseInfo info;
    try {
        report(callback, "Building DOZA", "Building DOZA...", 70);
        // A batch its provider validated as it stands is not validated again; an update
        // validates the merged database in any case.
        info = update_existing    ? writer_.update(events, database_path_, name, version)
               : events_validated ? writer_.write_validated(events, database_path_, name, version)
                                  : writer_.write(events, database_path_, name, version);
        // The writer read the new file back whole and checked it before it replaced the
        // installed one: those are the bytes now installed, so they are not read a second time.
        report(callback, "Verifying", "Verifying...", 90);
    } catch (const DOZADatabaseError& error) {
        return failure(name, error.what());
    } catch (const std::filesystem::filesystem_error& error) {
        return failure(name, "Unable to write DOZA database: " + error.code().message());
    } catch (const core::OsError& error) {
        return failure(name, "Unable to write DOZA database: " + std::string(error.what()));
    }
    const auto count = static_cast<std::int64_t>(events.size());
    report(callback, "Completed", "Completed", 100, count);
    DownloadResult result;
    result.success = true;
    result.provider = name;
    result.normalized_events = std::move(events);
    result.database_info = info;
    result.message = "Installed " + std::to_string(count) + " news events.";
    return result;
}

DownloadResult NewsDownloader::verify() {
    const std::filesystem::path file = database_file();
    std::error_code error;
    if (std::filesystem::status(file, error).type() == std::filesystem::file_type::not_found) {
        return failure({}, "No DOZA database is installed.");
    }
    const DOZAValidationResult check = DOZAReader().validate(file);
    DownloadResult result = failure({}, check.passed ? "News database verification passed." : join(check.errors, "; "));
    result.success = check.passed;
    return result;
}

DownloadResult NewsDownloader::update() {
    return failure({}, "Incremental update requires provider input; use download with normalized provider events.");
}

DownloadResult NewsDownloader::delete_database() {
    std::error_code error;
    const std::filesystem::path file = database_file();
    const auto type = std::filesystem::symlink_status(file, error).type();
    error.clear();
    if (type == std::filesystem::file_type::directory) {
        error = std::make_error_code(std::errc::is_a_directory);
    } else if (type != std::filesystem::file_type::not_found) {
        std::filesystem::remove(file, error);
    }
    if (error) {
        return failure({}, "Unable to delete database: " + error.message());
    }
    DownloadResult result = failure({}, "News database deleted.");
    result.success = true;
    return result;
}

}  // namespace tav::news
