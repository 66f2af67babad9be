// replay/ui/QtReplayNavigationScheduler.cpp
#include "replay/ui/QtReplayNavigationScheduler.hpp"

#include "replay/ui/QtReplayTimer.hpp"

namespace tav::replay {

std::unique_ptr<ReplayNavigationScheduler> make_qt_replay_navigation_scheduler(
    ReplayNavigationOperations operations, ReplayNavigationSchedulerOptions options) {
    return std::make_unique<ReplayNavigationScheduler>(std::move(operations), std::make_unique<QtReplayTimer>(),
                                                       options);
}

}  // namespace tav::replay
