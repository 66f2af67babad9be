// trading/orders/position_actions.hpp
//
// The checks behind the trader's edits of an open position and the bulk
// close. Every check returns a record with a reason the user reads as it is;
// none raises. Comparisons are exact decimals read through the values' text.
//
// Stop-loss and take-profit edits follow two rules. A level placed against
// the entry must lie on its losing (stop) or winning (target) side. A live
// stop loss of an open position is judged against the current exit price
// instead, so it may be moved to the entry or beyond it into profit as long
// as it stays on the losing side of the market.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Decimal.hpp"
#include "instruments/PositionQuantity.hpp"
#include "instruments/PriceInput.hpp"
#include "trading/Trade.hpp"
#include "trading/orders/BatchActionResult.hpp"
#include "trading/orders/PositionActionProjection.hpp"

namespace tav::trading {

struct PositionProtectiveLevelValidation {
    bool accepted = false;
    std::string reason;

    bool operator==(const PositionProtectiveLevelValidation&) const = default;
};

struct PositionQuantityValidation {
    bool accepted = false;
    std::optional<core::Decimal> requested;
    std::optional<core::Decimal> remaining_after;
    std::string reason;

    bool operator==(const PositionQuantityValidation&) const = default;
};

inline constexpr std::string_view POSITION_UNAVAILABLE_REASON = "Position is already closed or unavailable.";
inline constexpr std::string_view CLOSE_REJECTED_REASON = "Close command was rejected.";

//! The entry-side rule: level "sl" or "tp" (trimmed, any case); an absent
//! value is accepted; BUY stops below and targets above the entry, SELL the
//! other way round; equality is refused.
[[nodiscard]] PositionProtectiveLevelValidation validate_position_protective_level(
    std::string_view direction, const instruments::PriceInput& entry_price, std::string_view level,
    const std::optional<instruments::PriceInput>& value);

//! For "sl" the market-side rule against `current_market_price` (the exit
//! price of the position's direction; absent without a snapshot); for any
//! other level the entry-side rule.
[[nodiscard]] PositionProtectiveLevelValidation validate_open_position_protective_level(
    std::string_view direction, const instruments::PriceInput& entry_price,
    const std::optional<instruments::PriceInput>& current_market_price, std::string_view level,
    const std::optional<instruments::PriceInput>& value);

//! The partial-close rule: numeric, finite, above zero, within the
//! remaining quantity, whole when fractions are not supported, a multiple of
//! the step, and leaving nothing or at least the minimum.
[[nodiscard]] PositionQuantityValidation validate_position_close_quantity(const instruments::QuantityInput& value,
                                                                          const PositionActionProjection& projection);

//! Closes each requested open position through `close_command`. Positions
//! that are gone or not "OPEN" are skipped with "Position is already closed
//! or unavailable."; a non-empty reason of `context_validator` skips with
//! that reason. Never raises for a single position.
[[nodiscard]] PositionCloseBatchResult close_positions_by_identity(
    const std::vector<std::string>& position_ids,
    const std::function<std::shared_ptr<Trade>(std::string_view)>& resolver,
    const std::function<bool(std::string_view)>& close_command,
    const std::function<std::string(const Trade&)>& context_validator = {});

}  // namespace tav::trading
