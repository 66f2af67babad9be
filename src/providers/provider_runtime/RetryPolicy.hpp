// providers/provider_runtime/RetryPolicy.hpp
//
// Which failures of a provider call are tried again, and how long to back off
// first. Decided only by the failure's kind and its properties.
#pragma once

#include <cstdint>
#include <exception>
#include <set>

#include "providers/provider_runtime/ProviderRuntimeError.hpp"

namespace tav::providers {

struct RetryPolicy {
    int max_attempts = 3;
    double initial_backoff_seconds = 0.25;
    double backoff_multiplier = 2.0;
    double max_backoff_seconds = 5.0;
    std::set<std::int64_t> retry_status_codes{408, 409, 425, 429, 500, 502, 503, 504};
    std::set<FailureKind> retry_exception_types{FailureKind::TIMEOUT, FailureKind::CONNECTION,
                                                FailureKind::RATE_LIMIT_EXCEEDED};

    //! `attempt` counts the attempts made so far, from 1. A failure with a status code is
    //! retried exactly when the code (converted to a whole number) is listed; its kind is
    //! then not consulted.
    [[nodiscard]] bool should_retry(const std::exception& failure, int attempt) const;
    //! The failure's `retry_after_seconds` (not below 0, not capped), else the capped
    //! exponential back-off of the attempt, which also stands for a wait longer
    //! than LONGEST_ANSWER_WAIT_SECONDS or one that is not a number.
    [[nodiscard]] double delay_for(const std::exception& failure, int attempt) const;

    bool operator==(const RetryPolicy&) const = default;
};

}  // namespace tav::providers
