// trading/execution_settings.hpp
//
// How the spread and slippage engines read their settings. A configuration
// hands its values over loosely (the set-up record, a saved session, a frozen
// per-position copy), so each setting is a JSON value: null means absent, and
// a value that does not read as what is wanted counts as absent too.
#pragma once

#include <optional>
#include <string_view>

#include "core/Json.hpp"

namespace tav::trading {

//! A number, or a text that reads as one (blanks around it allowed); a flag
//! reads as 1 or 0. Nothing for null, other texts and containers.
[[nodiscard]] std::optional<double> setting_number(const core::Json& value) noexcept;

//! The truth of a present value: a flag itself, a non-zero number, a
//! non-empty text or container. Nothing for null.
[[nodiscard]] std::optional<bool> setting_flag(const core::Json& value) noexcept;

//! The text of a text value; nothing for null and for other kinds.
[[nodiscard]] std::optional<std::string_view> setting_text(const core::Json& value) noexcept;

//! The price of one pip for a symbol: 0.01 when it contains "JPY" in any
//! case, else 0.0001 (an empty symbol included).
[[nodiscard]] double pip_size_for_symbol(std::string_view symbol) noexcept;

//! `text` without surrounding blanks, compared case-insensitively with a
//! lower-case word. Allocates nothing.
[[nodiscard]] bool equals_word(std::string_view text, std::string_view lower_word) noexcept;

}  // namespace tav::trading
