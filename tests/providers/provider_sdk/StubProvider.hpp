// A minimal provider for the framework tests: it reports a fixed descriptor
// and needs no credentials; it offers no optional operation.
#pragma once

#include <utility>

#include "providers/provider_sdk/HistoricalDataProvider.hpp"

namespace tav::providers::fakes {

class StubProvider : public HistoricalDataProvider {
public:
    explicit StubProvider(ProviderDescriptor descriptor) : descriptor_(std::move(descriptor)) {}

    [[nodiscard]] const ProviderDescriptor& descriptor() const override { return descriptor_; }
    [[nodiscard]] const ProviderCredentialSpec& credential_spec() const override { return spec_; }
    [[nodiscard]] ProviderLifecycleStateValue lifecycle_state() const override {
        return ProviderLifecycleState::DISCONNECTED;
    }
    [[nodiscard]] ProviderDiagnostics diagnostics() const override {
        return ProviderDiagnostics{.provider_id = descriptor_.provider_id};
    }
    [[nodiscard]] std::vector<ProviderSymbolSearchResult> search_symbols(
        const ProviderSymbolSearchRequest& /*request*/) override {
        return {};
    }
    [[nodiscard]] ProviderSymbolResolution resolve_symbol(const instruments::CanonicalSymbol& symbol) override {
        return ProviderSymbolResolution{.provider_id = descriptor_.provider_id,
                                        .canonical_symbol_id = symbol.symbol_id};
    }
    [[nodiscard]] HistoricalDataPlan plan_historical_data(const storage::HistoricalDataRequest& request) override {
        return HistoricalDataPlan{.request = request};
    }

private:
    ProviderDescriptor descriptor_;
    ProviderCredentialSpec spec_{.authentication_type = AuthenticationType::PUBLIC};
};

//! A descriptor with the fields a test usually leaves alone filled in.
inline ProviderDescriptor make_descriptor(std::string id, std::string display_name, std::string version = "1.0") {
    return ProviderDescriptor{.provider_id = std::move(id),
                              .display_name = std::move(display_name),
                              .kind = ProviderKind::HISTORICAL_DOWNLOAD,
                              .version = std::move(version)};
}

}  // namespace tav::providers::fakes
