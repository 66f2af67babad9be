// providers/rezir_downloader/RezirHttpSession.hpp
//
// The keep-alive HTTPS session of the Rezir service: one connection per
// calling thread and endpoint, over the providers' one HTTPS client, created
// on first use and kept until the server closes it, a request on it fails or
// the session is closed. Closing from another thread never touches a handle
// in use: it raises that connection's abort flag, and the thread using it
// drops it itself once its transfer has ended. Redirects are never followed
// (a 3xx answer is a failure) and certificates are always verified, against
// `ca_file` when one is given (tests). Failures never carry the whole
// address: only the request path, a status or a reason.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "core/Json.hpp"

namespace tav::providers::rezir {

//! Query parameters, form-encoded behind "?" when there are any.
using QueryParams = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view REZIR_USER_AGENT = "Orvanta Simulator RezirDownloader";

//! `base` without trailing "/" characters, ending in exactly one "/v1".
[[nodiscard]] std::string normalize_rezir_base_url(std::string_view base);

//! The address as it may appear in a message: no user part, no query.
[[nodiscard]] std::string safe_address(std::string_view url);

class RezirHttpSession {
public:
    //! `timeout_seconds` is the connect and read time-out of every connection.
    explicit RezirHttpSession(std::string_view base_url, double timeout_seconds = 20.0, std::string ca_file = {});
    ~RezirHttpSession();
    RezirHttpSession(const RezirHttpSession&) = delete;
    RezirHttpSession& operator=(const RezirHttpSession&) = delete;

    //! The whole body of a 2xx answer. Every failure (refused address,
    //! transport, a status of 300 or more) is an http::UrlError whose cause
    //! chain holds the http::HttpError or the time-out.
    [[nodiscard]] std::string get_bytes(std::string_view path, const QueryParams& params = {});
    //! The decoded body and its length; an empty body gives ({}, 0). A body
    //! that is not JSON fails as a transport error too.
    [[nodiscard]] std::pair<core::Json, std::size_t> get_json(std::string_view path, const QueryParams& params = {});
    //! Forgets every connection: idle ones are closed here, those in use are
    //! aborted and closed by their own thread. Later requests open new ones.
    void close();

    [[nodiscard]] const std::string& base_url() const noexcept { return base_url_; }
    //! Connections currently kept (in use or idle).
    [[nodiscard]] std::size_t open_connections() const;

private:
    struct Connection;
    using Key = std::tuple<std::thread::id, std::string, int>;

    std::string base_url_;
    double timeout_seconds_;
    std::string ca_file_;
    mutable std::mutex mutex_;
    std::map<Key, std::shared_ptr<Connection>> connections_;
};

}  // namespace tav::providers::rezir
