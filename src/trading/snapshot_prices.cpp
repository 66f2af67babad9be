// trading/snapshot_prices.cpp
#include "trading/snapshot_prices.hpp"

#include <cmath>

#include "core/NumberText.hpp"

namespace tav::trading {

namespace {

const MarketSnapshot* pointer(const std::optional<MarketSnapshot>& snapshot) noexcept {
    return snapshot ? &*snapshot : nullptr;
}

}  // namespace

std::optional<double> optional_finite_number(const core::Json& value) noexcept {
    try {
        std::optional<double> number;
        if (value.is_number()) {
            number = value.get<double>();
        } else if (value.is_string()) {
            number = core::parse_double(value.get_ref<const std::string&>());
        }
        return optional_finite_number(number);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<double> optional_finite_number(std::optional<double> value) noexcept {
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::optional<double> snapshot_last_price(const MarketSnapshot* snapshot) noexcept {
    if (snapshot == nullptr) return std::nullopt;
    if (const auto last = optional_finite_number(snapshot->last())) return last;
    return optional_finite_number(snapshot->close());
}

std::optional<double> snapshot_last_price(const std::optional<MarketSnapshot>& snapshot) noexcept {
    return snapshot_last_price(pointer(snapshot));
}

BidAsk snapshot_bid_ask(const MarketSnapshot* snapshot) noexcept {
    if (snapshot == nullptr) return {std::nullopt, std::nullopt};
    return {optional_finite_number(snapshot->bid()), optional_finite_number(snapshot->ask())};
}

BidAsk snapshot_bid_ask(const std::optional<MarketSnapshot>& snapshot) noexcept {
    return snapshot_bid_ask(pointer(snapshot));
}

std::optional<double> snapshot_spread(const MarketSnapshot* snapshot) noexcept {
    const auto [bid, ask] = snapshot_bid_ask(snapshot);
    if (!bid || !ask) return std::nullopt;
    return *ask - *bid;
}

std::optional<double> snapshot_spread(const std::optional<MarketSnapshot>& snapshot) noexcept {
    return snapshot_spread(pointer(snapshot));
}

bool snapshot_has_actionable_price(const MarketSnapshot* snapshot) noexcept {
    return snapshot_last_price(snapshot).has_value();
}

bool snapshot_has_actionable_price(const std::optional<MarketSnapshot>& snapshot) noexcept {
    return snapshot_has_actionable_price(pointer(snapshot));
}

}  // namespace tav::trading
