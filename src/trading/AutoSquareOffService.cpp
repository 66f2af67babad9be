// trading/AutoSquareOffService.cpp
#include "trading/AutoSquareOffService.hpp"

#include <algorithm>
#include <exception>

namespace tav::trading {

LifecycleExecutionBatch AutoSquareOffService::execute(const std::vector<LifecycleAction>& actions,
                                                      const std::map<std::string, PositionSnapshot>& positions,
                                                      const SquareOffCloseOperation& close) const {
    LifecycleExecutionBatch batch;
    batch.positions = positions;
    std::vector<const LifecycleAction*> ordered;
    ordered.reserve(actions.size());
    for (const auto& action : actions) {
        ordered.push_back(&action);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const LifecycleAction* a, const LifecycleAction* b) {
        return a->priority != b->priority ? a->priority < b->priority : a->action_id < b->action_id;
    });

    for (const LifecycleAction* action : ordered) {
        LifecycleActionResult result;
        result.action_id = action->action_id;
        result.position_id = action->position_id;
        const auto it = batch.positions.find(action->position_id);
        if (it == batch.positions.end()) {
            result.status = LifecycleActionStatus::TERMINAL_FAILURE;
            result.message = "Position was not found.";
        } else if (it->second.has_applied(action->action_id) || it->second.state() == PositionState::CLOSED) {
            result.status = LifecycleActionStatus::ALREADY_COMPLETED;
        } else {
            SquareOffCloseOutcome outcome;
            bool raised = false;
            try {
                outcome = close(*action);
            } catch (const std::exception& error) {
                raised = true;
                result.status = LifecycleActionStatus::RETRYABLE_FAILURE;
                result.message = error.what();
            }
            if (!raised) {
                if (!outcome.completed()) {
                    result.status = LifecycleActionStatus::RETRYABLE_FAILURE;
                    result.message = "Close execution did not complete.";
                } else {
                    it->second = it->second.close_quantity(action->quantity, action->action_id,
                                                           core::enum_text(action->reason));
                    result.status = LifecycleActionStatus::COMPLETED;
                }
            }
        }
        batch.results.push_back(std::move(result));
    }
    return batch;
}

}  // namespace tav::trading
