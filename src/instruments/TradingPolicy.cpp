// instruments/TradingPolicy.cpp
#include "instruments/TradingPolicy.hpp"

#include "instruments/registry_ids.hpp"
#include "instruments/stored_form_values.hpp"

namespace tav::instruments {

TradingPolicy::TradingPolicy(std::string_view policy_id, std::string_view version, std::string_view display_name,
                             TradingPolicyCapabilities capabilities, core::Json metadata)
    : policy_id_(normalize_registry_id(policy_id)),
      version_(version.empty() ? std::string("1.0") : std::string(version)),
      display_name_(display_name.empty() ? policy_id_ : std::string(display_name)),
      capabilities_(std::move(capabilities)),
      metadata_(metadata.is_object() ? std::move(metadata) : core::Json::object()) {}

TradingPolicy TradingPolicy::from_dict(const core::Json& payload) {
    const std::string policy_id = stored_text(core::find_key(payload, "policy_id"));
    const core::Json* capabilities = core::find_key(payload, "capabilities");
    const core::Json* metadata = core::find_key(payload, "metadata");
    return TradingPolicy(policy_id, stored_text_or(payload, "version", "1.0"),
                         stored_text_or(payload, "display_name", policy_id),
                         capabilities != nullptr && capabilities->is_object()
                             ? TradingPolicyCapabilities::from_dict(*capabilities)
                             : TradingPolicyCapabilities(),
                         metadata != nullptr ? *metadata : core::Json::object());
}

core::Json TradingPolicy::to_dict() const {
    core::Json form = core::Json::object();
    form["policy_id"] = policy_id_;
    form["version"] = version_;
    form["display_name"] = display_name_;
    form["capabilities"] = capabilities_.to_dict();
    form["metadata"] = metadata_;
    return form;
}

}  // namespace tav::instruments
