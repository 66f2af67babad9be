// trading/StopOutResult.hpp
//
// What one stop-out check found and did: a new margin call or a recovery from
// one, whether positions were closed (and which, in closing order), and the
// account figures after the last close.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "trading/MarginSnapshot.hpp"
#include "trading/Trade.hpp"

namespace tav::trading {

struct StopOutResult {
    bool margin_call_triggered = false;
    bool margin_call_recovered = false;
    bool stop_out_triggered = false;
    std::vector<std::shared_ptr<Trade>> closed_trades;
    std::optional<MarginSnapshot> final_snapshot;
};

}  // namespace tav::trading
