// trading/execution_settings.cpp
#include "trading/execution_settings.hpp"

#include "core/NumberText.hpp"

namespace tav::trading {

namespace {

constexpr char execution_settings_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view strip(std::string_view text) noexcept {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<double> setting_number(const core::Json& value) noexcept {
    try {
        if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
        if (value.is_number()) return value.get<double>();
        if (value.is_string()) return core::parse_double(value.get_ref<const std::string&>());
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<bool> setting_flag(const core::Json& value) noexcept {
    if (value.is_null()) return std::nullopt;
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    return !value.empty();
}

std::optional<std::string_view> setting_text(const core::Json& value) noexcept {
    if (!value.is_string()) return std::nullopt;
    return std::string_view(value.get_ref<const std::string&>());
}

double pip_size_for_symbol(std::string_view symbol) noexcept {
    for (std::size_t i = 0; i + 3 <= symbol.size(); ++i) {
        if (execution_settings_lower(symbol[i]) == 'j' && execution_settings_lower(symbol[i + 1]) == 'p' && execution_settings_lower(symbol[i + 2]) == 'y') return 0.01;
    }
    return 0.0001;
}

bool equals_word(std::string_view text, std::string_view lower_word) noexcept {
    const std::string_view t = strip(text);
    if (t.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (execution_settings_lower(t[i]) != lower_word[i]) return false;
    }
    return true;
}

}  // namespace tav::trading
