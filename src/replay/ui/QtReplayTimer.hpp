// replay/ui/QtReplayTimer.hpp
//
// The playback coordinator's timer on the Qt event loop: one precise
// single-shot QTimer. The coordinator's own firing already turns unit
// failures into a stopped playback; this boundary only makes sure nothing
// escapes into the event loop, where an exception is undefined behaviour.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

#include "replay/ReplayTimer.hpp"

namespace tav::replay {

class QtReplayTimer final : public QObject, public ReplayTimer {
    Q_OBJECT
public:
    explicit QtReplayTimer(QObject* parent = nullptr);

    void set_timeout_handler(std::function<void()> handler) override { handler_ = std::move(handler); }
    void start(int interval_ms) override { timer_.start(interval_ms); }
    void stop() override { timer_.stop(); }
    [[nodiscard]] bool is_active() const override { return timer_.isActive(); }

private:
    void fire() noexcept;

    QTimer timer_;
    std::function<void()> handler_;
};

}  // namespace tav::replay
