// replay/ui/QtCandleReplaySchedule.cpp
#include "replay/ui/QtCandleReplaySchedule.hpp"

#include <QPointer>
#include <QTimer>
#include <exception>

#include "core/Log.hpp"

namespace tav::replay {

CandleReplaySchedule qt_candle_replay_schedule(QObject* context, int delay_ms) {
    QPointer<QObject> guard(context);
    return [guard, delay_ms](std::function<void()> callback) {
        if (guard.isNull()) {
            return;
        }
        QTimer::singleShot(delay_ms, Qt::PreciseTimer, guard.data(), [callback = std::move(callback)]() noexcept {
            try {
                callback();
            } catch (const std::exception& error) {
                core::get_logger("replay.candle_navigation")->error("Candle replay continuation failed: {}", error.what());
            } catch (...) {
                core::get_logger("replay.candle_navigation")->error("Candle replay continuation failed");
            }
        });
    };
}

}  // namespace tav::replay
