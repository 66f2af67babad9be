// providers/provider_runtime/RetryPolicy.cpp
#include "providers/provider_runtime/RetryPolicy.hpp"

#include <algorithm>
#include <cmath>

#include "providers/provider_sdk/AnswerRanges.hpp"
#include "providers/provider_sdk/MetadataNumbers.hpp"

namespace tav::providers {

bool RetryPolicy::should_retry(const std::exception& failure, int attempt) const {
    if (attempt >= max_attempts) {
        return false;
    }
    const FailureProperties properties = failure_properties(failure);
    if (properties.status_code && !properties.status_code->is_null()) {
        const auto code = json_whole_number(*properties.status_code);
        return code && retry_status_codes.contains(*code);
    }
    return std::any_of(retry_exception_types.begin(), retry_exception_types.end(),
                       [&failure](FailureKind kind) { return is_failure_kind(failure, kind); });
}

double RetryPolicy::delay_for(const std::exception& failure, int attempt) const {
    if (const auto retry_after = failure_properties(failure).retry_after_seconds;
        retry_after && *retry_after <= LONGEST_ANSWER_WAIT_SECONDS) {
        return std::max(0.0, *retry_after);
    }
    const double backoff = initial_backoff_seconds * std::pow(backoff_multiplier, std::max(attempt, 1) - 1);
    return std::min(backoff, max_backoff_seconds);
}

}  // namespace tav::providers
