// core/SharedSnapshot.hpp
//
// An immutable value that one thread replaces while others read it: readers
// take a shared pointer to the current value and keep it as long as they need
// it, a writer publishes a whole new value. Guarded by a mutex held only for
// the pointer copy; the replaced value is released outside the lock.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace tav::core {

template <class T>
class SharedSnapshot {
public:
    SharedSnapshot() = default;
    explicit SharedSnapshot(std::shared_ptr<T> value) : value_(std::move(value)) {}
    SharedSnapshot(const SharedSnapshot&) = delete;
    SharedSnapshot& operator=(const SharedSnapshot&) = delete;

    [[nodiscard]] std::shared_ptr<T> load() const {
        const std::lock_guard lock(mutex_);
        return value_;
    }

    void store(std::shared_ptr<T> value) {
        {
            const std::lock_guard lock(mutex_);
            value_.swap(value);
        }
        // `value` now holds the replaced one and is released here, unlocked.
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<T> value_;
};

}  // namespace tav::core
