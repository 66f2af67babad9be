// providers/provider_sdk/AnswerRanges.hpp
//
// The ranges a provider's numbers must keep before they become times, prices
// and volumes here. Anything outside is the answer's fault, and each decoder
// refuses it with its own error rather than let it overflow on the way to a
// time or poison the sums made from prices and volumes.
#pragma once

#include <cstdint>

namespace tav::providers {

//! Answer times in seconds since the Unix epoch: 0001-01-01 to 9999-12-31 UTC,
//! which microseconds hold and the time texts print.
inline constexpr std::int64_t EARLIEST_ANSWER_SECONDS = -62'135'596'800;
inline constexpr std::int64_t LATEST_ANSWER_SECONDS = 253'402'300'799;

//! Prices: a million times any price ever quoted.
inline constexpr double LARGEST_ANSWER_PRICE = 1e12;
//! Volumes and lot sizes: far above any session's turnover, below where a
//! 32-bit float (the datafeed's volume width) or a sum of a year of bars overflows.
inline constexpr double LARGEST_ANSWER_VOLUME = 1e18;

//! The longest wait an answer may ask for (a Retry-After): a day. A longer or
//! unreadable one is no usable value, so a hostile header can neither hold a
//! worker for ever nor overflow the sleep it becomes.
inline constexpr double LONGEST_ANSWER_WAIT_SECONDS = 86'400.0;

//! Finite, not negative and not above the largest price (NaN fails every comparison).
[[nodiscard]] constexpr bool answer_price_in_range(double price) noexcept {
    return price >= 0.0 && price <= LARGEST_ANSWER_PRICE;
}

[[nodiscard]] constexpr bool answer_volume_in_range(double volume) noexcept {
    return volume >= 0.0 && volume <= LARGEST_ANSWER_VOLUME;
}

}  // namespace tav::providers
