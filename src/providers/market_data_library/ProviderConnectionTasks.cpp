// providers/market_data_library/ProviderConnectionTasks.cpp
#include "providers/market_data_library/ProviderConnectionTasks.hpp"

#include <array>
#include <exception>
#include <utility>

#include "core/Errors.hpp"
#include "core/Log.hpp"
#include "providers/interactive_authentication/InteractiveAuthenticationErrors.hpp"
#include "providers/interactive_authentication/InteractiveAuthenticationRunner.hpp"
#include "providers/provider_credential_lifecycle/ProviderCredentialLifecycleStore.hpp"
#include "providers/provider_runtime/ProviderMessageRedaction.hpp"

namespace tav::providers {
namespace {

spdlog::logger& provider_connection_tasks_logger() {
    static const auto instance = core::get_logger("ovt.historical_data_manager");
    return *instance;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 9> STAGE_TEXTS{{
    {"authentication_requested", "Preparing broker login..."},
    {"callback_listener_starting", "Preparing secure callback..."},
    {"browser_launch_attempted", "Opening broker login..."},
    {"waiting_for_callback", "Complete the broker login in your browser."},
    {"callback_received", "Login received. Creating broker session..."},
    {"token_exchange_started", "Creating broker session..."},
    {"session_validation_started", "Validating broker session..."},
    {"authentication_succeeded", "Connected"},
    {"authentication_failed", "Authentication failed"},
}};

}  // namespace

std::string login_stage_text(std::string_view stage) {
    for (const auto& [name, text] : STAGE_TEXTS) {
        if (name == stage) {
            return std::string(text);
        }
    }
    return "Authenticating with broker...";
}

bool validate_provider_session(HistoricalDataProvider& provider, const SecretMap& values) noexcept {
    try {
        return SESSION_VALIDATION_COORDINATOR.validate(provider, values);
    } catch (const std::exception& failure) {
        provider_connection_tasks_logger().error("Provider session validation failed provider={}: {}", provider.descriptor().provider_id,
                       sanitize_authentication_message(failure.what(), values));
    } catch (...) {
        provider_connection_tasks_logger().error("Provider session validation failed provider={}", provider.descriptor().provider_id);
    }
    return false;
}

AuthenticatedSessionResult run_broker_login(HistoricalDataProvider& provider, const SecretMap& values,
                                            const core::CancellationToken* token,
                                            const std::function<void(const std::string&)>& on_stage) {
    const std::string provider_id = provider.descriptor().provider_id;
    std::string message;
    try {
        const InteractiveAuthenticationRunner runner([&on_stage](const std::string& stage, const core::Json&) {
            if (on_stage) {
                on_stage(stage);
            }
        });
        return runner.run(provider, values, token);
    } catch (const std::exception& failure) {
        message = failure.what();
    } catch (...) {
    }
    const std::string cleaned = message.empty() ? std::string("Unexpected broker authentication error.")
                                                : sanitize_authentication_message(message, values);
    provider_connection_tasks_logger().error("Interactive authentication worker failed provider={}: {}", provider_id, cleaned);
    return AuthenticatedSessionResult{.provider_id = provider_id,
                                      .success = false,
                                      .error_category = "unexpected_authentication_error",
                                      .message = cleaned};
}

InstrumentMasterRefreshOutcome refresh_instrument_master_now(
    HistoricalDataProvider& provider, const std::optional<ProviderCredential>& credential) noexcept {
    InstrumentMasterRefreshOutcome outcome;
    const ProviderCredential* held = credential ? &*credential : nullptr;
    auto* lifecycle = offered<ProviderLifecycle>(provider);
    try {
        outcome.provider_id = provider.descriptor().provider_id;
        ProviderLifecycleContext context{.execution_id = "instrument_master_refresh",
                                         .credential_metadata = held != nullptr ? &held->metadata : nullptr};
        auto* master = offered<InstrumentMasterOperations>(provider);
        if (master == nullptr) {
            throw core::ValueError("This provider does not expose an Instrument Master refresh operation.");
        }
        if (lifecycle != nullptr) {
            lifecycle->initialize(context);
            lifecycle->connect(context);
            if (held != nullptr) {
                lifecycle->authenticate(held, context);
            }
        }
        outcome.snapshot = master->refresh_instrument_master(true);
    } catch (const std::exception& failure) {
        outcome.snapshot.reset();
        outcome.error = sanitize_provider_message(failure, held);
        if (outcome.error.empty()) {
            outcome.error = "Instrument Master refresh failed.";
        }
        provider_connection_tasks_logger().error("Instrument Master UI refresh failed provider={}: {}", outcome.provider_id, outcome.error);
    } catch (...) {
        outcome.snapshot.reset();
        outcome.error = "Instrument Master refresh failed.";
        provider_connection_tasks_logger().error("Instrument Master UI refresh failed provider={}", outcome.provider_id);
    }
    try {
        if (lifecycle != nullptr) {
            lifecycle->disconnect();
        }
    } catch (const std::exception& failure) {
        provider_connection_tasks_logger().error("Instrument Master refresh cleanup failed provider={}: {}", outcome.provider_id,
                       sanitize_provider_message(failure, held));
    } catch (...) {
        provider_connection_tasks_logger().error("Instrument Master refresh cleanup failed provider={}", outcome.provider_id);
    }
    return outcome;
}

}  // namespace tav::providers
