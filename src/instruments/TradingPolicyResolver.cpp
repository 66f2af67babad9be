// instruments/TradingPolicyResolver.cpp
#include "instruments/TradingPolicyResolver.hpp"

#include <optional>

#include "instruments/registry_ids.hpp"
#include "instruments/stored_form_values.hpp"

namespace tav::instruments {

using core::Json;

namespace {

std::optional<std::string> present_text(const Json& object, std::string_view key) {
    if (!object.is_object() || !stored_flag(object, key, false)) {
        return std::nullopt;
    }
    return stored_text(core::find_key(object, key));
}

//! The alias of a normalised id, or nothing when the table has none.
std::optional<std::string_view> alias_of(std::string_view normalized_id) {
    for (const auto& [legacy, policy] : TradingPolicyResolver::LEGACY_ALIASES) {
        if (legacy == normalized_id) {
            return policy;
        }
    }
    return std::nullopt;
}

}  // namespace

Json TradingPolicyResolution::to_dict() const {
    Json form = Json::object();
    form["version"] = 1;
    form["policy"] = policy.to_dict();
    form["policy_id"] = policy.policy_id();
    form["policy_version"] = policy.version();
    form["capability_snapshot"] = policy.capabilities().to_dict();
    form["resolution_source"] = source;
    form["migrated_from"] = migrated_from;
    return form;
}

TradingPolicyResolver::TradingPolicyResolver() : registry_(default_trading_policy_registry()) {}

TradingPolicyResolver::TradingPolicyResolver(TradingPolicyRegistry registry) : registry_(std::move(registry)) {}

std::string TradingPolicyResolver::default_policy_id(const TradingProduct& trading_product) {
    if (auto declared = present_text(trading_product.metadata(), "trading_policy_id")) {
        return normalize_registry_id(*declared);
    }
    const std::string& product_id = trading_product.product_id();
    if (const auto alias = alias_of(product_id); alias && !alias->empty()) {
        return std::string(*alias);
    }
    if (product_id.ends_with("_POLICY")) {
        return product_id;
    }
    throw UnknownTradingPolicyError("No default trading policy exists for product '" + product_id + "'.");
}

TradingPolicyResolution TradingPolicyResolver::resolve(const Instrument& /*instrument*/,
                                                       const TradingProduct& trading_product,
                                                       const Json& configuration) const {
    std::optional<std::string> requested = present_text(configuration, "policy_id");
    if (!requested) {
        requested = present_text(configuration, "trading_policy_id");
    }
    if (!requested) {
        return TradingPolicyResolution{registry_.get(default_policy_id(trading_product)),
                                       std::string(POLICY_SOURCE_PRODUCT_DEFAULT), {}};
    }
    const std::string normalized = normalize_registry_id(*requested);
    const auto alias = alias_of(normalized);
    const std::string policy_id = alias ? std::string(*alias) : normalized;
    std::string migrated_from = policy_id != normalized ? normalized : std::string();
    return TradingPolicyResolution{registry_.get(policy_id), std::string(POLICY_SOURCE_CONFIGURATION),
                                   std::move(migrated_from)};
}

TradingPolicyResolution TradingPolicyResolver::restore(const Instrument& instrument,
                                                       const TradingProduct& trading_product,
                                                       const Json& payload) const {
    const auto legacy_default = [&] {
        TradingPolicyResolution resolution = resolve(instrument, trading_product);
        resolution.source = std::string(POLICY_SOURCE_LEGACY_SAVE_DEFAULT);
        resolution.migrated_from = std::string(MISSING_POLICY_METADATA);
        return resolution;
    };
    if (!payload.is_object() || payload.empty()) {
        return legacy_default();
    }
    const Json* policy_entry = core::find_key(payload, "policy");
    const Json& policy_data = policy_entry != nullptr && policy_entry->is_object() ? *policy_entry : payload;
    const std::string saved_id =
        present_text(policy_data, "policy_id").value_or(present_text(payload, "policy_id").value_or(""));
    if (saved_id.empty()) {
        return legacy_default();
    }
    TradingPolicyResolution resolution = resolve(instrument, trading_product, Json{{"policy_id", saved_id}});
    const std::string saved_version =
        present_text(policy_data, "version").value_or(present_text(payload, "policy_version").value_or(""));
    if (!saved_version.empty() && saved_version != resolution.policy.version()) {
        throw TradingPolicyVersionError("Trading policy " + resolution.policy.policy_id() + " version '" +
                                        saved_version + "' cannot be restored with installed version '" +
                                        resolution.policy.version() + "'.");
    }
    resolution.source = std::string(POLICY_SOURCE_SAVED_POLICY);
    return resolution;
}

}  // namespace tav::instruments
