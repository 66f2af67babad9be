// replay/ui/QtReplayNavigationScheduler.hpp
//
// The navigation scheduler on the Qt event loop: its drain runs from one
// precise single-shot QTimer of the drain interval, and nothing a step throws
// escapes into the event loop (it is logged).
#pragma once

#include <memory>

#include "replay/ReplayNavigationScheduler.hpp"

namespace tav::replay {

[[nodiscard]] std::unique_ptr<ReplayNavigationScheduler> make_qt_replay_navigation_scheduler(
    ReplayNavigationOperations operations, ReplayNavigationSchedulerOptions options = {});

}  // namespace tav::replay
