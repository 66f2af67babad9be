// trading/MarginPolicyStatus.hpp
//
// Whether a resolved margin profile can be used for a calculation.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"

namespace tav::trading {

enum class MarginPolicyStatus {
    AVAILABLE,
    UNAVAILABLE,
    EXTERNAL_REQUIRED,
    INVALID_PRODUCT,
    MISSING_METADATA,
    CONFIGURATION_ERROR,
};

}  // namespace tav::trading

namespace tav::core {

template <>
struct EnumText<trading::MarginPolicyStatus> {
    using S = trading::MarginPolicyStatus;
    static constexpr std::string_view TYPE_NAME = "MarginPolicyStatus";
    static constexpr std::array<std::pair<S, std::string_view>, 6> VALUES{{
        {S::AVAILABLE, "available"},
        {S::UNAVAILABLE, "unavailable"},
        {S::EXTERNAL_REQUIRED, "external_required"},
        {S::INVALID_PRODUCT, "invalid_product"},
        {S::MISSING_METADATA, "missing_metadata"},
        {S::CONFIGURATION_ERROR, "configuration_error"},
    }};
};

}  // namespace tav::core
