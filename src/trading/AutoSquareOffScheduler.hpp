// trading/AutoSquareOffScheduler.hpp
//
// When intraday positions must be squared off, and which square-offs are due.
//
// The deadline is the policy's local square-off time on the trading date, but
// never after the session close (a 15:15 square-off against a 15:00 early
// close falls at 15:00); a policy with only an offset squares off that long
// before the close. Holidays and sessions without a close have no deadline.
// Action identifiers carry the deadline, so a square-off already applied to a
// position is never proposed again.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/UtcTime.hpp"
#include "trading/ExecutionSessionState.hpp"
#include "trading/LifecycleAction.hpp"
#include "trading/PositionLifecyclePolicy.hpp"
#include "trading/PositionSnapshot.hpp"
#include "trading/ZonedInstant.hpp"

namespace tav::trading {

//! The lifecycle policy of a position.
using LifecyclePolicyLookup = std::function<PositionLifecyclePolicy(const PositionSnapshot&)>;

class AutoSquareOffScheduler {
public:
    //! The square-off instant in the policy's zone (or, with an offset, in the
    //! session close's zone), or nothing. Throws core::ValueError "Unknown time
    //! zone '{name}'." for a policy zone the database does not know.
    [[nodiscard]] std::optional<ZonedInstant> deadline(const PositionLifecyclePolicy& policy,
                                                       const ExecutionSessionState& session) const;

    //! Square-offs due at `now`, in ascending order of position identifier.
    [[nodiscard]] std::vector<LifecycleAction> due_actions(const std::vector<PositionSnapshot>& positions,
                                                           const LifecyclePolicyLookup& policy_for,
                                                           const ExecutionSessionState& session,
                                                           core::UtcTime now) const;
};

}  // namespace tav::trading
