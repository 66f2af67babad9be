// providers/http/HttpsSession.cpp
#include "providers/http/HttpsSession.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "core/FailureKinds.hpp"
#include "core/AsciiText.hpp"

namespace tav::providers::http {

namespace {

using HttpsSessionSteadyClock = std::chrono::steady_clock;

double seconds_between(HttpsSessionSteadyClock::time_point from, HttpsSessionSteadyClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string trim(std::string_view text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) {
        return {};
    }
    auto end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

struct CurlUrl {
    CURLU* url = curl_url();
    ~CurlUrl() { curl_url_cleanup(url); }
};

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const std::string& line) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        list = grown;
    }
};

// What the callbacks of one transfer share.
struct Transfer {
    const HttpRequest* request = nullptr;
    HttpResponse response;
    HttpsSessionSteadyClock::time_point started;
    HttpsSessionSteadyClock::time_point last_read;
    std::optional<HttpsSessionSteadyClock::time_point> head_done;
    std::optional<HttpsSessionSteadyClock::time_point> first_byte;
    std::size_t received = 0;
    //! Header bytes of the final answer and of interim ones: a server that sent them is answering.
    std::size_t head_bytes = 0;
    bool timed_out = false;
    bool too_large = false;
    bool cancelled = false;
    std::exception_ptr callback_failure;
};

int status_of(std::string_view status_line) {
    auto space = status_line.find(' ');
    int status = 0;
    for (auto i = space + 1; space != std::string_view::npos && i < status_line.size(); ++i) {
        if (status_line[i] < '0' || status_line[i] > '9') {
            break;
        }
        status = status * 10 + (status_line[i] - '0');
    }
    return status;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    t.last_read = HttpsSessionSteadyClock::now();
    t.head_bytes += bytes;
    std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        // A new status line: an interim answer (100 Continue) leaves its headers behind.
        t.response.headers.clear();
        t.response.status = status_of(line);
        auto first_space = line.find(' ');
        auto second_space = first_space == std::string_view::npos ? first_space : line.find(' ', first_space + 1);
        t.response.reason = second_space == std::string_view::npos ? "" : trim(line.substr(second_space + 1));
        return bytes;
    }
    if (trim(line).empty()) {
        const bool redirected = t.request->max_redirects > 0 && t.response.status >= 300 && t.response.status < 400 &&
                                find_header(t.response.headers, "Location") != nullptr;
        if (t.response.status >= 200 && !redirected && !t.head_done) {
            t.head_done = t.last_read;
            if (t.request->on_head) {
                try {
                    t.request->on_head();
                } catch (...) {
                    t.callback_failure = std::current_exception();
                    return 0;  // ends the transfer
                }
            }
        }
        return bytes;
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        t.response.headers.push_back({trim(line.substr(0, colon)), trim(line.substr(colon + 1))});
    }
    return bytes;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    t.last_read = HttpsSessionSteadyClock::now();
    if (!t.head_done) {
        t.head_done = t.last_read;
    }
    if (!t.first_byte && bytes > 0) {
        t.first_byte = t.last_read;
    }
    t.received += bytes;
    if (t.received > t.request->max_body_bytes) {
        t.too_large = true;
        return 0;
    }
    std::size_t keep = bytes;
    if (t.response.status >= 400) {
        // An error page is read to its end, so the connection stays usable, but only its start is kept.
        keep = std::min(bytes, HttpError::MAX_ERROR_BODY_BYTES - std::min(HttpError::MAX_ERROR_BODY_BYTES,
                                                                            t.response.body.size()));
    }
    t.response.body.append(data, keep);
    return bytes;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.request->abort != nullptr && t.request->abort->is_cancelled()) {
        t.cancelled = true;
        return 1;
    }
    const auto limit = t.head_done ? t.request->read_timeout : t.request->connect_timeout;
    const auto now = HttpsSessionSteadyClock::now();
    if (now - t.last_read > limit || now - t.started > t.request->total_timeout) {
        t.timed_out = true;
        return 1;
    }
    return 0;
}

void set(CURL* curl, CURLoption option, long value) { curl_easy_setopt(curl, option, value); }
void set(CURL* curl, CURLoption option, const char* value) { curl_easy_setopt(curl, option, value); }

//! Whether the server sent nothing or too little, and for how long.
std::string timeout_text(const Transfer& t, HttpsSessionSteadyClock::time_point finished) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(finished - t.started).count();
    if (t.head_bytes == 0 && t.received == 0) {
        return fmt::format("{} (timed out after {} s without an answer)", NOT_ANSWERING_TEXT, seconds);
    }
    if (finished - t.started >= t.request->total_timeout) {
        return fmt::format("{} (timed out: the answer took longer than {} s)", TOO_SLOW_TEXT,
                           std::chrono::duration_cast<std::chrono::seconds>(t.request->total_timeout).count());
    }
    if (t.request->slow_transfer_window.count() > 0) {
        return fmt::format("{} (timed out: under {} bytes a second for {} s)", TOO_SLOW_TEXT,
                           t.request->min_bytes_per_second, t.request->slow_transfer_window.count());
    }
    return fmt::format("{} (timed out after {} s with {} bytes received)", TOO_SLOW_TEXT, seconds, t.received);
}

