// replay/TickTimeframePreparationGeneration.hpp
//
// The invalidation counter of a bounded history provider: a prepared context
// is current only while the counter still holds the value its request carries.
#pragma once

#include <cstdint>

namespace tav::replay {

class TickTimeframePreparationGeneration {
public:
    explicit TickTimeframePreparationGeneration(std::int64_t initial = 0) noexcept : value_(initial) {}

    [[nodiscard]] std::int64_t current() const noexcept { return value_; }
    //! Each adds one and returns the new value; the three names tell the callers' reasons apart.
    std::int64_t invalidate_all() noexcept { return ++value_; }
    std::int64_t invalidate_dataset() noexcept { return ++value_; }
    std::int64_t invalidate_session() noexcept { return ++value_; }
    [[nodiscard]] bool is_current(std::int64_t value) const noexcept { return value == value_; }

private:
    std::int64_t value_;
};

}  // namespace tav::replay
