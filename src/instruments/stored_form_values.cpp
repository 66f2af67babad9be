// instruments/stored_form_values.cpp
#include "instruments/stored_form_values.hpp"

#include <cmath>
#include <limits>

#include "core/IsoTime.hpp"
#include "core/NumberText.hpp"

namespace tav::instruments {

bool stored_flag(const core::Json& object, std::string_view key, bool missing) {
    const core::Json* value = core::find_key(object, key);
    if (value == nullptr) {
        return missing;
    }
    switch (value->type()) {
        case core::Json::value_t::boolean:
            return value->get<bool>();
        case core::Json::value_t::null:
            return false;
        case core::Json::value_t::number_integer:
        case core::Json::value_t::number_unsigned:
        case core::Json::value_t::number_float:
            return value->get<double>() != 0.0;
        case core::Json::value_t::string:
            return !value->get_ref<const std::string&>().empty();
        default:
            return !value->empty();
    }
}

std::string stored_text(const core::Json* value) {
    if (value == nullptr || value->is_null()) {
        return {};
    }
    switch (value->type()) {
        case core::Json::value_t::string:
            return value->get<std::string>();
        case core::Json::value_t::boolean:
            return value->get<bool>() ? "True" : "False";
        case core::Json::value_t::number_integer:
            return std::to_string(value->get<std::int64_t>());
        case core::Json::value_t::number_unsigned:
            return std::to_string(value->get<std::uint64_t>());
        case core::Json::value_t::number_float:
            return core::shortest_repr(value->get<double>());
        default:
            return core::dump_json(*value);
    }
}

std::string stored_text_or(const core::Json& object, std::string_view key, std::string_view fallback) {
    std::string text = stored_text(core::find_key(object, key));
    return text.empty() ? std::string(fallback) : text;
}

std::optional<double> stored_number(const core::Json* value) {
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (value->is_number()) {
        return value->get<double>();
    }
    if (value->is_boolean()) {
        return value->get<bool>() ? 1.0 : 0.0;
    }
    if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        if (text.empty()) {
            return std::nullopt;
        }
        if (const auto number = core::parse_double(text)) {
            return number;
        }
        throw core::ValueError("could not convert string to float: '" + text + "'");
    }
    throw core::ValueError("Expected a number, not " + core::dump_json(*value));
}

std::optional<int> stored_whole_number(const core::Json* value) {
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    const auto in_range = [value](auto number) -> int {
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
            throw core::ValueError("Expected a whole number, not " + core::dump_json(*value));
        }
        return static_cast<int>(number);
    };
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
            throw core::ValueError("Expected a whole number, not " + core::dump_json(*value));
        }
        return static_cast<int>(number);
    }
    if (value->is_number_integer()) {
        return in_range(value->get<std::int64_t>());
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        if (!std::isfinite(number)) {
            throw core::ValueError("Expected a whole number, not " + core::dump_json(*value));
        }
        return in_range(std::trunc(number));
    }
    if (value->is_boolean()) {
        return value->get<bool>() ? 1 : 0;
    }
    if (value->is_string()) {
        const auto& text = value->get_ref<const std::string&>();
        if (text.empty()) {
            return std::nullopt;
        }
        const std::string_view digits_text = core::trim_ascii(text);
        std::string_view digits = digits_text;
        bool negative = false;
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
            negative = digits.front() == '-';
            digits.remove_prefix(1);
        }
        const auto invalid = [&text]() {
            return core::ValueError("invalid literal for int() with base 10: '" + text + "'");
        };
        if (digits.empty() || digits.size() > 10) {
            throw invalid();
        }
        long long number = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') {
                throw invalid();
            }
            number = number * 10 + (c - '0');
        }
        return in_range(negative ? -number : number);
    }
    throw core::ValueError("Expected a whole number, not " + core::dump_json(*value));
}

}  // namespace tav::instruments
