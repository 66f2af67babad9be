// providers/http/HttpsSession.hpp
//
// The one HTTPS transport of the providers area, over libcurl. A session owns
// one libcurl handle and so keeps its connection to a server alive between
// requests until the server closes it or a transfer fails. Only https is
// spoken, redirects are followed only when a request allows them (and then
// only to https addresses), and the server's certificate and host name are
// always verified (against the system store, or against an explicit CA file).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/Cancellation.hpp"
#include "providers/http/HttpErrors.hpp"

namespace tav::providers::http {

enum class HttpMethod { Get, Post, Delete };

//! The largest body a session accepts (more is a transport failure).
inline constexpr std::size_t DEFAULT_MAX_BODY_BYTES = 32U * 1024U * 1024U;
//! The slowest rate a request may keep up over its slow-transfer window.
inline constexpr std::size_t DEFAULT_MIN_BYTES_PER_SECOND = 512;

//! The start of every time-out text of a server that sent nothing, and of one that only trickled.
inline constexpr std::string_view NOT_ANSWERING_TEXT = "The server is not answering";
inline constexpr std::string_view TOO_SLOW_TEXT = "The server is too slow";

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    HttpHeaders headers;
    //! Sent as application/x-www-form-urlencoded when present.
    std::optional<std::string> form_body;
    //! Time allowed to connect and, while the answer's head is awaited, between two reads.
    std::chrono::milliseconds connect_timeout{20'000};
    //! Time allowed between two reads of the body.
    std::chrono::milliseconds read_timeout{20'000};
    //! Time allowed for the whole request, connecting to the last body byte, so
    //! a server that trickles bytes cannot hold the caller until the body cap.
    std::chrono::milliseconds total_timeout{300'000};
    //! The slowest transfer accepted: fewer than `min_bytes_per_second` bytes a
    //! second over `slow_transfer_window` ends the request as a time-out, both
    //! when nothing arrives (the server is not answering) and when bytes only
    //! trickle in (it is too slow). A window of zero turns the check off.
    std::size_t min_bytes_per_second = DEFAULT_MIN_BYTES_PER_SECOND;
    std::chrono::seconds slow_transfer_window{15};
    //! Checked while the transfer runs; a set flag ends it with CancelledError.
    const core::CancellationToken* abort = nullptr;
    //! A PEM file of the only trusted authorities; empty trusts the system store.
    std::string ca_file;
    std::size_t max_body_bytes = DEFAULT_MAX_BODY_BYTES;
    //! Redirects followed (to https addresses only); none by default. One more is a
    //! transport failure.
    int max_redirects = 0;
    //! Called once the answer's head is read, before the body.
    std::function<void()> on_head;
};

struct HttpResponse {
    int status = 0;
    std::string reason;
    HttpHeaders headers;
    //! For a status of 400 or more at most HttpError::MAX_ERROR_BODY_BYTES are kept.
    std::string body;
    //! From sending the request until the head was read (connecting included when new).
    double head_seconds = 0.0;
    //! From the head to the first body byte; absent when the body is empty.
    std::optional<double> first_byte_seconds;
    //! Reading the whole body.
    double body_seconds = 0.0;
    //! The transfer opened a new connection.
    bool new_connection = false;
    //! The server said it closes the connection after this answer.
    bool server_closes = false;
};

//! The host and port of an https URL (port 443 when none is given).
struct HttpsEndpoint {
    std::string host;
    int port = 443;
    friend bool operator==(const HttpsEndpoint&, const HttpsEndpoint&) = default;
    friend auto operator<=>(const HttpsEndpoint&, const HttpsEndpoint&) = default;
};

//! The endpoint of an https URL with a host, else nothing.
[[nodiscard]] std::optional<HttpsEndpoint> https_endpoint(const std::string& url);

//! Throws UrlError "Unsupported URL: {url}" unless `url` is https with a host.
void require_https_url(const std::string& url);

//! Throws HttpError for a status of 400 or more.
void raise_for_status(const std::string& url, const HttpResponse& response);

class HttpsSession {
public:
    HttpsSession();
    ~HttpsSession();
    HttpsSession(const HttpsSession&) = delete;
    HttpsSession& operator=(const HttpsSession&) = delete;

    //! Sends the request and reads the whole answer, whatever its status.
    //! Throws UrlError for a refused URL and for any transport failure (the
    //! cause is a core::TimeoutError, also when the whole request outlasts its
    //! total_timeout or falls under its minimum rate, core::ConnectionError or,
    //! for a body over the cap, core::ValueError), CancelledError when `abort`
    //! was set. A time-out's text starts with NOT_ANSWERING_TEXT when no byte
    //! of the answer arrived, else with TOO_SLOW_TEXT, and says "timed out".
    //! After a failure the session's connection is closed.
    [[nodiscard]] HttpResponse perform(const HttpRequest& request);

private:
    void* handle_;  // CURL*
};

}  // namespace tav::providers::http
