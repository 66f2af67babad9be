// trading/AccountMarginState.hpp
//
// The exact margin figures of the account at one moment, always rebuilt from
// the allocations of the open positions and never kept as a running total:
// whatever the allocations say is the truth, so a state can never drift from
// them.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "trading/TradeMarginAllocation.hpp"
#include "trading/margin_decimal.hpp"

namespace tav::trading {

struct AccountMarginState {
    core::Decimal used_initial_margin;
    core::Decimal used_maintenance_margin;
    core::Decimal reserved_margin;
    //! equity − used initial − reserved; may be negative.
    core::Decimal free_margin;
    core::Decimal equity_reference;
    core::Decimal balance_reference;
    //! equity ÷ used initial × 100, half-up to 0.01; nothing while no margin is used.
    std::optional<core::Decimal> margin_level;
    std::string margin_currency;
    //! Allocations with a remaining quantity above 0.
    int open_position_count = 0;
    std::string calculation_timestamp;

    //! The state of the allocations that still hold a quantity. The timestamp is
    //! the given text, else the current UTC wall-clock time in ISO form with
    //! "+00:00". Throws MarginError "Mixed allocation currencies require a
    //! currency conversion engine." and the `decimal_value` errors.
    [[nodiscard]] static AccountMarginState reconstruct(std::span<const TradeMarginAllocation> allocations,
                                                        const MarginValueInput& equity,
                                                        const MarginValueInput& balance, std::string_view currency,
                                                        std::optional<std::string> timestamp = std::nullopt);

    //! The same over allocations held elsewhere (null entries are skipped),
    //! so that a rebuild copies none.
    [[nodiscard]] static AccountMarginState reconstruct(std::span<const TradeMarginAllocation* const> allocations,
                                                        const MarginValueInput& equity,
                                                        const MarginValueInput& balance, std::string_view currency,
                                                        std::optional<std::string> timestamp = std::nullopt);
    //! The ten fields under their own names, in order; amounts and the level
    //! as decimal text (the level null when absent), the count as an integer.
    [[nodiscard]] core::Json to_dict() const;

    bool operator==(const AccountMarginState&) const = default;
};

}  // namespace tav::trading
