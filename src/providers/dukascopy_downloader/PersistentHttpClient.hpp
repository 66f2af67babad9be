// providers/dukascopy_downloader/PersistentHttpClient.hpp
//
// A sequential HTTPS client that keeps one connection per (host, port) alive
// between requests. Not shared between threads: each worker owns one.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "providers/dukascopy_downloader/DownloadRecords.hpp"
#include "providers/http/HttpsSession.hpp"

namespace tav::providers::dukascopy {

//! Told "Waiting for response" before the request and "Downloading" before the body.
using HttpStateCallback = std::function<void(std::string_view state)>;

class HttpClient {
public:
    virtual ~HttpClient() = default;
    //! Throws http::UrlError for a refused URL or a transport failure and
    //! http::HttpError for a status of 400 or more.
    [[nodiscard]] virtual HttpDownloadResult get(const std::string& url, const http::HttpHeaders& headers,
                                                 const HttpStateCallback& state_callback) = 0;
    virtual void close() = 0;
    //! True while a connection to the URL's host and port is open.
    [[nodiscard]] virtual bool has_connection(const std::string& url) const = 0;
};

struct HttpClientOptions {
    //! A PEM file of the only trusted authorities; empty trusts the system store.
    std::string ca_file;
    std::size_t max_body_bytes = http::DEFAULT_MAX_BODY_BYTES;
    //! Set to abort a running transfer.
    const core::CancellationToken* abort = nullptr;
};

class PersistentHttpClient final : public HttpClient {
public:
    PersistentHttpClient(std::chrono::milliseconds connect_timeout, std::chrono::milliseconds read_timeout,
                         HttpClientOptions options = {});
    ~PersistentHttpClient() override;

    [[nodiscard]] HttpDownloadResult get(const std::string& url, const http::HttpHeaders& headers,
                                         const HttpStateCallback& state_callback) override;
    void close() override;
    [[nodiscard]] bool has_connection(const std::string& url) const override;

    //! Connections opened so far (a reused connection opens none).
    [[nodiscard]] int connections_opened() const noexcept { return connections_opened_; }

private:
    std::chrono::milliseconds connect_timeout_;
    std::chrono::milliseconds read_timeout_;
    HttpClientOptions options_;
    std::map<http::HttpsEndpoint, std::unique_ptr<http::HttpsSession>> sessions_;
    int connections_opened_ = 0;
};

}  // namespace tav::providers::dukascopy
