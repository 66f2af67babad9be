// replay/ui/QtReplayTimer.cpp
#include "replay/ui/QtReplayTimer.hpp"

#include <exception>

#include "core/Log.hpp"

namespace tav::replay {

QtReplayTimer::QtReplayTimer(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    // Coarse timers may fire 5 % late, which the pacing would read as a stall.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &QtReplayTimer::fire);
}

void QtReplayTimer::fire() noexcept {
    if (!handler_) {
        return;
    }
    try {
        handler_();
    } catch (const std::exception& error) {
        core::get_logger("ovt.replay_playback")->error("Replay timer callback failed: {}", error.what());
    } catch (...) {
        core::get_logger("ovt.replay_playback")->error("Replay timer callback failed");
    }
}

}  // namespace tav::replay
