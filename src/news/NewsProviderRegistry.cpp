#include "news/NewsProviderRegistry.hpp"

#include <algorithm>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "news/NewsText.hpp"

namespace tav::news {

std::string ProviderRegistry::key_of(std::string_view name) {
    return lower_ascii(core::trim_ascii(name));
}

ProviderConfiguration ProviderRegistry::register_provider(std::shared_ptr<INewsProvider> provider,
                                                          std::optional<ProviderConfiguration> configuration) {
    const ProviderInfo info = provider->provider_info();
    const std::string key = key_of(info.name);
    if (key.empty()) {
        throw core::ValueError("Provider name is required.");
    }
    ProviderConfiguration stored = configuration ? std::move(*configuration)
                                                 : ProviderConfiguration::from_provider_info(info);
    providers_[key] = std::move(provider);
    configurations_[key] = stored;
    return stored;
}

std::vector<ProviderConfiguration> ProviderRegistry::enumerate() const {
    std::vector<ProviderConfiguration> all;
    all.reserve(configurations_.size());
    for (const auto& [key, configuration] : configurations_) {
        all.push_back(configuration);
    }
    std::stable_sort(all.begin(), all.end(), [](const ProviderConfiguration& a, const ProviderConfiguration& b) {
        if (a.priority != b.priority) {
            return a.priority < b.priority;
        }
        return lower_ascii(a.name) < lower_ascii(b.name);
    });
    return all;
}

std::vector<std::string> ProviderRegistry::names() const {
    std::vector<std::string> names;
    for (const ProviderConfiguration& configuration : enumerate()) {
        names.push_back(configuration.name);
    }
    return names;
}

std::shared_ptr<INewsProvider> ProviderRegistry::resolve(std::string_view name) const {
    const auto found = providers_.find(key_of(name));
    return found == providers_.end() ? nullptr : found->second;
}

std::optional<ProviderConfiguration> ProviderRegistry::configuration(std::string_view name) const {
    const auto found = configurations_.find(key_of(name));
    return found == configurations_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<ProviderInfo> ProviderRegistry::provider_info(std::string_view name) const {
    const auto provider = resolve(name);
    return provider ? std::optional(provider->provider_info()) : std::nullopt;
}

bool ProviderRegistry::contains(std::string_view name) const {
    return resolve(name) != nullptr;
}

ProviderCompatibilityReport ProviderRegistry::validate_provider_compatibility(std::string_view name) const {
    const auto provider = resolve(name);
    const auto configured = configuration(name);
    ProviderCompatibilityReport report;
    if (!provider || !configured) {
        report.provider_name = std::string(name);
        report.errors = {"provider-not-registered"};
        return report;
    }
    const ProviderInfo info = provider->provider_info();
    report.provider_name = info.name;
    if (key_of(info.name) != key_of(configured->name)) {
        report.errors.push_back("provider-name-mismatch");
    }
    if (!configured->enabled) {
        report.warnings.push_back("provider-disabled");
    }
    if (info.version.empty()) {
        report.warnings.push_back("provider-version-missing");
    }
    if (!info.has_capability("normalization-fixture")) {
        report.warnings.push_back("normalization-fixture-capability-missing");
    }
    report.compatible = report.errors.empty();
    return report;
}

}  // namespace tav::news
