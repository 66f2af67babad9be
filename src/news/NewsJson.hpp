// news/NewsJson.hpp
//
// The JSON forms of the news records' optional fields and enumerations: an
// absent value is null, an enumeration its value text.
#pragma once

#include <optional>
#include <string>

#include "core/EnumText.hpp"
#include "core/Json.hpp"

namespace tav::news {

template <typename T>
[[nodiscard]] core::Json optional_json(const std::optional<T>& value) {
    return value ? core::Json(*value) : core::Json(nullptr);
}

template <core::TextEnum E>
[[nodiscard]] core::Json enum_json(E value) {
    return core::Json(std::string(core::enum_text(value)));
}

}  // namespace tav::news
