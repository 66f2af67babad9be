// trading/ExecutionPolicyCapability.cpp
#include "trading/ExecutionPolicyCapability.hpp"

namespace tav::trading {

ExecutionPolicyCapabilities::ExecutionPolicyCapabilities(std::set<ExecutionPolicyCapability> supported,
                                                         core::Json metadata)
    : supported_(std::move(supported)), metadata_(metadata.is_null() ? core::Json::object() : std::move(metadata)) {}

ExecutionPolicyCapabilities ExecutionPolicyCapabilities::from_texts(const std::vector<std::string>& supported,
                                                                    core::Json metadata) {
    std::set<ExecutionPolicyCapability> members;
    for (const auto& text : supported) {
        members.insert(core::parse_enum_strict<ExecutionPolicyCapability>(text));
    }
    return ExecutionPolicyCapabilities(std::move(members), std::move(metadata));
}

bool ExecutionPolicyCapabilities::supports(std::string_view capability) const noexcept {
    const auto member = core::try_parse_enum<ExecutionPolicyCapability>(capability);
    return member && supported_.contains(*member);
}

}  // namespace tav::trading
