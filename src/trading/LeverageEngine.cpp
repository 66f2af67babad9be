// trading/LeverageEngine.cpp
#include "trading/LeverageEngine.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "core/IsoTime.hpp"

namespace tav::trading {

std::optional<long long> parse_leverage(const core::Json& value) noexcept {
    if (value.is_boolean()) return std::nullopt;
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto number = value.get<std::uint64_t>();
            if (number > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) return std::nullopt;
            return static_cast<long long>(number);
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 1e18) return std::nullopt;
        return static_cast<long long>(number);
    }
    if (!value.is_string()) return std::nullopt;
    std::string_view text = core::trim_ascii(value.get_ref<const std::string&>());
    if (text.starts_with("1:")) text = core::trim_ascii(text.substr(2));
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return number;
}

LeverageEngine::LeverageEngine(const core::Json& leverage, std::vector<int> supported_values)
    : supported_values_(std::move(supported_values)) {
    set_leverage(leverage);
}

std::optional<int> LeverageEngine::supported(const core::Json& value) const noexcept {
    const auto parsed = parse_leverage(value);
    if (!parsed) return std::nullopt;
    const auto found = std::find(supported_values_.begin(), supported_values_.end(), *parsed);
    if (found == supported_values_.end()) return std::nullopt;
    return *found;
}

bool LeverageEngine::validate_leverage(const core::Json& value) const noexcept { return supported(value).has_value(); }

bool LeverageEngine::set_leverage(const core::Json& value) noexcept {
    const auto leverage = supported(value);
    if (!leverage) return false;
    leverage_ = *leverage;
    return true;
}

double LeverageEngine::calculate_required_margin(std::string_view symbol, double volume, double entry_price,
                                                 const core::Json& account_leverage,
                                                 double contract_size) const {
    MarginRequest request;
    request.symbol = std::string(symbol);
    request.volume = volume;
    request.entry_price = entry_price;
    request.contract_size = contract_size;
    request.leverage = account_leverage;
    return required_margin(request);
}

double LeverageEngine::required_margin(const MarginRequest& request) const noexcept {
    int leverage = leverage_;
    if (!request.leverage.is_null()) {
        const auto parsed = supported(request.leverage);
        if (!parsed) return 0.0;
        leverage = *parsed;
    }
    for (const double value : {request.volume, request.entry_price, request.contract_size}) {
        if (!std::isfinite(value) || value <= 0.0) return 0.0;
    }
    return request.volume * request.contract_size * request.entry_price / static_cast<double>(leverage);
}

}  // namespace tav::trading
