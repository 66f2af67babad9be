// core/Sha256.cpp
#include "core/Sha256.hpp"

namespace tav::core {

Sha256::Sha256() noexcept {
    crypto_hash_sha256_init(&state_);
}

void Sha256::update(const void* data, std::size_t size) noexcept {
    crypto_hash_sha256_update(&state_, static_cast<const unsigned char*>(data), size);
}

std::array<std::uint8_t, 32> Sha256::finish() noexcept {
    std::array<std::uint8_t, 32> digest{};
    crypto_hash_sha256_final(&state_, digest.data());
    return digest;
}

std::string Sha256::finish_hex() {
    static constexpr char HEX[] = "0123456789abcdef";
    const auto digest = finish();
    std::string out;
    out.reserve(64);
    for (const auto byte : digest) {
        out.push_back(HEX[byte >> 4]);
        out.push_back(HEX[byte & 0x0F]);
    }
    return out;
}

std::string sha256_hex(std::string_view text) {
    Sha256 hash;
    hash.update(text);
    return hash.finish_hex();
}

}  // namespace tav::core
