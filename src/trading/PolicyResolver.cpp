// trading/PolicyResolver.cpp
#include "trading/PolicyResolver.hpp"

#include <array>
#include <optional>
#include <type_traits>
#include <string>
#include <utility>

#include "core/NumberText.hpp"
#include "trading/default_execution_policies.hpp"

namespace tav::trading {

namespace {

// A declaration value that counts as given, as text; nothing for the values a
// declaration treats as missing (null, empty text, false, zero, empty containers).
std::optional<std::string> declaration_text(const core::Json& value) {
    if (value.is_null()) {
        return std::nullopt;
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        return text.empty() ? std::nullopt : std::optional<std::string>(text);
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? std::optional<std::string>("True") : std::nullopt;
    }
    if (value.is_number_unsigned()) {
        return value.get<unsigned long long>() == 0 ? std::nullopt : std::optional<std::string>(value.dump());
    }
    if (value.is_number_integer()) {
        return value.get<long long>() == 0 ? std::nullopt : std::optional<std::string>(value.dump());
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        return number == 0.0 ? std::nullopt : std::optional<std::string>(core::shortest_repr(number));
    }
    return value.empty() ? std::nullopt : std::optional<std::string>(value.dump());
}

template <class Policy>
std::shared_ptr<const VersionedPolicyRegistry<Policy>> default_registry();

template <>
std::shared_ptr<const ExecutionPolicyRegistry> default_registry<ExecutionPolicy>() {
    return std::make_shared<const ExecutionPolicyRegistry>(default_execution_policy_registry());
}

template <>
std::shared_ptr<const PositionLifecyclePolicyRegistry> default_registry<PositionLifecyclePolicy>() {
    return std::make_shared<const PositionLifecyclePolicyRegistry>(default_lifecycle_policy_registry());
}

}  // namespace

template <class Policy>
PolicyResolver<Policy>::PolicyResolver(std::shared_ptr<const Registry> registry)
    : registry_(registry ? std::move(registry) : default_registry<Policy>()) {}

template <class Policy>
std::string_view PolicyResolver<Policy>::declaration_key() noexcept {
    if constexpr (std::is_same_v<Policy, ExecutionPolicy>) {
        return "execution_policy_id";
    } else {
        return "lifecycle_policy_id";
    }
}

template <class Policy>
PolicyResolution<Policy> PolicyResolver<Policy>::resolve(const instruments::TradingProduct& trading_product,
                                                         const PolicyDeclarationSources& sources) const {
    const std::array<std::pair<const core::Json*, std::string_view>, 5> candidates{{
        {sources.order_override, "order_override"},
        {sources.account_configuration, "account_configuration"},
        {sources.simulation_configuration, "simulation_configuration"},
        {&trading_product.metadata(), "trading_product"},
        {sources.trading_policy ? &sources.trading_policy->metadata() : nullptr, "trading_policy"},
    }};
    const std::string_view key = declaration_key();
    for (const auto& [candidate, source] : candidates) {
        if (candidate == nullptr || !candidate->is_object()) {
            continue;
        }
        const auto it = candidate->find(key);
        if (it == candidate->end()) {
            continue;
        }
        const auto text = declaration_text(*it);
        if (!text) {
            continue;
        }
        const auto at = text->find('@');
        const std::string id = at == std::string::npos ? *text : text->substr(0, at);
        const std::string version = at == std::string::npos ? std::string() : text->substr(at + 1);
        PolicyResolution<Policy> resolution;
        resolution.source = std::string(source);
        try {
            resolution.policy = registry_->get(id, version);
            resolution.supported = true;
        } catch (const UnknownPolicyError& miss) {
            resolution.diagnostic = miss.what();
        }
        return resolution;
    }
    PolicyResolution<Policy> unresolved;
    unresolved.diagnostic = fmt::format("No {} declaration was provided.", key);
    return unresolved;
}

template class PolicyResolver<ExecutionPolicy>;
template class PolicyResolver<PositionLifecyclePolicy>;

}  // namespace tav::trading
