// providers/provider_sdk/MetadataNumbers.hpp
//
// Reading the numbers providers declare in their free metadata and failure
// properties, where a value may be a number, a flag or text holding a number.
#pragma once

#include <cstdint>
#include <optional>

#include "core/Json.hpp"

namespace tav::providers {

//! A number or a flag as a decimal, or text holding one (blanks around allowed); nothing otherwise.
[[nodiscard]] std::optional<double> json_number(const core::Json& value) noexcept;
//! An integer or a flag, a decimal cut to a whole number, or text holding a whole number
//! (text "2.5" is refused); nothing otherwise.
[[nodiscard]] std::optional<std::int64_t> json_whole_number(const core::Json& value) noexcept;

}  // namespace tav::providers
