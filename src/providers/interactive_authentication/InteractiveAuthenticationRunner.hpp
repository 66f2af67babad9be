// providers/interactive_authentication/InteractiveAuthenticationRunner.hpp
//
// Runs one browser login from the provider's challenge to a validated
// session: start the loopback receiver, open the broker's login page, wait
// for the callback, let the provider exchange it for a session and check the
// session. `run` always ends with a result, never with a failure: a failure
// becomes a result with its category and a cleaned message. The receiver is
// always stopped before `run` returns, and a login that did not succeed is
// cancelled at the provider.
//
// Each stage is logged (field names only: the "url", "parameters" and
// "credentials" entries are dropped) and reported to the diagnostic callback
// on the running thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/Cancellation.hpp"
#include "core/Json.hpp"
#include "providers/interactive_authentication/LoopbackCallbackReceiver.hpp"
#include "providers/provider_sdk/HistoricalDataProvider.hpp"

namespace tav::providers {

//! Opens the URL in the default browser; false when it could not.
using BrowserOpener = std::function<bool(const std::string& url)>;
using CallbackReceiverFactory =
    std::function<std::unique_ptr<CallbackReceiver>(const InteractiveAuthenticationChallenge& challenge)>;
//! The stage name and its metadata, "provider_id" first.
using AuthenticationDiagnosticCallback = std::function<void(const std::string& stage, const core::Json& metadata)>;

//! Installs the opener runners use when they are given none (the desktop's
//! default browser, installed by the user interface at start-up).
void set_default_browser_opener(BrowserOpener opener);

//! BrowserLaunchError unless the login page is an https address.
void require_https_login_page(const std::string& authentication_url);

class InteractiveAuthenticationRunner {
public:
    //! Without a factory, a LoopbackCallbackReceiver; without an opener, the default one.
    explicit InteractiveAuthenticationRunner(AuthenticationDiagnosticCallback diagnostic_callback = {},
                                             CallbackReceiverFactory receiver_factory = {},
                                             BrowserOpener browser_opener = {});

    //! Blocks for the whole login; a set token ends the wait within 0.05 s.
    [[nodiscard]] AuthenticatedSessionResult run(HistoricalDataProvider& provider, const SecretMap& credential_values,
                                                 const core::CancellationToken* token = nullptr) const;

private:
    void record(const std::string& stage, const std::string& provider_id,
                core::Json metadata = core::Json::object()) const;

    AuthenticationDiagnosticCallback diagnostic_callback_;
    CallbackReceiverFactory receiver_factory_;
    BrowserOpener browser_opener_;
};

}  // namespace tav::providers
