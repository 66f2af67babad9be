// trading/cost_record_json.hpp
//
// Reading rules shared by the persisted forms of the cost records: a missing
// key, null or an empty text gives the default; numbers and flags convert;
// money goes through `money` (so a malformed amount fails with its
// CostModelError); an enumeration value must be exact.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Decimal.hpp"
#include "core/EnumText.hpp"
#include "core/Json.hpp"

namespace tav::trading::cost_json {

[[nodiscard]] const core::Json* entry(const core::Json& mapping, std::string_view key) noexcept;
[[nodiscard]] std::string text(const core::Json& mapping, std::string_view key, std::string_view fallback = {});
[[nodiscard]] int integer(const core::Json& mapping, std::string_view key, int fallback);
[[nodiscard]] bool flag(const core::Json& mapping, std::string_view key, bool fallback);
[[nodiscard]] core::Decimal money_value(const core::Json& mapping, std::string_view key);
//! Absent for a missing key or null.
[[nodiscard]] std::optional<core::Decimal> optional_money(const core::Json& mapping, std::string_view key);
//! A mapping entry, or an empty object.
[[nodiscard]] core::Json object(const core::Json& mapping, std::string_view key);

template <core::TextEnum E>
[[nodiscard]] E enumeration(const core::Json& mapping, std::string_view key, std::string_view fallback) {
    return core::parse_enum_strict<E>(text(mapping, key, fallback));
}

}  // namespace tav::trading::cost_json
