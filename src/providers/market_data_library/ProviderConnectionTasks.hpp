// providers/market_data_library/ProviderConnectionTasks.hpp
//
// The slow provider calls behind the manager window's connection workers,
// each run off the GUI thread: checking a stored broker session, running one
// browser login and refreshing an instrument master. None of them fails: a
// failure is logged (provider id only) and becomes the task's answer, with
// its text cleaned of credential values.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/Cancellation.hpp"
#include "core/Json.hpp"
#include "providers/provider_runtime/ProviderCredential.hpp"
#include "providers/provider_sdk/HistoricalDataProvider.hpp"

namespace tav::providers {

//! The login dialog's status line for a stage the login runner reports.
[[nodiscard]] std::string login_stage_text(std::string_view stage);

//! The provider's answer through the process's session-validation
//! coordinator; a failure is logged and counts as invalid.
[[nodiscard]] bool validate_provider_session(HistoricalDataProvider& provider, const SecretMap& values) noexcept;

//! One browser login with the default receiver and browser opener; each
//! stage name goes to `on_stage` on the calling thread. A failure escaping
//! the runner becomes an "unexpected_authentication_error" result.
[[nodiscard]] AuthenticatedSessionResult run_broker_login(HistoricalDataProvider& provider, const SecretMap& values,
                                                          const core::CancellationToken* token,
                                                          const std::function<void(const std::string&)>& on_stage);

struct InstrumentMasterRefreshOutcome {
    std::string provider_id;
    //! Absent when the refresh failed.
    std::optional<core::Json> snapshot;
    //! Empty on success.
    std::string error;
};

//! initialize, connect, authenticate (with a credential), a forced refresh,
//! and always disconnect. A provider without an instrument master fails.
[[nodiscard]] InstrumentMasterRefreshOutcome refresh_instrument_master_now(
    HistoricalDataProvider& provider, const std::optional<ProviderCredential>& credential) noexcept;

}  // namespace tav::providers
