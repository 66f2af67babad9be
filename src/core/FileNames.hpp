// core/FileNames.hpp
//
// File names made from outside text (symbols, order numbers, journal names,
// report titles): safe on every desktop system, never a path.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tav::core {

//! Replaces control characters and < > : " / \ | ? * by "_", trims blanks and
//! dots at both ends, collapses runs of blanks, cuts to `max_length`
//! characters (never inside a UTF-8 sequence), gives `fallback` for nothing
//! left, and prefixes "_" to a reserved device name (CON, NUL, COM1, ...).
[[nodiscard]] std::string sanitize_filename(std::string_view text, std::string_view fallback,
                                            std::size_t max_length = 120);

}  // namespace tav::core
