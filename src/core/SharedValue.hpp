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
// atomics: a value may be copied and dropped on any thread. As with the
// shared pointer, a holder may be copied and dropped where T is only
// declared (the block carries its own deleter): records name their
// ledgers without including them.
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
    [[nodiscard]] const T* get() const noexcept { return block_ != nullptr ? &value_block()->value : nullptr; }
    [[nodiscard]] const T& operator*() const noexcept { return value_block()->value; }
    [[nodiscard]] const T* operator->() const noexcept { return &value_block()->value; }

private:
    struct Counted {
        std::atomic<std::uint32_t> references{1};
        void (*drop)(Counted*) noexcept;
    };
    struct Block : Counted {
        template <class... Args>
        explicit Block(Args&&... args) : Counted{{1}, &delete_block}, value(std::forward<Args>(args)...) {}
        const T value;
    };
    static void delete_block(Counted* block) noexcept { delete static_cast<Block*>(block); }

    [[nodiscard]] const Block* value_block() const noexcept { return static_cast<const Block*>(block_); }
    void retain() const noexcept {
        if (block_ != nullptr) block_->references.fetch_add(1, std::memory_order_relaxed);
    }
    void release() noexcept {
        if (block_ != nullptr && block_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) block_->drop(block_);
        block_ = nullptr;
    }

    Counted* block_ = nullptr;
};

}  // namespace tav::core
