// storage/Tick.hpp
//
// One immutable tick as every tick store hands it out.
//
// Equality covers the six stored fields and leaves out `timestamp_ms`, which
// is derived from `timestamp`. Prices and volume compare as "both NaN or
// equal": a source without volume gives NaN, and two reads of the same tick
// must still be equal (and hash alike). +0.0 and -0.0 are equal and hash
// alike too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <limits>

#include "core/UtcTime.hpp"
#include "storage/TickFlags.hpp"

namespace tav::storage {

class Tick {
public:
    static constexpr double NO_VOLUME = std::numeric_limits<double>::quiet_NaN();

    Tick(core::UtcTimeNs timestamp, double bid, double ask, double mid, double volume = NO_VOLUME,
         TickFlags flags = {}) noexcept
        : timestamp_(timestamp),
          bid_(bid),
          ask_(ask),
          mid_(mid),
          volume_(volume),
          flags_(flags),
          timestamp_ms_(std::chrono::floor<std::chrono::milliseconds>(timestamp).time_since_epoch().count()) {}

    //! A tick whose mid is (bid + ask) / 2, as the stores build it when the
    //! source has no mid of its own.
    [[nodiscard]] static Tick from_bid_ask(core::UtcTimeNs timestamp, double bid, double ask,
                                           double volume = NO_VOLUME, TickFlags flags = {}) noexcept {
        return Tick(timestamp, bid, ask, (bid + ask) / 2.0, volume, flags);
    }

    [[nodiscard]] core::UtcTimeNs timestamp() const noexcept { return timestamp_; }
    [[nodiscard]] double bid() const noexcept { return bid_; }
    [[nodiscard]] double ask() const noexcept { return ask_; }
    [[nodiscard]] double mid() const noexcept { return mid_; }
    //! NaN when the source has no volume.
    [[nodiscard]] double volume() const noexcept { return volume_; }
    [[nodiscard]] TickFlags flags() const noexcept { return flags_; }
    //! Epoch milliseconds, rounded toward negative infinity (so an instant
    //! 0.5 ms before 1970 gives -1, not 0). Time buckets work on this alone.
    [[nodiscard]] std::int64_t timestamp_ms() const noexcept { return timestamp_ms_; }

    friend bool operator==(const Tick& a, const Tick& b) noexcept;

private:
    core::UtcTimeNs timestamp_;
    double bid_;
    double ask_;
    double mid_;
    double volume_;
    TickFlags flags_;
    std::int64_t timestamp_ms_;
};

//! "Tick(timestamp=2024-01-02 03:04:05.000000006, bid=1.1, ask=1.2, mid=1.15, volume=nan, flags=[])";
//! `timestamp_ms` is left out, as from equality.
std::ostream& operator<<(std::ostream& out, const Tick& tick);

}  // namespace tav::storage

template <>
struct std::hash<tav::storage::Tick> {
    std::size_t operator()(const tav::storage::Tick& tick) const noexcept;
};
