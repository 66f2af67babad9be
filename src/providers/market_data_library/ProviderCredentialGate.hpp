// providers/market_data_library/ProviderCredentialGate.hpp
//
// The one place where the manager window makes a provider usable: before a
// download, a re-authentication, an instrument-master refresh and Connect.
// The gate reuses a still-valid broker session, collects missing credentials
// through the broker connection dialog, runs the browser login for providers
// that need one, stores the outcome in the credential store and reports
// problems in message boxes.
//
// Everything the user meets goes through `ProviderGatePorts`, so the rules
// run without widgets; the window implements the ports with its dialogs. The
// ports' calls run nested event loops: after each of them the gate asks
// `still_open()` and stops (false) when the window is gone. A gate for a
// provider whose gate is already running (re-entered from a nested loop)
// returns false at once and opens nothing; the running gate's outcome stands.
//
// Log lines carry provider ids and field ids, never values. GUI thread only.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "providers/provider_sdk/HistoricalDataProvider.hpp"
#include "providers/provider_sdk/ProviderRegistry.hpp"

namespace tav::providers {

class ProviderCredentialLifecycleStore;

//! What the broker connection dialog returns when accepted.
struct CollectedCredentials {
    SecretMap values;
    bool remember = false;
};

//! The gate's user interface.
class ProviderGatePorts {
public:
    virtual ~ProviderGatePorts() = default;
    virtual void information(const std::string& title, const std::string& text) = 0;
    virtual void warning(const std::string& title, const std::string& text) = 0;
    virtual void refresh_provider_table() = 0;
    //! The broker connection dialog (remember unchecked at first); nothing when cancelled.
    virtual std::optional<CollectedCredentials> collect_credentials(const ProviderDescriptor& descriptor,
                                                                    const ProviderCredentialSpec& needs) = 0;
    //! The browser login dialog; nothing when it closed without a result.
    virtual std::optional<AuthenticatedSessionResult> run_interactive_login(
        const std::shared_ptr<HistoricalDataProvider>& provider, const SecretMap& values) = 0;
    //! Whether the stored broker session is still valid (off the GUI thread; false when nothing answered).
    virtual bool validate_session(const std::shared_ptr<HistoricalDataProvider>& provider,
                                  const SecretMap& values) = 0;
    //! False once the window that runs the gate is gone.
    [[nodiscard]] virtual bool still_open() const { return true; }
};

//! Entry points; they only label the gate's log lines.
inline constexpr std::string_view GATE_ENTRY_DOWNLOAD = "download";
inline constexpr std::string_view GATE_ENTRY_REAUTHENTICATION = "download_reauthentication";
inline constexpr std::string_view GATE_ENTRY_PROVIDER_MANAGER = "provider_manager";
inline constexpr std::string_view GATE_ENTRY_INSTRUMENT_MASTER = "instrument_master_refresh";

//! Metadata `source` values of the credentials the gate stores.
inline constexpr std::string_view BROKER_CONNECTION_SOURCE = "historical_data_manager_broker_connection";
inline constexpr std::string_view INTERACTIVE_AUTHENTICATION_SOURCE =
    "historical_data_manager_interactive_authentication";

//! The roles of a provider's credential fields.
struct CredentialFieldRoles {
    //! Fields whose metadata sets `session_value` (an access token).
    std::vector<std::string> session_field_ids;
    //! Every other field: the only ones ever remembered on disk.
    std::vector<std::string> long_lived_field_ids;
};
[[nodiscard]] CredentialFieldRoles credential_field_roles(const ProviderCredentialSpec& needs);

//! Display names of the required fields (those marked required) whose value is blank.
[[nodiscard]] std::vector<std::string> missing_required_fields(const ProviderCredentialSpec& needs,
                                                               const SecretMap& values);

//! Provider ids whose gate is running; shared by the gates of one window.
using RunningGates = std::set<std::string, std::less<>>;

class ProviderCredentialGate {
public:
    ProviderCredentialGate(const ProviderRegistry& registry, std::shared_ptr<ProviderCredentialLifecycleStore> store,
                           std::shared_ptr<ProviderGatePorts> ports, std::shared_ptr<RunningGates> running);

    //! True when the provider may be used now. Failures without a message of
    //! their own (a failed forget, a provider fault) reach the caller.
    bool ensure(const ProviderDescriptor& provider, bool show_success = false,
                std::string_view entry_point = GATE_ENTRY_DOWNLOAD);

private:
    bool run(const ProviderDescriptor& provider, bool show_success, std::string_view entry_point);
    bool mark_connected(const ProviderDescriptor& provider, bool show_success, std::string_view status_text);

    const ProviderRegistry& registry_;
    std::shared_ptr<ProviderCredentialLifecycleStore> store_;
    std::shared_ptr<ProviderGatePorts> ports_;
    std::shared_ptr<RunningGates> running_;
};

}  // namespace tav::providers
