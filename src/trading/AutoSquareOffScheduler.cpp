// trading/AutoSquareOffScheduler.cpp
#include "trading/AutoSquareOffScheduler.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "instruments/TradingSession.hpp"

namespace tav::trading {

std::optional<ZonedInstant> AutoSquareOffScheduler::deadline(const PositionLifecyclePolicy& policy,
                                                            const ExecutionSessionState& session) const {
    if (!policy.supports_auto_square_off() || session.holiday || !session.session_close) {
        return std::nullopt;
    }
    const auto& fields = policy.fields();
    if (fields.auto_square_off_time) {
        const date::time_zone& zone = require_zone(fields.auto_square_off_timezone);
        const core::LocalTime local =
            core::LocalTime{session.trading_date.time_since_epoch()} + *fields.auto_square_off_time;
        const core::UtcTime planned = instruments::local_instant(local, zone);
        return ZonedInstant{std::min(planned, session.session_close->instant), &zone};
    }
    const core::Microseconds offset = fields.auto_square_off_offset_before_close.value_or(core::Microseconds{0});
    return ZonedInstant{session.session_close->instant - offset, session.session_close->zone};
}

std::vector<LifecycleAction> AutoSquareOffScheduler::due_actions(const std::vector<PositionSnapshot>& positions,
                                                                 const LifecyclePolicyLookup& policy_for,
                                                                 const ExecutionSessionState& session,
                                                                 core::UtcTime now) const {
    std::vector<const PositionSnapshot*> ordered;
    ordered.reserve(positions.size());
    for (const auto& position : positions) {
        ordered.push_back(&position);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const PositionSnapshot* a, const PositionSnapshot* b) {
        return a->position_id() < b->position_id();
    });

    std::vector<LifecycleAction> actions;
    for (const PositionSnapshot* position : ordered) {
        const auto due = deadline(policy_for(*position), session);
        if (!due || now < due->instant || !position->is_live()) {
            continue;
        }
        std::string action_id = fmt::format("position:{}:auto-square-off:{}", position->position_id(), due->iso_text());
        if (position->has_applied(action_id)) {
            continue;
        }
        LifecycleAction action;
        action.action_id = std::move(action_id);
        action.position_id = position->position_id();
        action.reason = CloseReason::AUTO_SQUARE_OFF;
        action.due_at = *due;
        action.quantity = position->remaining_quantity();
        action.priority = static_cast<int>(LifecycleEventPriority::AUTO_SQUARE_OFF);
        actions.push_back(std::move(action));
    }
    return actions;
}

}  // namespace tav::trading
