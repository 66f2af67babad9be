// replay/tick_preparation_polling.cpp
#include "replay/tick_preparation_polling.hpp"

#include "replay/BoundedTickHistoricalContextProvider.hpp"
#include "replay/TickTimeframePreparationCoordinator.hpp"

namespace tav::replay {

TickPreparationPollResult poll_tick_preparations(TickTimeframePreparationCoordinator& coordinator,
                                                 BoundedTickHistoricalContextProvider* provider,
                                                 const std::function<void(const PreparationCompletion&)>& publish) {
    TickPreparationPollResult result;
    const std::vector<PreparationCompletion> completions = coordinator.drain_completed();
    result.drained = completions.size();
    for (const PreparationCompletion& completion : completions) {
        if (completion.state != PreparationState::READY || provider == nullptr ||
            !coordinator.is_current(completion) || !provider->accepts_prepared(completion.prepared)) {
            continue;
        }
        ++result.published;
        if (publish) {
            publish(completion);
        }
    }
    result.outstanding = coordinator.has_outstanding_work();
    return result;
}

}  // namespace tav::replay
