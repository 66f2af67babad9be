// drawing/drawing_v1_policy.hpp
//
// This release carries timeframe visibility and symbol scope with every
// drawing (saved and restored with it) but lets no one edit them: the
// properties dialog leaves them out and templates never hold them.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "drawing/PropertyValue.hpp"

namespace tav::drawing {

inline const std::array<std::string, 2> DISABLED_SCOPE_KEYS = {"visibility.timeframe_visibility",
                                                               "visibility.symbol_scope"};

[[nodiscard]] bool is_disabled_scope_key(std::string_view key) noexcept;

//! A new map without the keys of DISABLED_SCOPE_KEYS, the others in their order.
[[nodiscard]] PropertyValues without_disabled_scope(const PropertyValues& values);

}  // namespace tav::drawing