[[noreturn]] void throw_transfer_failure(CURLcode code, const Transfer& t, const char* detail,
                                         HttpsSessionSteadyClock::time_point finished) {
    if (t.callback_failure) {
        std::rethrow_exception(t.callback_failure);
    }
    if (t.cancelled) {
        throw core::CancelledError("Request cancelled: " + t.request->url);
    }
    std::string text = detail[0] != '\0' ? std::string(detail) : std::string(curl_easy_strerror(code));
    std::exception_ptr cause;
    if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        cause = std::make_exception_ptr(core::ValueError("Response body larger than " +
                                                         std::to_string(t.request->max_body_bytes) + " bytes"));
    } else if (t.timed_out || code == CURLE_OPERATION_TIMEDOUT) {
        cause = std::make_exception_ptr(core::TimeoutError(timeout_text(t, finished)));
    } else {
        cause = std::make_exception_ptr(core::ConnectionError(text));
    }
    try {
        std::rethrow_exception(cause);
    } catch (const std::exception& failure) {
        throw UrlError(failure.what(), cause);
    }
}

}  // namespace

std::optional<HttpsEndpoint> https_endpoint(const std::string& url) {
    CurlUrl parsed;
    if (parsed.url == nullptr || curl_url_set(parsed.url, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    std::optional<HttpsEndpoint> endpoint;
    if (curl_url_get(parsed.url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        core::ascii_lower(scheme) == "https" && curl_url_get(parsed.url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        host[0] != '\0' && curl_url_get(parsed.url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        endpoint = HttpsEndpoint{host, std::atoi(port)};
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    return endpoint;
}

void require_https_url(const std::string& url) {
    if (!https_endpoint(url)) {
        throw UrlError("Unsupported URL: " + url);
    }
}

void raise_for_status(const std::string& url, const HttpResponse& response) {
    if (response.status >= 400) {
        throw HttpError(url, response.status, response.reason, response.headers, response.body);
    }
}

HttpsSession::HttpsSession() {
    global_init();
    handle_ = curl_easy_init();
    if (handle_ == nullptr) {
        throw std::bad_alloc();
    }
}

HttpsSession::~HttpsSession() { curl_easy_cleanup(static_cast<CURL*>(handle_)); }

HttpResponse HttpsSession::perform(const HttpRequest& request) {
    require_https_url(request.url);
    if (handle_ == nullptr) {
        handle_ = curl_easy_init();
        if (handle_ == nullptr) {
            throw std::bad_alloc();
        }
    }
    auto* curl = static_cast<CURL*>(handle_);
    // A reset clears the options of the previous request but keeps its open connection.
    curl_easy_reset(curl);

    Transfer t;
    t.request = &request;
    char detail[CURL_ERROR_SIZE] = {};

    HeaderList headers;
    for (const auto& header : request.headers) {
        headers.add(header.name + ": " + header.value);
    }
    set(curl, CURLOPT_URL, request.url.c_str());
    set(curl, CURLOPT_PROTOCOLS_STR, "https");
    if (request.max_redirects > 0) {
        set(curl, CURLOPT_FOLLOWLOCATION, 1L);
        set(curl, CURLOPT_MAXREDIRS, static_cast<long>(request.max_redirects));
        set(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    } else {
        set(curl, CURLOPT_FOLLOWLOCATION, 0L);
    }
    set(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    set(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.ca_file.empty()) {
        set(curl, CURLOPT_CAINFO, request.ca_file.c_str());
    }
    set(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(curl, CURLOPT_NOSIGNAL, 1L);
    set(curl, CURLOPT_MAXCONNECTS, 1L);
    set(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
    set(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout.count()));
    if (request.slow_transfer_window.count() > 0) {
        set(curl, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(std::max<std::size_t>(1, request.min_bytes_per_second)));
        set(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.slow_transfer_window.count()));
    }
    // A body announced over the cap is refused before any of it is read.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
    set(curl, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    set(curl, CURLOPT_NOPROGRESS, 0L);
    switch (request.method) {
        case HttpMethod::Get:
            set(curl, CURLOPT_HTTPGET, 1L);
            break;
        case HttpMethod::Post:
            set(curl, CURLOPT_POST, 1L);
            break;
        case HttpMethod::Delete:
            set(curl, CURLOPT_CUSTOMREQUEST, "DELETE");
            break;
    }
    if (request.form_body) {
        if (request.method == HttpMethod::Get) {
            set(curl, CURLOPT_CUSTOMREQUEST, "GET");
        }
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.form_body->size()));
        set(curl, CURLOPT_POSTFIELDS, request.form_body->c_str());
    } else if (request.method == HttpMethod::Post) {
        set(curl, CURLOPT_POSTFIELDS, "");
    }

    t.started = HttpsSessionSteadyClock::now();
    t.last_read = t.started;
    const CURLcode code = curl_easy_perform(curl);
    const auto finished = HttpsSessionSteadyClock::now();
    if (code != CURLE_OK || t.callback_failure) {
        // A fresh handle: whatever was left of the connection is closed.
        curl_easy_cleanup(curl);
        handle_ = curl_easy_init();
        throw_transfer_failure(code, t, detail, finished);
    }

    long connects = 0;
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    HttpResponse response = std::move(t.response);
    response.status = static_cast<int>(status);
    const auto head = t.head_done.value_or(finished);
    response.head_seconds = seconds_between(t.started, head);
    if (t.first_byte) {
        response.first_byte_seconds = seconds_between(head, *t.first_byte);
    }
    response.body_seconds = seconds_between(head, finished);
    response.new_connection = connects > 0;
    const std::string* connection = find_header(response.headers, "Connection");
    response.server_closes = connection != nullptr && core::ascii_lower(*connection).find("close") != std::string::npos;
    return response;
}

}  // namespace tav::providers::http
