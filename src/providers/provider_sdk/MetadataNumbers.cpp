// providers/provider_sdk/MetadataNumbers.cpp
#include "providers/provider_sdk/MetadataNumbers.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

#include "core/IsoTime.hpp"

namespace tav::providers {
namespace {

template <class Number>
std::optional<Number> parsed(const core::Json& value) noexcept {
    std::string_view text = core::trim_ascii(value.get_ref<const std::string&>());
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    Number number{};
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || failure != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

std::optional<double> json_number(const core::Json& value) noexcept {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1.0 : 0.0;
    }
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        return parsed<double>(value);
    }
    return std::nullopt;
}

std::optional<std::int64_t> json_whole_number(const core::Json& value) noexcept {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1 : 0;
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number) || std::fabs(number) >= 9.0e18) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(std::trunc(number));
    }
    if (value.is_string()) {
        return parsed<std::int64_t>(value);
    }
    return std::nullopt;
}

}  // namespace tav::providers
