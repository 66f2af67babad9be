// trading/orders/PendingOrder.hpp
//
// A pending order: the trader's instruction to open a market position once
// the market reaches a price. Buy and sell limit and stop orders, each with an
// entry price, a quantity, optional protective levels and the risk percent it
// was sized with.
//
// Orders never expire: there is no expiry field and nothing sets EXPIRED; the
// state exists only so that stored data carrying it can be read and shown.
//
// The record is mutable and shared: the pending-order manager owns every order
// through `std::shared_ptr`, and a change made through a pointer it hands out
// is the manager's state. Only the manager changes `state`.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "storage/TimeValue.hpp"

namespace tav::trading {

enum class PendingOrderType { BUY_LIMIT, BUY_STOP, SELL_LIMIT, SELL_STOP };
enum class PendingOrderState { PENDING, TRIGGERED, CANCELLED, REJECTED, EXPIRED };
//! DRAFT marks the one order loaded into the workspace's order draft.
enum class PendingOrderSelectionState { DRAFT, ACTIVE };

}  // namespace tav::trading

namespace tav::core {

template <>
struct EnumText<trading::PendingOrderType> {
    using E = trading::PendingOrderType;
    static constexpr std::string_view TYPE_NAME = "PendingOrderType";
    static constexpr std::array<std::pair<E, std::string_view>, 4> VALUES{{
        {E::BUY_LIMIT, "BUY_LIMIT"},
        {E::BUY_STOP, "BUY_STOP"},
        {E::SELL_LIMIT, "SELL_LIMIT"},
        {E::SELL_STOP, "SELL_STOP"},
    }};
};

template <>
struct EnumText<trading::PendingOrderState> {
    using E = trading::PendingOrderState;
    static constexpr std::string_view TYPE_NAME = "PendingOrderState";
    static constexpr std::array<std::pair<E, std::string_view>, 5> VALUES{{
        {E::PENDING, "PENDING"},
        {E::TRIGGERED, "TRIGGERED"},
        {E::CANCELLED, "CANCELLED"},
        {E::REJECTED, "REJECTED"},
        {E::EXPIRED, "EXPIRED"},
    }};
};

template <>
struct EnumText<trading::PendingOrderSelectionState> {
    using E = trading::PendingOrderSelectionState;
    static constexpr std::string_view TYPE_NAME = "PendingOrderSelectionState";
    static constexpr std::array<std::pair<E, std::string_view>, 2> VALUES{{
        {E::DRAFT, "DRAFT"},
        {E::ACTIVE, "ACTIVE"},
    }};
};

}  // namespace tav::core

namespace tav::trading {

inline constexpr std::array<PendingOrderType, 2> BUY_PENDING_ORDER_TYPES{PendingOrderType::BUY_LIMIT,
                                                                         PendingOrderType::BUY_STOP};
inline constexpr std::array<PendingOrderType, 2> SELL_PENDING_ORDER_TYPES{PendingOrderType::SELL_LIMIT,
                                                                          PendingOrderType::SELL_STOP};

[[nodiscard]] constexpr bool is_sell_pending_type(PendingOrderType type) noexcept {
    return type == PendingOrderType::SELL_LIMIT || type == PendingOrderType::SELL_STOP;
}
[[nodiscard]] constexpr bool is_buy_pending_type(PendingOrderType type) noexcept {
    return type == PendingOrderType::BUY_LIMIT || type == PendingOrderType::BUY_STOP;
}
//! "Buy Limit", "Buy Stop", "Sell Limit", "Sell Stop".
[[nodiscard]] std::string_view pending_order_label(PendingOrderType type) noexcept;
//! The type of a value text. Throws core::ValueError "'{text}' is not a valid PendingOrderType".
[[nodiscard]] PendingOrderType parse_pending_order_type(std::string_view text);

//! A fresh internal identity: a version-4 UUID as 32 lower-case hex digits.
[[nodiscard]] std::string new_order_identity();

struct PendingOrder {
    std::string trade_id;
    PendingOrderType order_type = PendingOrderType::BUY_LIMIT;
    //! The trigger threshold.
    double entry_price = 0.0;
    //! In the instrument's quantity unit (lots, shares, contracts ...).
    double lot_size = 0.0;
    core::UtcTime created_at{};
    std::string visible_trade_id;
    std::optional<double> stop_loss;
    std::optional<double> take_profit;
    double risk_percent = 0.0;
    PendingOrderState state = PendingOrderState::PENDING;
    std::optional<core::UtcTime> triggered_at;
    std::string rejected_reason;
    //! The position it opened: the order's own identity once triggered.
    std::string linked_trade_id;
    //! Not persisted.
    PendingOrderSelectionState selection_state = PendingOrderSelectionState::ACTIVE;

