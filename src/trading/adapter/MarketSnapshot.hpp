// trading/adapter/MarketSnapshot.hpp
//
// The replay's market state at one instant as the trade engine adapter sees
// it: a candle (open, high, low, close) or a tick (bid, ask), with the price
// at which a direction enters, exits and is valued. These are the raw prices;
// fills go through the adapter's spread and slippage engines instead.
//
// Immutable; built per replay step, so it holds no heap memory.
#pragma once

#include <optional>
#include <string_view>

#include "core/UtcTime.hpp"
#include "storage/TimeValue.hpp"
#include "trading/ExecutionQuote.hpp"

namespace tav::trading {

inline constexpr std::string_view SNAPSHOT_MODE_CANDLE = "candle";
inline constexpr std::string_view SNAPSHOT_MODE_TICK = "tick";

class MarketSnapshot {
public:
    //! Mode "candle"; `last` is the close. Throws the canonical-time error
    //! (source "MarketSnapshot.candle.replay_clock") for an unreadable time.
    [[nodiscard]] static MarketSnapshot candle(const storage::TimeValue& timestamp, double open, double high,
                                               double low, double close,
                                               std::optional<double> volume = std::nullopt);
    //! Mode "tick"; `last` is the given one, else the mid-quote when both
    //! quotes exist. Throws as `candle` (source "MarketSnapshot.tick.replay_clock").
    [[nodiscard]] static MarketSnapshot tick(const storage::TimeValue& timestamp, std::optional<double> bid,
                                             std::optional<double> ask, std::optional<double> last = std::nullopt,
                                             std::optional<double> volume = std::nullopt);

    //! Every field as given, nothing derived: the saved form's reader.
    [[nodiscard]] static MarketSnapshot restore(bool tick, core::UtcTime timestamp, std::optional<double> open,
                                                std::optional<double> high, std::optional<double> low,
                                                std::optional<double> close, std::optional<double> bid,
                                                std::optional<double> ask, std::optional<double> last,
                                                std::optional<double> volume);

    [[nodiscard]] std::string_view mode() const noexcept { return tick_ ? SNAPSHOT_MODE_TICK : SNAPSHOT_MODE_CANDLE; }
    [[nodiscard]] bool is_tick() const noexcept { return tick_; }
    [[nodiscard]] core::UtcTime timestamp() const noexcept { return timestamp_; }
    [[nodiscard]] std::optional<double> open() const noexcept { return open_; }
    [[nodiscard]] std::optional<double> high() const noexcept { return high_; }
    [[nodiscard]] std::optional<double> low() const noexcept { return low_; }
    [[nodiscard]] std::optional<double> close() const noexcept { return close_; }
    [[nodiscard]] std::optional<double> bid() const noexcept { return bid_; }
    [[nodiscard]] std::optional<double> ask() const noexcept { return ask_; }
    [[nodiscard]] std::optional<double> last() const noexcept { return last_; }
    [[nodiscard]] std::optional<double> volume() const noexcept { return volume_; }

    //! Tick: the ask for "BUY", the bid otherwise; candle: the close. The
    //! direction is compared upper-cased. Throws core::ValueError "Market
    //! snapshot is missing {label}." for an absent price.
    [[nodiscard]] double entry_price(std::string_view direction) const;
    //! Tick: the bid for "BUY", the ask otherwise; candle: the close.
    [[nodiscard]] double exit_price(std::string_view direction) const;
    [[nodiscard]] double floating_price(std::string_view direction) const { return exit_price(direction); }
    //! The high and low a level check needs in candle mode; throw as above
    //! ("candle high", "candle low").
    [[nodiscard]] double required_high() const;
    [[nodiscard]] double required_low() const;

    //! What the spread engine reads.
    [[nodiscard]] SnapshotPrices prices() const noexcept { return {bid_, ask_, last_, close_}; }

    bool operator==(const MarketSnapshot&) const = default;

private:
    MarketSnapshot() = default;
    [[nodiscard]] double tick_side(std::string_view direction, bool entry) const;

    bool tick_ = false;
    core::UtcTime timestamp_{};
    std::optional<double> open_;
    std::optional<double> high_;
    std::optional<double> low_;
    std::optional<double> close_;
    std::optional<double> bid_;
    std::optional<double> ask_;
    std::optional<double> last_;
    std::optional<double> volume_;
};

}  // namespace tav::trading
