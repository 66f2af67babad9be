// replay/tick_preparation_polling.hpp
//
// The GUI thread's half of the background tick preparation: drain what the
// worker finished, keep only the current READY results the provider still
// admits, and hand those to the publisher. Driven every 25 ms by the Qt poll
// timer (replay/ui/TickPreparationPollTimer.hpp) while work is outstanding.
#pragma once

#include <cstddef>
#include <functional>

#include "replay/PreparationCompletion.hpp"

namespace tav::replay {

class BoundedTickHistoricalContextProvider;
class TickTimeframePreparationCoordinator;

inline constexpr int TICK_PREPARATION_POLL_INTERVAL_MS = 25;

struct TickPreparationPollResult {
    std::size_t drained = 0;
    //! READY, current and admitted by the provider, then handed to the publisher.
    std::size_t published = 0;
    //! Work still running, waiting or undrained after this poll.
    bool outstanding = false;
};

//! Without a provider nothing is admitted (a replay that is not a VAZA one).
//! The publisher's errors propagate, after the provider admitted the result.
TickPreparationPollResult poll_tick_preparations(TickTimeframePreparationCoordinator& coordinator,
                                                 BoundedTickHistoricalContextProvider* provider,
                                                 const std::function<void(const PreparationCompletion&)>& publish);

}  // namespace tav::replay
