// providers/yahoo_finance_provider/YahooFinanceErrors.cpp

#include "providers/yahoo_finance_provider/YahooFinanceErrors.hpp"

#include <utility>

#include "core/AsciiText.hpp"
#include "core/FailureKinds.hpp"
#include "providers/http/HttpErrors.hpp"

namespace tav::providers::yahoo {

namespace {

FailureProperties properties_of(std::string category, std::optional<int> status_code) {
    FailureProperties properties;
    properties.category = std::move(category);
    if (status_code) {
        properties.status_code = core::Json(*status_code);
    }
    return properties;
}

//! The HTTP status a failure carries: its own property, or an HTTP answer in its cause chain.
std::optional<int> carried_status(const std::exception& failure) {
    if (const auto status = failure_properties(failure).status_code; status && status->is_number_integer()) {
        return status->get<int>();
    }
    if (const auto* answer = http::find_cause<http::HttpError>(failure)) {
        return answer->status();
    }
    return std::nullopt;
}

}  // namespace

YahooProviderError::YahooProviderError(const std::string& message, std::string category,
                                       std::optional<int> status_code, std::exception_ptr cause)
    : ProviderRuntimeError(message, properties_of(std::move(category), status_code)), cause_(std::move(cause)) {}

std::exception_ptr yahoo_transport_failure(const std::exception_ptr& failure) {
    const auto rate_limited = [&] {
        return std::make_exception_ptr(YahooProviderError("Yahoo Finance temporarily rate limited the request.",
                                                          "rate_limited", 429, failure));
    };
    const auto timed_out = [&] {
        return std::make_exception_ptr(
            YahooProviderError("Yahoo Finance request timed out.", "temporary_network_failure", std::nullopt, failure));
    };
    try {
        std::rethrow_exception(failure);
    } catch (const YahooProviderError&) {
        return failure;
    } catch (const std::exception& error) {
        const auto status = carried_status(error);
        if (status == 429) {
            return rate_limited();
        }
        if (http::find_cause<core::TimeoutError>(error) != nullptr) {
            return timed_out();
        }
        const std::string text = core::ascii_lower(error.what());
        if (text.find("429") != std::string::npos || text.find("rate limit") != std::string::npos ||
            text.find("too many") != std::string::npos) {
            return rate_limited();
        }
        if (text.find("timeout") != std::string::npos) {
            return timed_out();
        }
    } catch (...) {
    }
    return std::make_exception_ptr(
        YahooProviderError("Yahoo Finance is currently unavailable.", "provider_unavailable", std::nullopt, failure));
}

}  // namespace tav::providers::yahoo
