// drawing/property_value_conversion.hpp
//
// Turning a draft's value into the kind its descriptor names, and the checks
// every property goes through (colour form, choices, finiteness, limits).
// Conversions follow the rules users know from the properties dialog: a
// numeric text is a number, a boolean counts as 1 or 0, a real becomes an
// integer by cutting toward zero.
#pragma once

#include <string>
#include <variant>

#include "drawing/PropertyDescriptor.hpp"
#include "drawing/PropertyValue.hpp"

namespace tav::drawing::property_conversion {

//! The value as a real: a number, a numeric text, a boolean as 1 or 0.
//! ValueError "could not convert string to float: '<text>'" for another
//! text, TypeError "a number is required, not <kind>" for none.
[[nodiscard]] double to_real(const PropertyValue& value);
//! The value as an integer: a real cut toward zero, a whole-number text.
[[nodiscard]] std::int64_t to_integer(const PropertyValue& value);
//! Zero, an empty text and none are false; anything else true.
[[nodiscard]] bool truth(const PropertyValue& value);

//! The converted value, or the message of its first failing check.
//! `upper_case_colors` turns a colour text into upper case before its check.
using Outcome = std::variant<PropertyValue, std::string>;
[[nodiscard]] Outcome convert(const PropertyDescriptor& descriptor, const PropertyValue& value,
                              bool upper_case_colors = false);

//! The limit in the shortest general number form ("0.5", "8", "10").
[[nodiscard]] std::string limit_text(double limit);

}  // namespace tav::drawing::property_conversion
