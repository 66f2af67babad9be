// challenge/StoredValues.cpp
#include "challenge/StoredValues.hpp"

#include <algorithm>
#include <cmath>

#include "core/Errors.hpp"
#include "instruments/stored_form_values.hpp"

namespace tav::challenge {
namespace {

std::string_view python_type_name(const core::Json& value) {
    switch (value.type()) {
        case core::Json::value_t::null:
            return "NoneType";
        case core::Json::value_t::object:
            return "dict";
        case core::Json::value_t::array:
            return "list";
        default:
            return "object";
    }
}

}  // namespace

double stored_double(const core::Json& value) {
    if (value.is_null() || value.is_structured()) {
        throw core::TypeError("float() argument must be a string or a real number, not '" +
                              std::string(python_type_name(value)) + "'");
    }
    if (value.is_string() && value.get_ref<const std::string&>().empty()) {
        throw core::ValueError("could not convert string to float: ''");
    }
    const double number = instruments::stored_number(&value).value_or(0.0);
    if (!std::isfinite(number)) {
        throw core::ValueError("Expected a finite number, not " + stored_string(value));
    }
    return number;
}

int stored_int(const core::Json& value) {
    if (value.is_null() || value.is_structured()) {
        throw core::TypeError("int() argument must be a string, a bytes-like object or a real number, not '" +
                              std::string(python_type_name(value)) + "'");
    }
    if (value.is_string() && value.get_ref<const std::string&>().empty()) {
        throw core::ValueError("invalid literal for int() with base 10: ''");
    }
    return instruments::stored_whole_number(&value).value_or(0);
}

std::string stored_string(const core::Json& value) { return instruments::stored_text(&value); }

std::string stored_string_or(const core::Json& value, std::string_view fallback) {
    std::string text = stored_string(value);
    return text.empty() ? std::string(fallback) : text;
}

std::string quoted_value(const core::Json& value) {
    if (value.is_string()) {
        return "'" + value.get<std::string>() + "'";
    }
    return value.is_null() ? std::string("None") : stored_string(value);
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) noexcept {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return std::ranges::equal(a, b, [&upper](char x, char y) { return upper(x) == upper(y); });
}

}  // namespace tav::challenge
