// core/SharedValue.hpp
//
// An immutable value held by reference, one pointer wide: its block holds
// the count of its holders beside the value. For values that are replaced
// whole and never changed, held by records kept by the hundred thousand: a
// std::shared_ptr costs two pointers in every record (the value's and its
// control block's), this one pointer.
//
// Reads as the std::shared_ptr<const T> it stands in for (explicit bool,
// `*`, `->`, `get()`, `reset()`); a new value is made with `make`. Copies
// share the block; the last holder dropped deletes it. Counted with
// atomics: a value may be copied and dropped on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace tav::core {

template <class T>
class SharedValue {
public:
    SharedValue() noexcept = default;

    //! A value of its own made from `args`. Throws what T's constructor and
    //! the allocation throw.
    template <class... Args>
    [[nodiscard]] static SharedValue make(Args&&... args) {
        SharedValue made;
        made.block_ = new Block(std::forward<Args>(args)...);
        return made;
    }

    SharedValue(const SharedValue& other) noexcept : block_(other.block_) { retain(); }
    SharedValue(SharedValue&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    SharedValue& operator=(const SharedValue& other) noexcept {
        SharedValue copy(other);
        swap(copy);
        return *this;
    }
    SharedValue& operator=(SharedValue&& other) noexcept {
        SharedValue taken(std::move(other));
        swap(taken);
        return *this;
    }
    ~SharedValue() { release(); }

    void swap(SharedValue& other) noexcept { std::swap(block_, other.block_); }
    void reset() noexcept { SharedValue().swap(*this); }

    explicit operator bool() const noexcept { return block_ != nullptr; }
    //! The value, or null when none is held.
    [[nodiscard]] const T* get() const noexcept { return block_ != nullptr ? &block_->value : nullptr; }
    [[nodiscard]] const T& operator*() const noexcept { return block_->value; }
    [[nodiscard]] const T* operator->() const noexcept { return &block_->value; }

private:
    struct Block {
        template <class... Args>
        explicit Block(Args&&... args) : value(std::forward<Args>(args)...) {}
        std::atomic<std::uint32_t> references{1};
        const T value;
    };

    void retain() const noexcept {
        if (block_ != nullptr) block_->references.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept {
        if (block_ != nullptr && block_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
        block_ = nullptr;
    }

    Block* block_ = nullptr;
};

}  // namespace tav::core
