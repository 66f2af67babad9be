// trading/PriceEvent.hpp
//
// One price observation the pending-order engine evaluates: a tick (bid,
// ask, last) or a bar (open, high, low), any of them absent. Its identifier
// makes evaluation idempotent: an order triggers at most once per event.
#pragma once

#include <optional>
#include <string>

#include "core/Decimal.hpp"
#include "core/UtcTime.hpp"

namespace tav::trading {

struct PriceEvent {
    std::string event_id;
    core::UtcTime timestamp{};
    std::optional<core::Decimal> bid;
    std::optional<core::Decimal> ask;
    std::optional<core::Decimal> last;
    std::optional<core::Decimal> bar_open;
    std::optional<core::Decimal> bar_high;
    std::optional<core::Decimal> bar_low;

    bool operator==(const PriceEvent&) const = default;
};

}  // namespace tav::trading
