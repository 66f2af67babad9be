// ui/performance/KeyedCallCoalescer.cpp
#include "ui/performance/KeyedCallCoalescer.hpp"

#include <algorithm>

#include "core/Errors.hpp"

namespace tav::ui {

KeyedCallCoalescer::KeyedCallCoalescer(CoalescingTimer& timer, int delay_ms)
    : timer_(timer), delay_ms_(std::max(0, delay_ms)) {
    timer_.set_timeout_handler([this] { flush(); });
}

KeyedCallCoalescer::~KeyedCallCoalescer() {
    timer_.stop();
    timer_.set_timeout_handler({});
}

void KeyedCallCoalescer::request(const std::string& key, std::function<void()> callback) {
    if (!callback) {
        throw core::TypeError("coalesced UI callback must be callable");
    }
    const auto found = std::find_if(pending_.begin(), pending_.end(), [&](const auto& entry) { return entry.first == key; });
    if (found != pending_.end()) {
        found->second = std::move(callback);  // the latest callback, the first place
    } else {
        pending_.emplace_back(key, std::move(callback));
    }
    timer_.start(delay_ms_);
}

void KeyedCallCoalescer::cancel(const std::string& key) {
    std::erase_if(pending_, [&](const auto& entry) { return entry.first == key; });
    if (pending_.empty()) {
        timer_.stop();
    }
}

void KeyedCallCoalescer::cancel_all() {
    pending_.clear();
    timer_.stop();
}

std::size_t KeyedCallCoalescer::flush() {
    auto callbacks = std::exchange(pending_, {});
    timer_.stop();
    for (auto& entry : callbacks) {
        entry.second();
    }
    return callbacks.size();
}

}  // namespace tav::ui
