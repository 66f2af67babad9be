// trading/orders/draft_levels.hpp
//
// Where a new draft's first stop-loss and take-profit levels go, and moving a
// draft level onto an open position.
//
// The first levels lie at one distance on both sides of the entry (a 1:1
// draft), on the instrument's price grid: 20 pips of a currency pair, 20
// ticks (else points) of anything else, unless the instrument or its product
// configures a distance; 10 in price on the Indian markets; for CFDs, metals,
// energy and commodities at least 100 units and 0.05 % of the entry, so that
// a level is not lost in the spread. Exact decimal arithmetic throughout.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Decimal.hpp"
#include "core/MarketIdentifiers.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/PriceInput.hpp"
#include "instruments/TradingProduct.hpp"
#include "trading/PositionManager.hpp"
#include "trading/orders/DraftOrder.hpp"

namespace tav::trading {

inline const core::Decimal DEFAULT_DRAFT_DISTANCE_UNITS{20};
inline const core::Decimal CFD_MINIMUM_DRAFT_DISTANCE_UNITS{100};
inline const core::Decimal GOLD_CFD_RELATIVE_DRAFT_DISTANCE{std::string_view("0.0005")};
//! A price distance, not units.
inline const core::Decimal INDIAN_DEFAULT_DRAFT_DISTANCE{10};
inline constexpr std::array<std::string_view, 4> GOLD_CFD_ASSET_CLASSES{"cfd", "metal", "energy", "commodity"};
inline constexpr std::array<core::MarketId, 3> INDIAN_MARKETS{core::MarketId::NSE, core::MarketId::BSE,
                                                              core::MarketId::INDIAN_INDICES};

struct DraftLevelInitialization {
    core::Decimal entry;
    core::Decimal stop_loss;
    core::Decimal take_profit;
    //! The price distance used on both sides.
    core::Decimal distance;
    //! The price size of one distance unit.
    core::Decimal distance_unit;
    core::Decimal distance_units;
    //! "Pip", "Tick" or "Point".
    std::string terminology;

    bool operator==(const DraftLevelInitialization&) const = default;
};

//! The first levels of a draft at `entry_price` for `direction` ("SELL" in
//! any case is a sell; anything else a buy). Throws core::ValueError "Price
//! must be numeric." or "Price must be finite." for the entry, "Draft levels
//! require positive prices." when a level is not above zero and "Draft
//! distance is smaller than the instrument price increment." when a level
//! equals the entry.
[[nodiscard]] DraftLevelInitialization initialize_draft_levels(const instruments::Instrument& instrument,
                                                               std::string_view direction,
                                                               const instruments::PriceInput& entry_price,
                                                               const instruments::TradingProduct* trading_product =
                                                                   nullptr);

//! Moves the draft's "sl" or "tp" level onto the open position `trade_id`
//! through the position book and removes it from the draft once the book
//! took it. Returns what the book returned, or null (the draft unchanged)
//! when the draft has no such level or the book has no such open position.
//! No side of the entry is checked. Throws core::ValueError "Unknown pending
//! level: {level}" for another level while the draft has a take profit.
std::shared_ptr<Trade> convert_pending_level_to_trade(DraftOrder& draft, PositionManager& positions,
                                                      std::string_view level, std::string_view trade_id);

}  // namespace tav::trading
