// ui/performance/KeyedCallCoalescer.hpp
//
// The decision core of UI update coalescing, free of Qt: pending callbacks by
// key in first-request order, and a restartable single-shot timer behind a
// port, so the policy runs under a fake clock in tests and on a QTimer in the
// application.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tav::ui {

//! A restartable single-shot timer.
class CoalescingTimer {
public:
    virtual ~CoalescingTimer() = default;
    virtual void set_timeout_handler(std::function<void()> handler) = 0;
    //! Starts again from zero when already running.
    virtual void start(int interval_ms) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool is_active() const = 0;
};

class KeyedCallCoalescer {
public:
    //! `timer` must outlive the coalescer; its timeout flushes.
    KeyedCallCoalescer(CoalescingTimer& timer, int delay_ms);
    ~KeyedCallCoalescer();
    KeyedCallCoalescer(const KeyedCallCoalescer&) = delete;
    KeyedCallCoalescer& operator=(const KeyedCallCoalescer&) = delete;

    //! Throws TypeError "coalesced UI callback must be callable" for an empty callback.
    void request(const std::string& key, std::function<void()> callback);
    void cancel(const std::string& key);
    void cancel_all();
    //! Runs the pending callbacks in order; an exception stops the flush and
    //! leaves it (the callbacks after it are dropped, not run).
    std::size_t flush();

    [[nodiscard]] std::size_t pending_count() const noexcept { return pending_.size(); }
    [[nodiscard]] bool is_active() const { return timer_.is_active(); }
    [[nodiscard]] int delay_ms() const noexcept { return delay_ms_; }

private:
    CoalescingTimer& timer_;
    int delay_ms_;
    std::vector<std::pair<std::string, std::function<void()>>> pending_;
};

}  // namespace tav::ui
