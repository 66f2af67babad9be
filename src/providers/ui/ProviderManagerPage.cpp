// providers/ui/ProviderManagerPage.cpp
//
// The Provider Manager tab and the credential gate of the manager window.
#include "providers/provider_sdk/ProviderEnums.hpp"
#include "providers/ui/MarketDataManagerDialog.hpp"

namespace tav::providers::ui {

bool MarketDataManagerDialog::ensure_provider_credentials(const ProviderDescriptor& provider, bool /*show_success*/,
                                                           const QString& /*entry_point*/) {
    // Without the broker dialogs only providers that need no login are usable.
    return provider.authentication_type == AuthenticationType::PUBLIC;
}

}  // namespace tav::providers::ui
