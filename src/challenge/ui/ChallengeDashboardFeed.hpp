// challenge/ui/ChallengeDashboardFeed.hpp
//
// The process's challenge dashboard feed on the Qt event loop: the feed core
// driven by one single-shot QTimer whose timeout flushes the pending update.
// Subscribers are the core's `updated` list, called synchronously in
// subscription order. GUI thread only.
#pragma once

#include <QObject>
#include <QTimer>

#include "challenge/ChallengeDashboardFeedCore.hpp"

namespace tav::challenge::ui {

class ChallengeDashboardFeed final : public QObject, private FrameScheduler {
public:
    explicit ChallengeDashboardFeed(QObject* parent = nullptr,
                                    int frame_interval_ms = ChallengeDashboardFeedCore::DEFAULT_FRAME_INTERVAL_MS);

    [[nodiscard]] ChallengeDashboardFeedCore& core() noexcept { return core_; }
    //! Subscribes to `updated`; see ChallengeDashboardFeedCore::subscribe.
    std::function<bool()> subscribe(ChallengeDashboardFeedCore::Subscriber subscriber,
                                    bool replay_latest = true) {
        return core_.subscribe(std::move(subscriber), replay_latest);
    }
    [[nodiscard]] bool frame_pending() const { return timer_.isActive(); }

private:
    void start(int interval_ms) override;
    void stop() override { timer_.stop(); }
    [[nodiscard]] bool is_active() const override { return timer_.isActive(); }

    QTimer timer_;
    ChallengeDashboardFeedCore core_;
};

}  // namespace tav::challenge::ui
