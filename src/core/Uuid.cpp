// core/Uuid.cpp
#include "core/Uuid.hpp"

#include <pthread.h>
#include <sodium.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace tav::core {

namespace {

// Bumped in a forked child, so that it never hands out the identifiers its
// parent's pool still holds.
std::atomic<unsigned> fork_generation{0};

void after_fork_in_child() noexcept { fork_generation.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

std::string random_uuid4() {
    // The system's random bytes are drawn a pool at a time (one system call
    // for 256 identifiers), so identifiers can be made for the events of
    // every replay unit. A forked child starts a pool of its own.
    static const bool ready = [] {
        ::pthread_atfork(nullptr, nullptr, after_fork_in_child);
        return sodium_init() >= 0;
    }();
    (void)ready;
    thread_local std::array<std::uint8_t, 4096> pool{};
    thread_local std::size_t used = pool.size();
    thread_local unsigned generation = 0;
    const unsigned current = fork_generation.load(std::memory_order_relaxed);
    if (used == pool.size() || generation != current) {
        randombytes_buf(pool.data(), pool.size());
        used = 0;
        generation = current;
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
