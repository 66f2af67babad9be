// storage/RecordTimestamp.hpp
//
// The date-time of a universal record or dataset: microsecond resolution and
// either zone-aware or naive, kept as the builder gave it. An aware value is a
// UTC instant (its original offset is not kept; instants compare alike); a
// naive value is wall-clock digits without a zone, stored on the same epoch
// scale so that, where the system needs an instant, it counts as UTC.
//
// The two kinds cannot be ordered against each other, so this type offers no
// ordering of its own: whoever orders (the dataset's start/end) must check the
// kinds first. Equality is by kind and value, so a naive value never equals an
// aware one. Trivially copyable, 16 bytes, no heap.
#pragma once

#include <cstdint>

#include "core/UtcTime.hpp"

namespace tav::storage {

class RecordTimestamp {
public:
    //! A zone-aware date-time at the given instant.
    [[nodiscard]] static constexpr RecordTimestamp aware(core::UtcTime instant) noexcept {
        return RecordTimestamp(instant.time_since_epoch().count(), true);
    }
    //! A naive date-time with the given wall-clock digits.
    [[nodiscard]] static constexpr RecordTimestamp naive(core::LocalTime wall_clock) noexcept {
        return RecordTimestamp(wall_clock.time_since_epoch().count(), false);
    }

    [[nodiscard]] constexpr bool is_aware() const noexcept { return aware_; }
    [[nodiscard]] constexpr bool is_naive() const noexcept { return !aware_; }

    //! The instant; a naive value counts as UTC.
    [[nodiscard]] constexpr core::UtcTime utc() const noexcept { return core::from_epoch_us(us_); }
    //! The wall-clock digits (in UTC for an aware value).
    [[nodiscard]] constexpr core::LocalTime wall_clock() const noexcept {
        return core::LocalTime{core::Microseconds{us_}};
    }
    //! Microseconds on the epoch scale, whichever kind.
    [[nodiscard]] constexpr std::int64_t epoch_us() const noexcept { return us_; }

    constexpr bool operator==(const RecordTimestamp&) const noexcept = default;

private:
    constexpr RecordTimestamp(std::int64_t us, bool aware) noexcept : us_(us), aware_(aware) {}

    std::int64_t us_;
    bool aware_;
};

}  // namespace tav::storage
