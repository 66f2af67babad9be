// trading/adapter/TradeLifecycleEvent.hpp
//
// What every trading operation of the trade engine adapter returns and hands
// to its listeners: the event type, the trade concerned, the market state of
// the operation and, by type, the close reason, realised or floating money,
// the rejection reason with the margin figures of a margin refusal, and the
// swaps charged on the way.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/EnumText.hpp"
#include "trading/MarginSnapshot.hpp"
#include "trading/SwapEngine.hpp"
#include "trading/Trade.hpp"
#include "trading/adapter/MarketSnapshot.hpp"

namespace tav::trading {

enum class LifecycleEventType { OPENED, CLOSED, PARTIAL_CLOSED, FLOATING_PNL, REJECTED };

}  // namespace tav::trading

namespace tav::core {

template <>
struct EnumText<trading::LifecycleEventType> {
    using E = trading::LifecycleEventType;
    static constexpr std::string_view TYPE_NAME = "LifecycleEventType";
    static constexpr std::array<std::pair<E, std::string_view>, 5> VALUES{{
        {E::OPENED, "OPENED"},
        {E::CLOSED, "CLOSED"},
        {E::PARTIAL_CLOSED, "PARTIAL_CLOSED"},
        {E::FLOATING_PNL, "FLOATING_PNL"},
        {E::REJECTED, "REJECTED"},
    }};
};

}  // namespace tav::core

namespace tav::trading {

// The upper-case reasons events carry; the trade record keeps the lower-case form.
inline constexpr std::string_view CLOSE_REASON_MANUAL = "MANUAL";
inline constexpr std::string_view CLOSE_REASON_STOP_OUT = "STOP_OUT";
inline constexpr std::string_view CLOSE_REASON_STOP_LOSS = "STOP_LOSS";
inline constexpr std::string_view CLOSE_REASON_TAKE_PROFIT = "TAKE_PROFIT";
inline constexpr std::string_view CLOSE_REASON_PARTIAL_CLOSE = "PARTIAL_CLOSE";

struct TradeLifecycleEvent {
    LifecycleEventType event_type = LifecycleEventType::REJECTED;
    std::shared_ptr<Trade> trade;
    std::optional<MarketSnapshot> snapshot;
    std::string close_reason;
    //! Net money realised by a partial close.
    double realized_money = 0.0;
    //! Total floating profit of a valuation.
    double floating_pnl = 0.0;
    std::string rejection_reason;
    //! The account's margin figures at a margin refusal.
    std::optional<MarginSnapshot> margin_snapshot;
    std::vector<SwapApplication> swap_applications;

    [[nodiscard]] std::string_view type_text() const noexcept { return core::enum_text(event_type); }
    [[nodiscard]] bool is(LifecycleEventType type) const noexcept { return event_type == type; }
};

}  // namespace tav::trading
