// replay/projection_timestamp_text.hpp
//
// The canonical text of a projection time, the one its row-time digest and the
// projection identities are made of: "2024-03-04 10:00:00", a fraction only
// when non-zero (".250000", six digits), and "+00:00" for the zone-aware UTC
// times of a dataset with a market context. Written without allocating: the
// digest is extended on every replay step.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/UtcTime.hpp"

namespace tav::replay {

//! Room for any text written by write_timestamp_text.
inline constexpr std::size_t TIMESTAMP_TEXT_CAPACITY = 40;

//! Writes the text of `t` to `out` (at least TIMESTAMP_TEXT_CAPACITY bytes); returns its length.
std::size_t write_timestamp_text(char* out, core::UtcTime t, bool zone_aware) noexcept;

//! The text of `t`; the empty text for nothing.
[[nodiscard]] std::string timestamp_text(std::optional<core::UtcTime> t, bool zone_aware = true);

}  // namespace tav::replay
