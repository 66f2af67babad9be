// replay/ui/TickPreparationPollTimer.hpp
//
// Polls the background tick preparation from the Qt event loop every 25 ms
// while work is outstanding, and stops itself once nothing is left, so an
// idle replay pays no timer. Publication happens in the handler, on the GUI
// thread; nothing escapes into the event loop.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

#include "replay/PreparationCompletion.hpp"

namespace tav::replay {

class BoundedTickHistoricalContextProvider;
class TickTimeframePreparationCoordinator;

class TickPreparationPollTimer final : public QObject {
    Q_OBJECT
public:
    using ProviderAccess = std::function<BoundedTickHistoricalContextProvider*()>;
    using Publisher = std::function<void(const PreparationCompletion&)>;

    //! `coordinator` must outlive the timer; `provider` is asked at every poll
    //! (the replay may have replaced or dropped its provider meanwhile).
    TickPreparationPollTimer(TickTimeframePreparationCoordinator& coordinator, ProviderAccess provider,
                             Publisher publish, QObject* parent = nullptr);

    //! Call after every request; a running timer keeps its phase.
    void ensure_polling();
    void stop() { timer_.stop(); }
    [[nodiscard]] bool is_polling() const { return timer_.isActive(); }
    //! One poll now; what a timer firing does.
    void poll() noexcept;

private:
    TickTimeframePreparationCoordinator& coordinator_;
    ProviderAccess provider_;
    Publisher publish_;
    QTimer timer_;
};

}  // namespace tav::replay
