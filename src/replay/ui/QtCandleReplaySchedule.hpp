// replay/ui/QtCandleReplaySchedule.hpp
//
// The Next Candle continuation on the Qt event loop: a single-shot timer of
// CANDLE_REPLAY_CONTINUATION_DELAY_MS, so input and painting run between
// chunks. Nothing escapes into the event loop: a failing callback is logged.
#pragma once

#include <QObject>

#include "replay/CandleReplayNavigation.hpp"

namespace tav::replay {

//! Schedules on `context`'s thread; a callback still pending when `context` is destroyed is dropped.
[[nodiscard]] CandleReplaySchedule qt_candle_replay_schedule(QObject* context,
                                                             int delay_ms = CANDLE_REPLAY_CONTINUATION_DELAY_MS);

}  // namespace tav::replay
