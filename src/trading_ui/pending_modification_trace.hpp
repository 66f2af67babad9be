// trading_ui/pending_modification_trace.hpp
//
// The pending-order modification's events in the opt-in order-modification
// entry trace: action "PROPAGATE", the session's target order and the
// workspace's draft state. Returns at once while the trace is off and never
// throws (a trace never interrupts trading). GUI thread only.
#pragma once

#include <string_view>

#include "core/Json.hpp"

namespace tav::trading_ui {

class TradingWorkspace;

void trace_pending_modification(TradingWorkspace& ws, std::string_view event, const core::Json& old_value,
                                const core::Json& new_value, core::Json values = core::Json::object());

}  // namespace tav::trading_ui
