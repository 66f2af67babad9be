// trading/orders/order_values.cpp
#include "trading/orders/order_values.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "core/Errors.hpp"
#include "core/NumberText.hpp"

namespace tav::trading::order_values {

const core::Json* present(const core::Json& object, std::string_view key) noexcept {
    const core::Json* value = core::find_key(object, key);
    if (value == nullptr || value->is_null()) {
        return nullptr;
    }
    if (value->is_string() && value->get_ref<const std::string&>().empty()) {
        return nullptr;
    }
    return value;
}

double to_double(const core::Json& value, std::string_view key) {
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        if (const auto number = core::parse_double(value.get_ref<const std::string&>())) {
            return *number;
        }
    }
    throw core::ValueError("'" + std::string(key) + "' must be a number, not " + value.dump() + ".");
}

std::optional<double> optional_number(const core::Json& object, std::string_view key) {
    const core::Json* value = present(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return to_double(*value, key);
}

std::string to_text(const core::Json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number_integer()) {
        return value.dump();
    }
    if (value.is_number_float()) {
        return core::shortest_repr(value.get<double>());
    }
    return value.dump();
}

storage::TimeValue to_time_value(const core::Json& value) {
    if (value.is_null()) {
        return {};
    }
    if (value.is_string()) {
        return storage::TimeValue(value.get<std::string>());
    }
    if (value.is_number_integer()) {
        return storage::TimeValue(value.get<std::int64_t>());
    }
    if (value.is_number_float()) {
        return storage::TimeValue(value.get<double>());
    }
    return storage::TimeValue(value.dump());
}

std::string trimmed(std::string_view text) {
    const auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && is_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_space(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::string upper(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

std::string error_kind_name(const std::exception& error) {
    const char* mangled = typeid(error).name();
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                           std::free);
    std::string name = (status == 0 && demangled) ? std::string(demangled.get()) : std::string(mangled);
    if (const auto colon = name.rfind("::"); colon != std::string::npos) {
        name.erase(0, colon + 2);
    }
    return name;
}

}  // namespace tav::trading::order_values
