// trading/MarginOperation.hpp
//
// What the margin engine reads of one trade operation: what is traded and
// under which product and policy, the contract, the value model of the new
// position (its quantity and the market price it was valued at, the entry
// price of the direction), the direction and the replay time. The trade
// engine adapter fills it from its operation context; the referred objects
// must outlive the evaluation.
#pragma once

#include <optional>
#include <string>

#include "core/UtcTime.hpp"
#include "instruments/ContractSpecification.hpp"
#include "instruments/Instrument.hpp"
#include "instruments/PositionValueModel.hpp"
#include "instruments/TradingPolicy.hpp"
#include "instruments/TradingProduct.hpp"

namespace tav::trading {

struct MarginOperation {
    const instruments::Instrument* instrument = nullptr;
    const instruments::TradingProduct* trading_product = nullptr;
    const instruments::TradingPolicy* trading_policy = nullptr;
    const instruments::ContractSpecification* contract_specification = nullptr;
    const instruments::PositionValueModel* position_value_model = nullptr;
    std::string direction;
    std::optional<core::UtcTime> timestamp;
};

}  // namespace tav::trading
