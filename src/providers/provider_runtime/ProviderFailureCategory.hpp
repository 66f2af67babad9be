// providers/provider_runtime/ProviderFailureCategory.hpp
//
// The short category every failure that ends an execution gets; diagnostics,
// the history and a failed download's record carry it. The first rule that
// matches decides: the failure's own category, then cancellation,
// authentication, rate limiting, time-out, an unavailable service (5xx),
// network, validation, permission, and "provider_failure" for the rest. The
// status rules read only a status code that is a whole number; one given as
// text matches none of them.
#pragma once

#include <exception>
#include <string>

namespace tav::providers {

[[nodiscard]] std::string provider_failure_category(const std::exception& failure);

}  // namespace tav::providers
