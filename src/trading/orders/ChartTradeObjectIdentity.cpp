// trading/orders/ChartTradeObjectIdentity.cpp
#include "trading/orders/ChartTradeObjectIdentity.hpp"

#include "core/Errors.hpp"

namespace tav::trading {

ChartTradeObjectIdentity::ChartTradeObjectIdentity(ChartTradeObjectType object_type, std::string object_id,
                                                   ChartTradeLevelType level_type, std::string symbol,
                                                   std::string market)
    : object_type_(object_type),
      object_id_(std::move(object_id)),
      level_type_(level_type),
      symbol_(std::move(symbol)),
      market_(std::move(market)) {
    if (object_id_.empty()) {
        throw core::ValueError("Chart trade object identity requires an object ID.");
    }
    if (symbol_.empty()) {
        throw core::ValueError("Chart trade object identity requires a symbol.");
    }
}

}  // namespace tav::trading
