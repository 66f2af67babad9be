// replay/ui/TickPreparationPollTimer.cpp
#include "replay/ui/TickPreparationPollTimer.hpp"

#include <exception>

#include "core/Log.hpp"
#include "replay/tick_preparation_polling.hpp"

namespace tav::replay {

TickPreparationPollTimer::TickPreparationPollTimer(TickTimeframePreparationCoordinator& coordinator,
                                                   ProviderAccess provider, Publisher publish, QObject* parent)
    : QObject(parent), coordinator_(coordinator), provider_(std::move(provider)), publish_(std::move(publish)) {
    timer_.setInterval(TICK_PREPARATION_POLL_INTERVAL_MS);
    connect(&timer_, &QTimer::timeout, this, &TickPreparationPollTimer::poll);
}

void TickPreparationPollTimer::ensure_polling() {
    if (!timer_.isActive()) {
        timer_.start();
    }
}

void TickPreparationPollTimer::poll() noexcept {
    try {
        const TickPreparationPollResult result =
            poll_tick_preparations(coordinator_, provider_ ? provider_() : nullptr, publish_);
        if (!result.outstanding) {
            timer_.stop();
        }
    } catch (const std::exception& error) {
        core::get_logger("replay.tick_preparation")->error("Tick preparation publication failed: {}", error.what());
    } catch (...) {
        core::get_logger("replay.tick_preparation")->error("Tick preparation publication failed");
    }
}

}  // namespace tav::replay
