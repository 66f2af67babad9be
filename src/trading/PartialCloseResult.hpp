// trading/PartialCloseResult.hpp
#pragma once

#include <memory>

#include "trading/PartialCloseEvent.hpp"
#include "trading/Trade.hpp"

namespace tav::trading {

struct PartialCloseResult {
    std::shared_ptr<Trade> trade;
    PartialCloseEvent event;
    //! True when the close took the whole remainder.
    bool trade_closed = false;
};

}  // namespace tav::trading
