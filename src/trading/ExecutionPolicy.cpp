// trading/ExecutionPolicy.cpp
#include "trading/ExecutionPolicy.hpp"

#include <algorithm>
#include <vector>

#include "trading/policy_identifier.hpp"

namespace tav::trading {

namespace {

template <class E>
core::Json sorted_values(const std::set<E>& members) {
    std::vector<std::string_view> texts;
    texts.reserve(members.size());
    for (const E member : members) {
        texts.push_back(core::enum_text(member));
    }
    std::sort(texts.begin(), texts.end());
    core::Json list = core::Json::array();
    for (const auto text : texts) {
        list.push_back(std::string(text));
    }
    return list;
}

}  // namespace

ExecutionPolicy::ExecutionPolicy(ExecutionPolicyFields fields) : fields_(std::move(fields)) {
    fields_.execution_policy_id = normalize_policy_id(fields_.execution_policy_id);
    fields_.version = normalize_policy_version(fields_.version);
    if (fields_.metadata.is_null()) {
        fields_.metadata = core::Json::object();
    }
}

core::Json ExecutionPolicy::to_dict() const {
    core::Json out = core::Json::object();
    out["execution_policy_id"] = fields_.execution_policy_id;
    out["version"] = fields_.version;
    out["display_name"] = fields_.display_name;
    out["capabilities"] = sorted_values(fields_.capabilities.supported());
    out["supported_order_types"] = sorted_values(fields_.supported_order_types);
    out["supported_time_in_force"] = sorted_values(fields_.supported_time_in_force);
    out["supported_fill_policies"] = sorted_values(fields_.supported_fill_policies);
    out["execution_price_source"] = std::string(core::enum_text(fields_.execution_price_source));
    out["trigger_price_source"] = std::string(core::enum_text(fields_.trigger_price_source));
    out["default_time_in_force"] = std::string(core::enum_text(fields_.default_time_in_force));
    out["default_fill_policy"] = std::string(core::enum_text(fields_.default_fill_policy));
    out["metadata"] = fields_.metadata;
    out["source"] = fields_.source;
    out["experimental"] = fields_.experimental;
    return out;
}

bool operator==(const ExecutionPolicy& a, const ExecutionPolicy& b) noexcept {
    const auto& x = a.fields_;
    const auto& y = b.fields_;
    return x.execution_policy_id == y.execution_policy_id && x.version == y.version &&
           x.display_name == y.display_name && x.capabilities == y.capabilities &&
           x.supported_order_types == y.supported_order_types &&
           x.supported_time_in_force == y.supported_time_in_force &&
           x.supported_fill_policies == y.supported_fill_policies &&
           x.execution_price_source == y.execution_price_source &&
           x.trigger_price_source == y.trigger_price_source && x.default_time_in_force == y.default_time_in_force &&
           x.default_fill_policy == y.default_fill_policy && x.source == y.source &&
           x.experimental == y.experimental;
}

}  // namespace tav::trading
