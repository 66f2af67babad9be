// trading/policy_identifier.cpp
#include "trading/policy_identifier.hpp"

#include <cctype>

#include "core/IsoTime.hpp"
#include "trading/LifecyclePolicyError.hpp"

namespace tav::trading {

std::string normalize_policy_id(std::string_view policy_id) {
    const std::string_view trimmed = core::trim_ascii(policy_id);
    std::string normal;
    normal.reserve(trimmed.size());
    for (const char c : trimmed) {
        if (c == '-' || c == ' ') {
            normal.push_back('_');
        } else {
            normal.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
        }
    }
    if (normal.empty()) {
        throw LifecyclePolicyError("Policy ID is required.");
    }
    return normal;
}

std::string normalize_policy_version(std::string_view version) {
    return version.empty() ? std::string("1.0") : std::string(version);
}

std::string policy_display_name(std::string_view policy_id) {
    std::string name;
    name.reserve(policy_id.size());
    bool word_start = true;
    for (const char c : policy_id) {
        if (c == '_') {
            name.push_back(' ');
            word_start = true;
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        name.push_back(static_cast<char>(word_start ? std::toupper(u) : std::tolower(u)));
        word_start = false;
    }
    return name;
}

}  // namespace tav::trading
