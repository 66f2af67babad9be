// replay/ReplayTimer.hpp
//
// The single-shot timer the playback coordinator paces itself with. A Qt
// timer implements it in the application; tests fire a fake one by hand, which
// makes every pacing rule deterministic.
#pragma once

#include <functional>

namespace tav::replay {

class ReplayTimer {
public:
    virtual ~ReplayTimer() = default;

    //! The one callback run when the timer fires; an empty function detaches it.
    virtual void set_timeout_handler(std::function<void()> handler) = 0;
    //! Arms one firing `interval_ms` from now, replacing any armed one.
    virtual void start(int interval_ms) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool is_active() const = 0;
};

}  // namespace tav::replay
