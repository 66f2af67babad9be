// trading/AutoSquareOffService.hpp
//
// Runs square-off actions through a close operation supplied by the caller
// (in the application, the trade engine adapter's close) and books each
// completed close on a copy of the position snapshots. A failing or
// incomplete close leaves its position as it was and is reported retryable,
// so the next price event may try again; the batch always goes on.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "trading/LifecycleAction.hpp"
#include "trading/PositionSnapshot.hpp"

namespace tav::trading {

//! What a close operation reports. Counts as a completed close only when
//! `succeeded` and the event type is absent (empty) or "CLOSED".
struct SquareOffCloseOutcome {
    bool succeeded = false;
    std::string event_type;

    [[nodiscard]] bool completed() const noexcept {
        return succeeded && (event_type.empty() || event_type == "CLOSED");
    }
};

using SquareOffCloseOperation = std::function<SquareOffCloseOutcome(const LifecycleAction&)>;

class AutoSquareOffService {
public:
    //! Actions in ascending (priority, action identifier) order.
    [[nodiscard]] LifecycleExecutionBatch execute(const std::vector<LifecycleAction>& actions,
                                                  const std::map<std::string, PositionSnapshot>& positions,
                                                  const SquareOffCloseOperation& close) const;
};

}  // namespace tav::trading
