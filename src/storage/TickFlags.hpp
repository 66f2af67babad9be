// storage/TickFlags.hpp
//
// The record flags a tick can carry, as a bit set whose bit values are those
// of the OVTTICK record flags. Only the OVTTICK store sets any; ticks from the
// other stores have none.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tav::storage {

class TickFlags {
public:
    static constexpr std::uint8_t VOLUME_UNAVAILABLE = 1;
    static constexpr std::uint8_t SYNTHETIC_TICK = 2;
    static constexpr std::uint8_t CORRECTED_TICK = 4;
    static constexpr std::uint8_t SOURCE_ANOMALY = 8;
    static constexpr std::uint8_t KNOWN_BITS = 15;

    //! Each flag's bit value and name, in bit order.
    struct Name {
        std::uint8_t bit;
        std::string_view name;
    };
    static constexpr std::array<Name, 4> NAMES{{{VOLUME_UNAVAILABLE, "volume_unavailable"},
                                                {SYNTHETIC_TICK, "synthetic_tick"},
                                                {CORRECTED_TICK, "corrected_tick"},
                                                {SOURCE_ANOMALY, "source_anomaly"}}};

    constexpr TickFlags() noexcept = default;

    //! The flags of a bit value; ValueError "Unknown tick flags set: {bits}"
    //! for a bit outside the four known ones.
    [[nodiscard]] static TickFlags from_bits(std::uint32_t bits);

    [[nodiscard]] constexpr std::uint8_t bits() const noexcept { return bits_; }
    [[nodiscard]] constexpr bool empty() const noexcept { return bits_ == 0; }
    [[nodiscard]] constexpr bool has(std::uint8_t flag) const noexcept { return (bits_ & flag) == flag && flag != 0; }
    //! The names of the flags that are set, in bit order.
    [[nodiscard]] std::vector<std::string_view> names() const;

    friend constexpr TickFlags operator|(TickFlags a, TickFlags b) noexcept { return TickFlags(a.bits_ | b.bits_); }
    friend constexpr bool operator==(TickFlags, TickFlags) noexcept = default;

private:
    constexpr explicit TickFlags(unsigned bits) noexcept : bits_(static_cast<std::uint8_t>(bits)) {}

    std::uint8_t bits_ = 0;
};

}  // namespace tav::storage
