// instruments/forex_conversion_pack.cpp
#include "instruments/forex_conversion_pack.hpp"

#include "instruments/FxcpError.hpp"
#include "instruments/forex_conversion.hpp"

namespace tav::instruments {

std::optional<core::UtcTime> fxcp_boundary_from_text(std::string_view text) noexcept {
    const auto at = parse_conversion_time(text);
    if (!at) {
        return std::nullopt;
    }
    return normalize_fxcp_coverage_boundary(*at);
}

std::string require_fxcp_currency_code(std::string_view value) {
    try {
        return validate_currency_code(value);
    } catch (const core::ValueError& error) {
        throw FxcpError(error.what());
    }
}

}  // namespace tav::instruments
