// trading/orders/PendingOrderModificationSession.hpp
//
// The transaction record of one change of an existing pending order, from the
// first chart drag or the opening of the modify dialog to its commit or
// cancellation. It holds copies of the order's values, never the order: the
// real order changes only when the workspace applies `proposed` after the
// trader confirmed.
//
//   from \ to     open_dialog  begin_confirm  confirmation_failed  commit     cancel     close
//   PREVIEW       DIALOG_OPEN                                                 CANCELLED  CANCELLED, CLOSED
//   DIALOG_OPEN                CONFIRMING                                     CANCELLED  CANCELLED, CLOSED
//   CONFIRMING                                DIALOG_OPEN          COMMITTED  CANCELLED  CANCELLED, CLOSED
//   COMMITTED                                                                            CLOSED
//   CANCELLED                                                                            CLOSED
//   CLOSED                                                                               CLOSED (no change)
//
// Every other pair fails with core::RuntimeError "Invalid pending-order
// modification transition: {from} -> {to}" and leaves the state unchanged.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/EnumText.hpp"
#include "core/Json.hpp"
#include "trading/orders/PendingOrder.hpp"

namespace tav::trading {

enum class PendingOrderModificationState { PREVIEW, DIALOG_OPEN, CONFIRMING, COMMITTED, CANCELLED, CLOSED };

}  // namespace tav::trading

namespace tav::core {

template <>
struct EnumText<trading::PendingOrderModificationState> {
    using E = trading::PendingOrderModificationState;
    static constexpr std::string_view TYPE_NAME = "PendingOrderModificationState";
    static constexpr std::array<std::pair<E, std::string_view>, 6> VALUES{{
        {E::PREVIEW, "PREVIEW"},
        {E::DIALOG_OPEN, "DIALOG_OPEN"},
        {E::CONFIRMING, "CONFIRMING"},
        {E::COMMITTED, "COMMITTED"},
        {E::CANCELLED, "CANCELLED"},
        {E::CLOSED, "CLOSED"},
    }};
};

}  // namespace tav::core

namespace tav::trading {

//! The editable values of a pending order.
struct PendingOrderModificationValues {
    double entry_price = 0.0;
    std::optional<double> stop_loss;
    std::optional<double> take_profit;
    double lot_size = 0.0;
    double risk_percent = 0.0;

    [[nodiscard]] static PendingOrderModificationValues from_order(const PendingOrder& order);
    //! "entry_price", "lot_size" and "risk_percent" are required (core::KeyError
    //! "'{key}'" when missing); the levels are absent when missing, null or "".
    //! Throws core::ValueError for a value that is no number.
    [[nodiscard]] static PendingOrderModificationValues from_mapping(const core::Json& mapping);
    //! Exactly "entry_price", "stop_loss", "take_profit", "lot_size",
    //! "risk_percent" (levels may be null): the workspace's update mapping.
    [[nodiscard]] core::Json to_payload() const;

    bool operator==(const PendingOrderModificationValues&) const = default;
};

class PendingOrderModificationSession {
public:
    PendingOrderModificationSession(std::string order_id, std::string order_number, std::string order_type,
                                    PendingOrderModificationValues original);

    //! A PREVIEW session whose original and proposed values are the order's.
    [[nodiscard]] static PendingOrderModificationSession from_order(const PendingOrder& order);

    [[nodiscard]] const std::string& order_id() const noexcept { return order_id_; }
    [[nodiscard]] const std::string& order_number() const noexcept { return order_number_; }
    //! The type's value, for example "SELL_STOP".
    [[nodiscard]] const std::string& order_type() const noexcept { return order_type_; }
    [[nodiscard]] const PendingOrderModificationValues& original() const noexcept { return original_; }
    [[nodiscard]] const PendingOrderModificationValues& proposed() const noexcept { return proposed_; }
    [[nodiscard]] PendingOrderModificationState state() const noexcept { return state_; }
    //! Neither COMMITTED, CANCELLED nor CLOSED.
    [[nodiscard]] bool active() const noexcept;

    //! Level "entry", "sl" or "tp" takes `price` in the proposal. Throws
    //! core::RuntimeError "Pending-order modification session is no longer
    //! active." on an inactive session and core::ValueError "Unknown
    //! pending-order modification level: {level}".
    void propose_level(std::string_view level, double price);
    //! The proposal becomes `from_mapping(mapping)`; throws as above and as `from_mapping`.
    void replace_proposal(const core::Json& mapping);

    void open_dialog();
    void begin_confirm();
    void confirmation_failed();
    void commit();
    void cancel();
    //! Never fails: cancels an unfinished session first; a closed one stays closed.
    void close();

private:
    void require_active() const;
    void transition(bool permitted, PendingOrderModificationState target);

    std::string order_id_;
    std::string order_number_;
    std::string order_type_;
    PendingOrderModificationValues original_;
    PendingOrderModificationValues proposed_;
    PendingOrderModificationState state_ = PendingOrderModificationState::PREVIEW;
};

}  // namespace tav::trading
