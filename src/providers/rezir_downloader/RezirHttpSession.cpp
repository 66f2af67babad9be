// providers/rezir_downloader/RezirHttpSession.cpp
#include "providers/rezir_downloader/RezirHttpSession.hpp"

#include <chrono>
#include <cmath>

#include "core/Cancellation.hpp"
#include "core/Errors.hpp"
#include "core/FailureKinds.hpp"
#include "providers/http/HttpsSession.hpp"
#include "providers/zerodha/KiteConnectProtocol.hpp"

namespace tav::providers::rezir {

struct RezirHttpSession::Connection {
    http::HttpsSession http;
    core::CancellationFlag abort;
    bool busy = false;
    //! Forgotten by close() while in use: its thread drops it when done.
    bool stale = false;
};

std::string normalize_rezir_base_url(std::string_view base) {
    std::string text(base);
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    if (!text.ends_with("/v1")) {
        text += "/v1";
    }
    return text;
}

std::string safe_address(std::string_view url) {
    std::string text(url.substr(0, url.find_first_of("?#")));
    const auto scheme = text.find("://");
    const auto authority = scheme == std::string::npos ? 0 : scheme + 3;
    const auto slash = text.find('/', authority);
    const auto at = text.rfind('@', slash == std::string::npos ? text.size() : slash);
    if (at != std::string::npos && at >= authority) {
        text.erase(authority, at + 1 - authority);
    }
    return text;
}

RezirHttpSession::RezirHttpSession(std::string_view base_url, double timeout_seconds, std::string ca_file)
    : base_url_(normalize_rezir_base_url(base_url)),
      timeout_seconds_(std::isfinite(timeout_seconds) && timeout_seconds > 0.0 ? timeout_seconds : 20.0),
      ca_file_(std::move(ca_file)) {}

RezirHttpSession::~RezirHttpSession() { close(); }

std::string RezirHttpSession::get_bytes(std::string_view path, const QueryParams& params) {
    const auto relative = path.substr(std::min(path.size(), path.find_first_not_of('/')));
    std::string url = base_url_ + "/" + std::string(relative);
    if (!params.empty()) {
        url += "?" + zerodha::form_encode(params);
    }
    const auto endpoint = http::https_endpoint(url);
    if (!endpoint) {
        throw http::UrlError("Unsupported Rezir URL: " + safe_address(url));
    }

    std::shared_ptr<Connection> connection;
    const Key key{std::this_thread::get_id(), endpoint->host, endpoint->port};
    {
        std::lock_guard lock(mutex_);
        auto& slot = connections_[key];
        if (!slot) {
            slot = std::make_shared<Connection>();
        }
        connection = slot;
        connection->busy = true;
    }
    // Drops this thread's connection; it is destroyed here, on the thread that used it.
    auto drop = [&] {
        std::lock_guard lock(mutex_);
        auto found = connections_.find(key);
        if (found != connections_.end() && found->second == connection) {
            connections_.erase(found);
        }
        connection->busy = false;
    };

    http::HttpRequest request;
    request.url = url;
    request.headers = {{"Accept", "application/json"},
                       {"Connection", "keep-alive"},
                       {"User-Agent", std::string(REZIR_USER_AGENT)}};
    const auto timeout = std::chrono::milliseconds(static_cast<long long>(std::llround(timeout_seconds_ * 1000.0)));
    request.connect_timeout = timeout;
    request.read_timeout = timeout;
    request.abort = &connection->abort;
    request.ca_file = ca_file_;
    request.max_redirects = 0;

    const std::string shown_path = "/" + std::string(relative.substr(0, relative.find('?')));
    http::HttpResponse response;
    try {
        response = connection->http.perform(request);
    } catch (const core::CancelledError&) {
        drop();
        throw http::UrlError("Rezir request aborted: the session was closed",
                             std::make_exception_ptr(core::ConnectionError("The session was closed")));
    } catch (const http::UrlError& failure) {
        drop();
        // The transport's text is a reason (time-out, refused connection...), never the address.
        throw http::UrlError(failure.what(), failure.cause());
    }
    if (response.status >= 300) {
        drop();
        // A redirect is never followed: the request stays with the host it was meant for.
        auto status = std::make_exception_ptr(http::HttpError(shown_path, response.status, response.reason,
                                                              response.headers, std::move(response.body)));
        try {
            std::rethrow_exception(status);
        } catch (const http::HttpError& failure) {
            throw http::UrlError(failure.what(), status);
        }
    }
    bool keep = !response.server_closes;
    {
        std::lock_guard lock(mutex_);
        connection->busy = false;
        keep = keep && !connection->stale;
    }
    if (!keep) {
        drop();
    }
    return std::move(response.body);
}

std::pair<core::Json, std::size_t> RezirHttpSession::get_json(std::string_view path, const QueryParams& params) {
    const std::string body = get_bytes(path, params);
    if (body.empty()) {
        return {core::Json::object(), 0};
    }
    try {
        return {core::parse_json(body), body.size()};
    } catch (const core::ValueError& failure) {
        throw http::UrlError("Rezir answer is not valid JSON",
                             std::make_exception_ptr(core::ValueError(failure.what())));
    }
}

void RezirHttpSession::close() {
    std::vector<std::shared_ptr<Connection>> idle;
    {
        std::lock_guard lock(mutex_);
        for (auto& [key, connection] : connections_) {
            connection->abort.cancel();
            if (connection->busy) {
                connection->stale = true;
            } else {
                idle.push_back(std::move(connection));
            }
        }
        connections_.clear();
    }
    // No thread uses these handles any more; closing them here is safe.
    idle.clear();
}

std::size_t RezirHttpSession::open_connections() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
}

}  // namespace tav::providers::rezir
