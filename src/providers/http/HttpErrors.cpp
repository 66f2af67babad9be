// providers/http/HttpErrors.cpp
#include "providers/http/HttpErrors.hpp"

#include "core/FailureKinds.hpp"
#include "core/AsciiText.hpp"

namespace tav::providers::http {

namespace {
std::string error_message(int status, const std::string& reason) {
    return "HTTP Error " + std::to_string(status) + ": " + reason;
}
}  // namespace

const std::string* find_header(const HttpHeaders& headers, std::string_view name) noexcept {
    for (const auto& header : headers) {
        if (core::ascii_iequals(header.name, name)) {
            return &header.value;
        }
    }
    return nullptr;
}

HttpError::HttpError(std::string url, int status, std::string reason, HttpHeaders headers, std::string body)
    : core::Error(error_message(status, reason)),
      url_(std::move(url)),
      status_(status),
      reason_(std::move(reason)),
      headers_(std::move(headers)),
      body_(std::move(body)) {
    if (body_.size() > MAX_ERROR_BODY_BYTES) {
        body_.resize(MAX_ERROR_BODY_BYTES);
    }
}

std::string_view failure_kind_name(const std::exception& failure) noexcept {
    if (dynamic_cast<const HttpError*>(&failure) != nullptr) {
        return "HTTPError";
    }
    if (dynamic_cast<const UrlError*>(&failure) != nullptr) {
        return "URLError";
    }
    if (dynamic_cast<const core::TimeoutError*>(&failure) != nullptr) {
        return "TimeoutError";
    }
    if (dynamic_cast<const core::ConnectionError*>(&failure) != nullptr) {
        return "ConnectionError";
    }
    if (dynamic_cast<const core::PermissionError*>(&failure) != nullptr) {
        return "PermissionError";
    }
    if (dynamic_cast<const core::CancelledError*>(&failure) != nullptr) {
        return "CancelledError";
    }
    if (dynamic_cast<const core::ValueError*>(&failure) != nullptr) {
        return "ValueError";
    }
    return "Error";
}

}  // namespace tav::providers::http
