#include "providers/interactive_authentication/InteractiveAuthenticationRunner.hpp"

#include <mutex>
#include <optional>

#include "core/AsciiText.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "providers/interactive_authentication/InteractiveAuthenticationErrors.hpp"

namespace tav::providers {
namespace {

constexpr std::string_view LOGGER_NAME = "tav.providers.interactive_authentication";
constexpr std::string_view BROWSER_FAILED_MESSAGE = "The broker login page could not be opened in the default browser.";

spdlog::logger& interactive_authentication_runner_logger() {
    static const auto instance = core::get_logger(LOGGER_NAME);
    return *instance;
}

std::mutex& default_opener_mutex() {
    static std::mutex mutex;
    return mutex;
}

BrowserOpener& default_opener() {
    static BrowserOpener opener;
    return opener;
}

BrowserOpener current_default_opener() {
    std::lock_guard lock(default_opener_mutex());
    return default_opener();
}

std::string trimmed_value(const SecretMap& values, std::string_view key) {
    const auto held = values.find(key);
    if (held == values.end()) {
        return {};
    }
    return std::string(core::trim_ascii(held->second.reveal()));
}

AuthenticatedSessionResult failed_result(const std::string& provider_id, std::string category, std::string message) {
    return AuthenticatedSessionResult{.provider_id = provider_id,
                                      .success = false,
                                      .error_category = std::move(category),
                                      .message = std::move(message)};
}

}  // namespace

void set_default_browser_opener(BrowserOpener opener) {
    std::lock_guard lock(default_opener_mutex());
    default_opener() = std::move(opener);
}

void require_https_login_page(const std::string& authentication_url) {
    if (!core::ascii_lower(std::string_view(authentication_url).substr(0, 8)).starts_with("https://")) {
        throw BrowserLaunchError("The broker login page must be an https address.");
    }
}

InteractiveAuthenticationRunner::InteractiveAuthenticationRunner(AuthenticationDiagnosticCallback diagnostic_callback,
                                                                 CallbackReceiverFactory receiver_factory,
                                                                 BrowserOpener browser_opener)
    : diagnostic_callback_(std::move(diagnostic_callback)),
      receiver_factory_(std::move(receiver_factory)),
      browser_opener_(std::move(browser_opener)) {
    if (!receiver_factory_) {
        receiver_factory_ = [](const InteractiveAuthenticationChallenge& challenge) {
            return std::make_unique<LoopbackCallbackReceiver>(challenge);
        };
    }
}

void InteractiveAuthenticationRunner::record(const std::string& stage, const std::string& provider_id,
                                             core::Json metadata) const {
    for (const char* hidden : {"url", "parameters", "credentials"}) {
        metadata.erase(hidden);
    }
    interactive_authentication_runner_logger().info("interactive_authentication stage={} provider={} metadata={}", stage, provider_id,
                  core::dump_json(metadata));
    if (diagnostic_callback_) {
        core::Json reported = core::Json::object();
        reported["provider_id"] = provider_id;
        for (auto& [key, value] : metadata.items()) {
            reported[key] = value;
        }
        diagnostic_callback_(stage, reported);
    }
}

AuthenticatedSessionResult InteractiveAuthenticationRunner::run(HistoricalDataProvider& provider,
                                                                const SecretMap& credential_values,
                                                                const core::CancellationToken* token) const {
    const std::string provider_id = provider.descriptor().provider_id;
    auto* login = offered<InteractiveAuthenticationOperations>(provider);
    std::optional<InteractiveAuthenticationChallenge> challenge;
    std::unique_ptr<CallbackReceiver> receiver;
    AuthenticatedSessionResult result;
    try {
        record("authentication_requested", provider_id);
        if (login == nullptr) {
            throw InteractiveAuthenticationError("The provider does not offer a browser login.");
        }
        challenge = login->begin_interactive_authentication(credential_values,
                                                            trimmed_value(credential_values, "callback_url"));
        record("callback_listener_starting", provider_id,
               {{"callback_path", challenge->callback_path}, {"timeout_seconds", challenge->timeout_seconds}});
        receiver = receiver_factory_(*challenge);
        receiver->start();

        record("browser_launch_attempted", provider_id);
        require_https_login_page(challenge->authentication_url);
        const BrowserOpener opener = browser_opener_ ? browser_opener_ : current_default_opener();
        if (!opener || !opener(challenge->authentication_url)) {
            throw BrowserLaunchError(std::string(BROWSER_FAILED_MESSAGE));
        }

        record("waiting_for_callback", provider_id, {{"callback_path", challenge->callback_path}});
        const InteractiveAuthenticationCallback callback = receiver->wait(token);
        record("callback_received", provider_id, {{"callback_path", callback.callback_path}});
        record("token_exchange_started", provider_id);
        AuthenticatedSessionResult session = login->complete_interactive_authentication(credential_values, callback);
        if (!session.success) {
            record("authentication_failed", provider_id, {{"error_category", session.error_category}});
            session.message = sanitize_authentication_message(session.message, credential_values);
            result = std::move(session);
        } else {
            record("session_validation_started", provider_id);
            auto* validation = offered<SessionValidationOperation>(provider);
            if (validation == nullptr || !validation->validate_authenticated_session(session)) {
                record("authentication_failed", provider_id, {{"error_category", "session_validation_failed"}});
                result = failed_result(provider_id, "session_validation_failed",
                                       "The broker session could not be validated.");
            } else {
                record("authentication_succeeded", provider_id);
                result = std::move(session);
            }
        }
    } catch (const InteractiveAuthenticationError& failure) {
        record("authentication_failed", provider_id, {{"error_category", failure.category()}});
        result = failed_result(provider_id, failure.category(),
                               sanitize_authentication_message(failure.what(), credential_values));
    } catch (const std::exception& failure) {
        record("authentication_failed", provider_id, {{"error_category", "unexpected_authentication_error"}});
        result = failed_result(provider_id, "unexpected_authentication_error",
                               sanitize_authentication_message(failure.what(), credential_values));
    }
    if (receiver) {
        try {
            receiver->stop();
            record("callback_listener_stopped", provider_id);
        } catch (const std::exception& failure) {
            interactive_authentication_runner_logger().error("interactive_authentication cleanup_failed provider={}: {}", provider_id,
                           sanitize_authentication_message(failure.what(), credential_values));
        }
    }
    if (!result.success && challenge && login != nullptr) {
        try {
            login->cancel_interactive_authentication(*challenge);
        } catch (const std::exception&) {
            interactive_authentication_runner_logger().warn("interactive_authentication provider_cleanup_failed provider={}", provider_id);
        }
    }
    return result;
}

}  // namespace tav::providers
