// bench/support/PolledReplayTimer.hpp
//
// A replay timer the benchmark loop polls instead of an event loop: it only
// remembers that it is armed and with which delay; fire() runs the handler.
#pragma once

#include <functional>
#include <utility>

#include "replay/ReplayTimer.hpp"

namespace tav::bench {

class PolledReplayTimer final : public replay::ReplayTimer {
public:
    void set_timeout_handler(std::function<void()> handler) override { handler_ = std::move(handler); }
    void start(int interval_ms) override {
        armed = true;
        interval = interval_ms;
    }
    void stop() override { armed = false; }
    [[nodiscard]] bool is_active() const override { return armed; }
    void fire() {
        armed = false;
        handler_();
    }
    bool armed = false;
    int interval = 0;

private:
    std::function<void()> handler_;
};

}  // namespace tav::bench
