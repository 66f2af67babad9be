// providers/http/HttpErrors.hpp
//
// The two failures of the HTTPS transport. A `UrlError` is a transport failure
// (refused address, time-out, broken connection, oversized body) and keeps the
// failure that caused it; an `HttpError` is an answer with a status of 400 or
// more. Callers decide retries by walking the cause chain with `find_cause`.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Errors.hpp"

namespace tav::providers::http {

struct HttpHeader {
    std::string name;
    std::string value;
};
using HttpHeaders = std::vector<HttpHeader>;

//! The value of the first header named `name` (any letter case), or nothing.
[[nodiscard]] const std::string* find_header(const HttpHeaders& headers, std::string_view name) noexcept;

//! A transport failure, wrapping its cause (absent for a refused address).
class UrlError : public core::Error {
public:
    explicit UrlError(const std::string& message, std::exception_ptr cause = nullptr)
        : core::Error(message), cause_(std::move(cause)) {}
    [[nodiscard]] const std::exception_ptr& cause() const noexcept { return cause_; }

private:
    std::exception_ptr cause_;
};

//! An answer with a status of 400 or more. The body holds at most
//! `MAX_ERROR_BODY_BYTES` of what the server sent.
class HttpError : public core::Error {
public:
    static constexpr std::size_t MAX_ERROR_BODY_BYTES = 64 * 1024;

    HttpError(std::string url, int status, std::string reason, HttpHeaders headers, std::string body);
    [[nodiscard]] const std::string& url() const noexcept { return url_; }
    [[nodiscard]] int status() const noexcept { return status_; }
    [[nodiscard]] const std::string& reason() const noexcept { return reason_; }
    [[nodiscard]] const HttpHeaders& headers() const noexcept { return headers_; }
    [[nodiscard]] const std::string& body() const noexcept { return body_; }

private:
    std::string url_;
    int status_;
    std::string reason_;
    HttpHeaders headers_;
    std::string body_;
};

//! The stable kind name of a failure: "HTTPError", "URLError", "TimeoutError",
//! "ConnectionError", "PermissionError", "CancelledError", "ValueError" or "Error".
[[nodiscard]] std::string_view failure_kind_name(const std::exception& failure) noexcept;

namespace detail {
template <typename T>
const T* find_cause_in(const std::exception_ptr& failure, int depth);
}

//! `failure` itself or the first failure of its cause chain that is a `T`, else null.
//! The pointer stays valid while `failure` lives.
template <typename T>
[[nodiscard]] const T* find_cause(const std::exception& failure) {
    if (const auto* hit = dynamic_cast<const T*>(&failure)) {
        return hit;
    }
    if (const auto* url = dynamic_cast<const UrlError*>(&failure)) {
        return detail::find_cause_in<T>(url->cause(), 0);
    }
    return nullptr;
}

namespace detail {
template <typename T>
const T* find_cause_in(const std::exception_ptr& failure, int depth) {
    if (!failure || depth > 16) {
        return nullptr;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const T& hit) {
        return &hit;  // the exception object lives as long as `failure` holds it
    } catch (const UrlError& url) {
        return find_cause_in<T>(url.cause(), depth + 1);
    } catch (...) {
        return nullptr;
    }
}
}  // namespace detail

}  // namespace tav::providers::http
