// challenge/SubscriberList.hpp
//
// A plain ordered list of callbacks, called synchronously. Subscribing gives
// back the function that undoes it (true the first time, false after).
// Delivery walks a copy of the list taken before the first call, so a
// callback may unsubscribe itself or others; changes count from the next delivery.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tav::challenge {

template <typename Event>
class SubscriberList {
public:
    using Callback = std::function<void(const Event&)>;

    std::function<bool()> subscribe(Callback callback) {
        const std::uint64_t id = next_id_++;
        entries_->push_back({id, std::make_shared<Callback>(std::move(callback))});
        return [entries = std::weak_ptr<std::vector<Entry>>(entries_), id]() {
            const auto list = entries.lock();
            if (!list) {
                return false;
            }
            return std::erase_if(*list, [id](const Entry& e) { return e.id == id; }) > 0;
        };
    }

    void deliver(const Event& event) const {
        const std::vector<Entry> snapshot = *entries_;
        for (const Entry& entry : snapshot) {
            (*entry.callback)(event);
        }
    }

    [[nodiscard]] bool empty() const noexcept { return entries_->empty(); }

private:
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<Callback> callback;
    };
    std::shared_ptr<std::vector<Entry>> entries_ = std::make_shared<std::vector<Entry>>();
    std::uint64_t next_id_ = 1;
};

}  // namespace tav::challenge
