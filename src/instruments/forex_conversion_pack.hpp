// instruments/forex_conversion_pack.hpp
//
// The constants and shared rules of conversion packs (FXCP): small,
// self-verifying files of midpoint observations of one pair from one
// provider over one coverage interval.
//
// Coverage bounds are compared at microsecond precision: every bound, stored
// or requested, is floored to a whole microsecond first, while observation
// times keep their nanoseconds.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/UtcTime.hpp"

namespace tav::instruments {

inline constexpr std::string_view FXCP_MAGIC = "FXCP";
inline constexpr std::uint16_t FXCP_VERSION = 1;
inline constexpr int FXCP_INDEX_VERSION = 1;
inline constexpr std::size_t FXCP_DIGEST_BYTES = 32;
//! Header (20 bytes) and digest: a pack is FXCP_FIXED_BYTES + M + 16 N bytes.
inline constexpr std::size_t FXCP_HEADER_BYTES = 20;
inline constexpr std::size_t FXCP_RECORD_BYTES = 16;
inline constexpr std::size_t FXCP_FIXED_BYTES = FXCP_HEADER_BYTES + FXCP_DIGEST_BYTES;
inline constexpr std::chrono::microseconds FXCP_COVERAGE_PRECISION{1};
inline constexpr std::string_view FXCP_CAUSAL_POLICY = "midpoint latest observation at or before replay timestamp";
//! The pairs every binding graph holds, besides the replay's own pair.
inline constexpr std::array<std::string_view, 7> FXCP_CANONICAL_SYMBOLS{"AUDUSD", "EURUSD", "GBPUSD", "NZDUSD",
                                                                         "USDCAD", "USDCHF", "USDJPY"};
inline constexpr std::array<std::string_view, 9> FXCP_ACCOUNT_CURRENCIES{"USD", "EUR", "GBP", "JPY", "AUD",
                                                                          "CAD", "CHF", "NZD", "INR"};

//! The instant floored to a whole microsecond, towards the past.
[[nodiscard]] constexpr core::UtcTime normalize_fxcp_coverage_boundary(core::UtcTimeNs value) noexcept {
    return std::chrono::floor<std::chrono::microseconds>(value);
}

//! A boundary read from ISO text (no offset counts as UTC), floored; nullopt
//! when the text is not a time.
[[nodiscard]] std::optional<core::UtcTime> fxcp_boundary_from_text(std::string_view text) noexcept;

//! Trimmed, upper-cased, three ASCII letters; else FxcpError
//! "Invalid currency code: 'x'.".
[[nodiscard]] std::string require_fxcp_currency_code(std::string_view value);

}  // namespace tav::instruments
