// drawing/drawing_v1_policy.cpp
#include "drawing/drawing_v1_policy.hpp"

namespace tav::drawing {

bool is_disabled_scope_key(std::string_view key) noexcept {
    for (const auto& disabled : DISABLED_SCOPE_KEYS) {
        if (disabled == key) {
            return true;
        }
    }
    return false;
}

PropertyValues without_disabled_scope(const PropertyValues& values) {
    PropertyValues kept;
    for (const auto& [key, value] : values) {
        if (!is_disabled_scope_key(key)) {
            kept.set(key, value);
        }
    }
    return kept;
}

}  // namespace tav::drawing
