// trading/MarginRejectionCode.hpp
//
// Why the margin model refused a trade. The trade engine adapter words the
// codes for the user; the model writes no message text.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"

namespace tav::trading {

enum class MarginRejectionCode {
    MARGIN_NOT_SUPPORTED,
    INVALID_MARGIN_PROFILE,
    //! Produced by no component; the adapter's text for a rejection without a code.
    INVALID_MARGIN_REQUIREMENT,
    INSUFFICIENT_FREE_MARGIN,
    CURRENCY_CONVERSION_REQUIRED,
    EXTERNAL_MARGIN_REQUIRED,
    UNKNOWN_MARGIN_MODEL,
};

}  // namespace tav::trading

namespace tav::core {

template <>
struct EnumText<trading::MarginRejectionCode> {
    using R = trading::MarginRejectionCode;
    static constexpr std::string_view TYPE_NAME = "MarginRejectionCode";
    static constexpr std::array<std::pair<R, std::string_view>, 7> VALUES{{
        {R::MARGIN_NOT_SUPPORTED, "margin_not_supported"},
        {R::INVALID_MARGIN_PROFILE, "invalid_margin_profile"},
        {R::INVALID_MARGIN_REQUIREMENT, "invalid_margin_requirement"},
        {R::INSUFFICIENT_FREE_MARGIN, "insufficient_free_margin"},
        {R::CURRENCY_CONVERSION_REQUIRED, "currency_conversion_required"},
        {R::EXTERNAL_MARGIN_REQUIRED, "external_margin_required"},
        {R::UNKNOWN_MARGIN_MODEL, "unknown_margin_model"},
    }};
};

}  // namespace tav::core
