// providers/dukascopy_downloader/PersistentHttpClient.cpp
#include "providers/dukascopy_downloader/PersistentHttpClient.hpp"

#include <algorithm>

namespace tav::providers::dukascopy {

PersistentHttpClient::PersistentHttpClient(std::chrono::milliseconds connect_timeout,
                                           std::chrono::milliseconds read_timeout, HttpClientOptions options)
    : connect_timeout_(connect_timeout), read_timeout_(read_timeout), options_(std::move(options)) {}

PersistentHttpClient::~PersistentHttpClient() = default;

HttpDownloadResult PersistentHttpClient::get(const std::string& url, const http::HttpHeaders& headers,
                                             const HttpStateCallback& state_callback) {
    const auto endpoint = http::https_endpoint(url);
    if (!endpoint) {
        throw http::UrlError("Unsupported URL: " + url);
    }
    auto& session = sessions_[*endpoint];
    if (!session) {
        session = std::make_unique<http::HttpsSession>();
    }

    http::HttpRequest request;
    request.url = url;
    request.headers = headers;
    if (http::find_header(headers, "Connection") == nullptr) {
        request.headers.push_back({"Connection", "keep-alive"});
    }
    request.connect_timeout = connect_timeout_;
    request.read_timeout = read_timeout_;
    // A server that answers nothing, or trickles, for the read time-out ends the request.
    request.slow_transfer_window =
        std::max(std::chrono::seconds(1), std::chrono::ceil<std::chrono::seconds>(read_timeout_));
    request.ca_file = options_.ca_file;
    request.max_body_bytes = options_.max_body_bytes;
    request.abort = options_.abort;
    if (state_callback) {
        request.on_head = [&state_callback] { state_callback("Downloading"); };
        state_callback("Waiting for response");
    }

    http::HttpResponse response;
    try {
        response = session->perform(request);
    } catch (...) {
        // Whatever broke the transfer also broke the connection.
        sessions_.erase(*endpoint);
        throw;
    }
    if (response.new_connection) {
        ++connections_opened_;
    }
    if (response.server_closes) {
        sessions_.erase(*endpoint);
    }
    http::raise_for_status(url, response);
    return HttpDownloadResult{std::move(response.body), response.status, response.head_seconds,
                              response.first_byte_seconds, response.body_seconds};
}

void PersistentHttpClient::close() { sessions_.clear(); }

bool PersistentHttpClient::has_connection(const std::string& url) const {
    const auto endpoint = http::https_endpoint(url);
    return endpoint && sessions_.contains(*endpoint);
}

}  // namespace tav::providers::dukascopy
