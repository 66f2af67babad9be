// providers/market_data_library/ProviderReauthenticationRequest.hpp
//
// The hand-off with which a running download asks the GUI thread to log a
// provider in again: the worker waits on it in short slices, the GUI answers
// it once. The answer is written before the event is set.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tav::providers {

class ProviderReauthenticationRequest {
public:
    //! Stores the answer, then wakes the waiting worker. Later answers are ignored.
    void complete(bool accepted);
    //! True once answered; waits at most `slice` for the answer.
    [[nodiscard]] bool wait_for(std::chrono::milliseconds slice) const;
    [[nodiscard]] bool answered() const;
    //! The answer; false before one.
    [[nodiscard]] bool accepted() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable answered_changed_;
    bool answered_ = false;
    bool accepted_ = false;
};

}  // namespace tav::providers
