// core/Uuid.cpp
#include "core/Uuid.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace tav::core {

std::string random_uuid4() {
    // The system's random bytes are drawn a pool at a time (one system call
    // for 256 identifiers), so identifiers can be made for the events of
    // every replay unit.
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    thread_local std::array<std::uint8_t, 4096> pool{};
    thread_local std::size_t used = pool.size();
    if (used == pool.size()) {
        randombytes_buf(pool.data(), pool.size());
        used = 0;
    }
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), pool.data() + used, bytes.size());
    sodium_memzero(pool.data() + used, bytes.size());
    used += bytes.size();
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant

    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(HEX[bytes[i] >> 4]);
        text.push_back(HEX[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace tav::core
