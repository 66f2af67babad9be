// core/TextHash.hpp
//
// A quick hash of a short text (keys of JSON objects and records), for the
// open-addressing tables of readers that look up many keys: eight bytes at a
// time, a few multiplications per key, where std::hash goes through a
// general-purpose routine. Its values may differ between builds and are
// never stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tav::core {

[[nodiscard]] inline std::size_t short_text_hash(std::string_view text) noexcept {
    constexpr std::uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ULL;
    std::uint64_t hash = static_cast<std::uint64_t>(text.size()) * MULTIPLIER;
    const char* data = text.data();
    std::size_t left = text.size();
    while (left >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, data, 8);
        hash = (hash ^ word) * MULTIPLIER;
        hash ^= hash >> 29;
        data += 8;
        left -= 8;
    }
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, data, left);
        hash = (hash ^ word) * MULTIPLIER;
        hash ^= hash >> 29;
    }
    return static_cast<std::size_t>(hash ^ (hash >> 32));
}

}  // namespace tav::core
