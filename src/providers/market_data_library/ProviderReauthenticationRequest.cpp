// providers/market_data_library/ProviderReauthenticationRequest.cpp
#include "providers/market_data_library/ProviderReauthenticationRequest.hpp"

namespace tav::providers {

void ProviderReauthenticationRequest::complete(bool accepted) {
    {
        std::lock_guard lock(mutex_);
        if (answered_) {
            return;
        }
        accepted_ = accepted;
        answered_ = true;
    }
    answered_changed_.notify_all();
}

bool ProviderReauthenticationRequest::wait_for(std::chrono::milliseconds slice) const {
    std::unique_lock lock(mutex_);
    return answered_changed_.wait_for(lock, slice, [this] { return answered_; });
}

bool ProviderReauthenticationRequest::answered() const {
    std::lock_guard lock(mutex_);
    return answered_;
}

bool ProviderReauthenticationRequest::accepted() const {
    std::lock_guard lock(mutex_);
    return accepted_;
}

}  // namespace tav::providers
