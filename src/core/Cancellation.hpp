// core/Cancellation.hpp
//
// Cooperative cancellation: long jobs take a token and ask it between steps.
#pragma once

#include <atomic>

namespace tav::core {

//! What a job asks between its steps. Never throws.
class CancellationToken {
public:
    virtual ~CancellationToken() = default;
    //! True once cancellation was requested, false before.
    [[nodiscard]] virtual bool is_cancelled() const noexcept = 0;
};

//! A token that the owner of a job flips from any thread.
class CancellationFlag final : public CancellationToken {
public:
    void cancel() noexcept { cancelled_.store(true, std::memory_order_release); }
    //! The same as cancel(): the flag is set once and never cleared.
    void set() noexcept { cancel(); }
    [[nodiscard]] bool is_cancelled() const noexcept override {
        return cancelled_.load(std::memory_order_acquire);
    }

private:
    std::atomic<bool> cancelled_{false};
};

//! A token that is never cancelled, for callers with nothing to cancel.
class NeverCancelled final : public CancellationToken {
public:
    [[nodiscard]] bool is_cancelled() const noexcept override { return false; }
};

}  // namespace tav::core
