// trading/orders/pending_order_validation.hpp
//
// Whether a new or edited entry price may stand against the current quotes: a
// limit order must wait on the far side of the market, a stop order on the
// near side, so that neither would fill at once. A price equal to the quote is
// refused. Empty text means acceptable; a refusal has four lines, the last two
// naming the prices with five decimals (the workspace rewrites those two in
// the instrument's own price format before showing them).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "trading/orders/PendingOrder.hpp"

namespace tav::trading {

//! Buy types only (a sell type gives empty text): a Buy Limit below the ask,
//! a Buy Stop above it.
[[nodiscard]] std::string buy_pending_validation_message(PendingOrderType order_type, double entry_price,
                                                         double current_ask);
//! As above with the type's value; throws core::ValueError for an unknown type.
[[nodiscard]] std::string buy_pending_validation_message(std::string_view order_type, double entry_price,
                                                         double current_ask);

//! Buy types against the ask ("No Ask price available" without one), sell
//! types against the bid ("No Bid price available"): a Sell Limit above the
//! bid, a Sell Stop below it.
[[nodiscard]] std::string pending_order_validation_message(PendingOrderType order_type, double entry_price,
                                                           std::optional<double> current_bid = std::nullopt,
                                                           std::optional<double> current_ask = std::nullopt);
//! As above with the type's value; throws core::ValueError for an unknown type.
[[nodiscard]] std::string pending_order_validation_message(std::string_view order_type, double entry_price,
                                                           std::optional<double> current_bid = std::nullopt,
                                                           std::optional<double> current_ask = std::nullopt);

}  // namespace tav::trading
