// drawing/property_value_conversion.cpp
#include "drawing/property_value_conversion.hpp"

#include <cctype>
#include <cmath>
#include <limits>

#include "core/NumberText.hpp"
#include "drawing/DrawingErrors.hpp"

namespace tav::drawing::property_conversion {
namespace {

std::string kind_name(const PropertyValue& value) {
    switch (value.kind()) {
        case PropertyValue::Kind::NONE:
            return "none";
        case PropertyValue::Kind::REAL:
            return "a real";
        case PropertyValue::Kind::INTEGER:
            return "an integer";
        case PropertyValue::Kind::BOOLEAN:
            return "a boolean";
        case PropertyValue::Kind::TEXT:
            return "a text";
    }
    return "a value";
}

bool is_hex_colour(const std::string& text) {
    if (text.size() != 7 || text[0] != '#') {
        return false;
    }
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
    }
    return true;
}

std::string trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    return text.substr(begin, end - begin);
}

}  // namespace

double to_real(const PropertyValue& value) {
    switch (value.kind()) {
        case PropertyValue::Kind::REAL:
        case PropertyValue::Kind::INTEGER:
            return value.number();
        case PropertyValue::Kind::BOOLEAN:
            return value.as_bool() ? 1.0 : 0.0;
        case PropertyValue::Kind::TEXT: {
            if (const auto parsed = core::parse_double(value.as_text())) {
                return *parsed;
            }
            throw ValueError("could not convert string to float: '" + value.as_text() + "'");
        }
        case PropertyValue::Kind::NONE:
            break;
    }
    throw TypeError("a number is required, not " + kind_name(value));
}

std::int64_t to_integer(const PropertyValue& value) {
    switch (value.kind()) {
        case PropertyValue::Kind::INTEGER:
            return value.as_integer();
        case PropertyValue::Kind::BOOLEAN:
            return value.as_bool() ? 1 : 0;
        case PropertyValue::Kind::REAL: {
            const double real = value.as_real();
            // Beyond ±2^63 the cut has no integer to land on.
            if (!std::isfinite(real) || std::fabs(real) >= 9.2e18) {
                throw ValueError("cannot convert " + core::shortest_repr(real) + " to an integer");
            }
            return static_cast<std::int64_t>(std::trunc(real));
        }
        case PropertyValue::Kind::TEXT: {
            const std::string text = trimmed(value.as_text());
            std::size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
            const bool digits = i < text.size() && text.size() - i <= 18;
            bool whole = digits;
            for (; whole && i < text.size(); ++i) {
                whole = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
            }
            if (!whole) {
                throw ValueError("invalid literal for int() with base 10: '" + value.as_text() + "'");
            }
            return std::stoll(text);
        }
        case PropertyValue::Kind::NONE:
            break;
    }
    throw TypeError("an integer is required, not " + kind_name(value));
}

bool truth(const PropertyValue& value) {
    switch (value.kind()) {
        case PropertyValue::Kind::NONE:
            return false;
        case PropertyValue::Kind::REAL:
            return value.as_real() != 0.0;
        case PropertyValue::Kind::INTEGER:
            return value.as_integer() != 0;
        case PropertyValue::Kind::BOOLEAN:
            return value.as_bool();
        case PropertyValue::Kind::TEXT:
            return !value.as_text().empty();
    }
    return false;
}

std::string limit_text(double limit) { return core::format_general(limit, 6); }

Outcome convert(const PropertyDescriptor& descriptor, const PropertyValue& value, bool upper_case_colors) {
    const std::string& kind = descriptor.value_type;
    PropertyValue converted;
    try {
        if (kind == "float") {
            converted = to_real(value);
        } else if (kind == "int") {
            converted = to_integer(value);
        } else if (kind == "bool") {
            converted = truth(value);
        } else if (kind == "text") {
            converted = value.text_form();
        } else if (kind == "color") {
            std::string text = value.text_form();
            if (upper_case_colors) {
                for (char& c : text) {
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                }
            }
            if (!is_hex_colour(text)) {
                return std::string("use #RRGGBB");
            }
            converted = std::move(text);
        } else if (kind == "choice") {
            bool allowed = false;
            for (const auto& choice : descriptor.choices) {
                allowed = allowed || value == PropertyValue(choice);
            }
            if (!allowed) {
                std::string message = "choose one of ";
                for (std::size_t i = 0; i < descriptor.choices.size(); ++i) {
                    message += (i ? ", " : "") + descriptor.choices[i];
                }
                return message;
            }
            converted = value;
        } else {
            converted = value;
        }
    } catch (const core::Error& error) {
        return std::string(error.what());
    }
    if (converted.is_number()) {
        const double number = converted.number();
        if (!std::isfinite(number)) {
            return std::string("must be finite");
        }
        if (descriptor.minimum && number < *descriptor.minimum) {
            return "minimum is " + limit_text(*descriptor.minimum);
        }
        if (descriptor.maximum && number > *descriptor.maximum) {
            return "maximum is " + limit_text(*descriptor.maximum);
        }
    }
    return converted;
}

}  // namespace tav::drawing::property_conversion
