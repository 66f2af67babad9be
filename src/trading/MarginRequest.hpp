// trading/MarginRequest.hpp
//
// One question for the flat margin formula: volume × contract size × price ÷
// leverage, in doubles.
#pragma once

#include <string>

#include "core/Json.hpp"

namespace tav::trading {

struct MarginRequest {
    std::string symbol;
    double volume = 0.0;
    double entry_price = 0.0;
    double contract_size = 100000.0;
    //! Any form the leverage parsing takes; null means the engine's current leverage.
    core::Json leverage = nullptr;
};

}  // namespace tav::trading
