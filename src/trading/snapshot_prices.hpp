// trading/snapshot_prices.hpp
//
// The one way the trading workspace reads a usable price out of a market
// snapshot. Nothing published yet, a missing field, a value that is no number
// and a NaN or infinite price all count as absent, so controls and texts built
// before the first bar or tick behave sensibly. Pure functions; never throw.
#pragma once

#include <optional>
#include <utility>

#include "core/Json.hpp"
#include "trading/adapter/MarketSnapshot.hpp"

namespace tav::trading {

//! Absent for null and booleans; otherwise the value as a double (numbers, or
//! text that reads as one), absent when it cannot be converted or is not finite.
[[nodiscard]] std::optional<double> optional_finite_number(const core::Json& value) noexcept;
[[nodiscard]] std::optional<double> optional_finite_number(std::optional<double> value) noexcept;

//! The first finite of the snapshot's last and close prices.
[[nodiscard]] std::optional<double> snapshot_last_price(const MarketSnapshot* snapshot) noexcept;
[[nodiscard]] std::optional<double> snapshot_last_price(const std::optional<MarketSnapshot>& snapshot) noexcept;

using BidAsk = std::pair<std::optional<double>, std::optional<double>>;
//! (bid, ask), each finite or absent; both absent without a snapshot.
[[nodiscard]] BidAsk snapshot_bid_ask(const MarketSnapshot* snapshot) noexcept;
[[nodiscard]] BidAsk snapshot_bid_ask(const std::optional<MarketSnapshot>& snapshot) noexcept;

//! Ask minus bid when both are finite (zero or negative results included).
[[nodiscard]] std::optional<double> snapshot_spread(const MarketSnapshot* snapshot) noexcept;
[[nodiscard]] std::optional<double> snapshot_spread(const std::optional<MarketSnapshot>& snapshot) noexcept;

[[nodiscard]] bool snapshot_has_actionable_price(const MarketSnapshot* snapshot) noexcept;
[[nodiscard]] bool snapshot_has_actionable_price(const std::optional<MarketSnapshot>& snapshot) noexcept;

}  // namespace tav::trading
