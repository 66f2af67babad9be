// trading/UniversalOrderRequest.hpp
//
// A product-neutral order request: what is asked for, not what happened to
// it (that is the OrderSnapshot). Immutable. The side is kept upper-case;
// "BUY" is the buy side and any other text counts as sell wherever sides are
// compared.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Decimal.hpp"
#include "core/Json.hpp"
#include "core/UtcTime.hpp"
#include "instruments/PositionQuantity.hpp"
#include "trading/execution_vocabulary.hpp"

namespace tav::trading {

struct UniversalOrderRequestFields {
    std::string order_id;
    std::string side;
    OrderType order_type = OrderType::MARKET;
    instruments::PositionQuantity quantity;
    core::UtcTime submitted_at{};
    std::optional<core::Decimal> limit_price;
    std::optional<core::Decimal> stop_price;
    std::optional<core::Decimal> trailing_offset;
    std::optional<TimeInForce> time_in_force;
    std::optional<FillPolicy> fill_policy;
    std::optional<core::UtcTime> expires_at;
    core::Json metadata = core::Json::object();
    std::string parent_order_id;
    std::vector<std::string> linked_order_ids;
    std::string simulation_event_id;
};

class UniversalOrderRequest {
public:
    //! Upper-cases the side; a null metadata becomes empty.
    explicit UniversalOrderRequest(UniversalOrderRequestFields fields);

    [[nodiscard]] const UniversalOrderRequestFields& fields() const noexcept { return fields_; }
    [[nodiscard]] const std::string& order_id() const noexcept { return fields_.order_id; }
    [[nodiscard]] const std::string& side() const noexcept { return fields_.side; }
    [[nodiscard]] bool is_buy() const noexcept { return fields_.side == "BUY"; }
    [[nodiscard]] OrderType order_type() const noexcept { return fields_.order_type; }
    [[nodiscard]] const instruments::PositionQuantity& quantity() const noexcept { return fields_.quantity; }
    [[nodiscard]] core::UtcTime submitted_at() const noexcept { return fields_.submitted_at; }
    [[nodiscard]] const std::optional<core::Decimal>& limit_price() const noexcept { return fields_.limit_price; }
    [[nodiscard]] const std::optional<core::Decimal>& stop_price() const noexcept { return fields_.stop_price; }
    [[nodiscard]] std::optional<TimeInForce> time_in_force() const noexcept { return fields_.time_in_force; }
    [[nodiscard]] std::optional<FillPolicy> fill_policy() const noexcept { return fields_.fill_policy; }
    [[nodiscard]] const std::optional<core::UtcTime>& expires_at() const noexcept { return fields_.expires_at; }

    //! Keys in field order; enumerations as values, the quantity as its
    //! persistence text, prices as plain decimals, instants as ISO text, null for absent.
    [[nodiscard]] core::Json to_dict() const;
    //! "order_id", "side", "order_type", "quantity" and "submitted_at" are
    //! required (core::KeyError "'{key}'"); the rest may be missing or null.
    //! Throws core::ValueError for values no field accepts.
    [[nodiscard]] static UniversalOrderRequest from_dict(const core::Json& payload);

    //! Every field but the metadata.
    friend bool operator==(const UniversalOrderRequest& a, const UniversalOrderRequest& b) noexcept;

private:
    UniversalOrderRequestFields fields_;
};

}  // namespace tav::trading