    //! A new PENDING, ACTIVE order. Identity: `uuid`, else `trade_id`, else a
    //! fresh one (empty counts as absent). Without a visible number the
    //! process-wide fallback generator gives one. An absent risk percent is 0.
    //! Throws core::ValueError for an unknown type text and
    //! storage::CanonicalTimestampError for a creation time that is no time.
    [[nodiscard]] static PendingOrder create(PendingOrderType order_type, double entry_price, double lot_size,
                                             const storage::TimeValue& created_at,
                                             std::optional<double> stop_loss = std::nullopt,
                                             std::optional<double> take_profit = std::nullopt,
                                             std::optional<double> risk_percent = std::nullopt,
                                             std::string_view uuid = {}, std::string_view trade_id = {},
                                             std::string_view visible_trade_id = {});
    [[nodiscard]] static PendingOrder create(std::string_view order_type, double entry_price, double lot_size,
                                             const storage::TimeValue& created_at,
                                             std::optional<double> stop_loss = std::nullopt,
                                             std::optional<double> take_profit = std::nullopt,
                                             std::optional<double> risk_percent = std::nullopt,
                                             std::string_view uuid = {}, std::string_view trade_id = {},
                                             std::string_view visible_trade_id = {});

    // `uuid` and `order_id` are the same identity as `trade_id`.
    [[nodiscard]] const std::string& uuid() const noexcept { return trade_id; }
    [[nodiscard]] const std::string& order_id() const noexcept { return trade_id; }
    void set_uuid(std::string_view value) { trade_id = std::string(value); }
    void set_order_id(std::string_view value) { trade_id = std::string(value); }
    [[nodiscard]] const std::string& order_number() const noexcept { return visible_trade_id; }
    //! "SELL" for the sell types, "BUY" otherwise.
    [[nodiscard]] std::string_view direction() const noexcept {
        return is_sell_pending_type(order_type) ? "SELL" : "BUY";
    }
    [[nodiscard]] std::string_view label() const noexcept { return pending_order_label(order_type); }
    [[nodiscard]] bool is_pending() const noexcept { return state == PendingOrderState::PENDING; }

    //! Whether the market price reaches the entry, bounds inclusive: a buy
    //! limit and a sell stop at or below it, a buy stop and a sell limit at or
    //! above it.
    [[nodiscard]] bool should_trigger(double price) const noexcept;

    //! The persisted mapping ("uuid", "trade_id", "order_id", "visible_trade_id",
    //! "order_type", "entry_price", "stop_loss", "take_profit", "lot_size",
    //! "risk_percent", "creation_time", "current_state", "triggered_at",
    //! "rejected_reason", "linked_trade_id"); "linked_trade_id" is always the
    //! order's own identity.
    [[nodiscard]] core::Json to_dict() const;
    //! Reads a persisted mapping leniently (missing, null and "" count as
    //! absent). Throws core::ValueError for an unknown type or state or a
    //! number that does not read, storage::CanonicalTimestampError for a time
    //! that does not read, core::TypeError when `payload` is no object.
    [[nodiscard]] static PendingOrder from_dict(const core::Json& payload);
};

//! What the chart and the pending-entry line manager draw of one order.
struct PendingOrderOverlay {
    std::string order_id;
    std::string label;
    double entry_price = 0.0;
    double lot_size = 0.0;
    std::optional<double> stop_loss;
    std::optional<double> take_profit;
    bool visible = true;
    bool editing = false;
    std::string selection_state = "ACTIVE";

    bool operator==(const PendingOrderOverlay&) const = default;
};

}  // namespace tav::trading
