// news/NewsProviderRegistry.hpp
//
// The registry of news providers with their configurations; unrelated to the
// registry of market-data providers. Names are keyed trimmed and lower-cased,
// so " forexfactory " and "ForexFactory" are one entry. A registry only grows:
// registering a name again replaces provider and configuration together.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "news/NewsProvider.hpp"

namespace tav::news {

class ProviderRegistry {
public:
    //! Stores the provider under the key of its own name, with `configuration` or the one
    //! its description implies; returns the configuration stored. Throws ValueError
    //! "Provider name is required." for a blank name, changing nothing.
    ProviderConfiguration register_provider(std::shared_ptr<INewsProvider> provider,
                                            std::optional<ProviderConfiguration> configuration = std::nullopt);

    //! Every configuration by priority (lowest first), then by lower-case name.
    [[nodiscard]] std::vector<ProviderConfiguration> enumerate() const;
    [[nodiscard]] std::vector<std::string> names() const;

    [[nodiscard]] std::shared_ptr<INewsProvider> resolve(std::string_view name) const;
    [[nodiscard]] std::optional<ProviderConfiguration> configuration(std::string_view name) const;
    //! The provider's current description.
    [[nodiscard]] std::optional<ProviderInfo> provider_info(std::string_view name) const;
    [[nodiscard]] bool contains(std::string_view name) const;

    //! Errors "provider-not-registered", "provider-name-mismatch"; warnings "provider-disabled",
    //! "provider-version-missing", "normalization-fixture-capability-missing".
    [[nodiscard]] ProviderCompatibilityReport validate_provider_compatibility(std::string_view name) const;

    //! The key of a name: trimmed and lower-cased.
    [[nodiscard]] static std::string key_of(std::string_view name);

private:
    std::map<std::string, std::shared_ptr<INewsProvider>, std::less<>> providers_;
    std::map<std::string, ProviderConfiguration, std::less<>> configurations_;
};

}  // namespace tav::news
