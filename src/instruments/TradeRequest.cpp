// instruments/TradeRequest.cpp
#include "instruments/TradeRequest.hpp"

#include <algorithm>

namespace tav::instruments {

TradeRequest::TradeRequest(std::string_view direction, const QuantityInput& quantity, std::string order_kind,
                           std::optional<double> stop_loss, std::optional<double> take_profit, core::Json metadata)
    : direction_(direction),
      quantity_(quantity),
      order_kind_(std::move(order_kind)),
      stop_loss_(stop_loss),
      take_profit_(take_profit),
      metadata_(metadata.is_object() ? std::move(metadata) : core::Json::object()) {
    std::transform(direction_.begin(), direction_.end(), direction_.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
}

}  // namespace tav::instruments
