// instruments/TradeRequest.hpp
//
// One order as the trade engine receives it. The quantity is exact and unit-less
// (the active product's unit applies); a quantity that is not one fails with
// the quantity's value error, which the engine turns into a rejected order.
// Equality ignores the metadata.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Json.hpp"
#include "instruments/PositionQuantity.hpp"

namespace tav::instruments {

class TradeRequest {
public:
    //! `direction` is put in upper case ("BUY", "SELL"). `metadata` must be a
    //! JSON object or null. Throws the quantity errors.
    TradeRequest(std::string_view direction, const QuantityInput& quantity, std::string order_kind = "market",
                 std::optional<double> stop_loss = std::nullopt, std::optional<double> take_profit = std::nullopt,
                 core::Json metadata = core::Json::object());

    [[nodiscard]] const std::string& direction() const noexcept { return direction_; }
    [[nodiscard]] const PositionQuantity& quantity() const noexcept { return quantity_; }
    [[nodiscard]] const std::string& order_kind() const noexcept { return order_kind_; }
    [[nodiscard]] std::optional<double> stop_loss() const noexcept { return stop_loss_; }
    [[nodiscard]] std::optional<double> take_profit() const noexcept { return take_profit_; }
    [[nodiscard]] const core::Json& metadata() const noexcept { return metadata_; }

    friend bool operator==(const TradeRequest& a, const TradeRequest& b) noexcept {
        return a.direction_ == b.direction_ && a.quantity_ == b.quantity_ && a.order_kind_ == b.order_kind_ &&
               a.stop_loss_ == b.stop_loss_ && a.take_profit_ == b.take_profit_;
    }

private:
    std::string direction_;
    PositionQuantity quantity_;
    std::string order_kind_;
    std::optional<double> stop_loss_;
    std::optional<double> take_profit_;
    core::Json metadata_;
};

}  // namespace tav::instruments
