// core/Sha1.cpp
#include "core/Sha1.hpp"

#include <algorithm>
#include <cstring>

namespace tav::core {

namespace {

constexpr std::uint32_t rotl(std::uint32_t value, int bits) noexcept {
    return (value << bits) | (value >> (32 - bits));
}

}  // namespace

void Sha1::compress(const std::uint8_t* block) noexcept {
    std::array<std::uint32_t, 80> w{};
    for (std::size_t i = 0; i < 16; ++i) {
        w[i] = (static_cast<std::uint32_t>(block[4 * i]) << 24) | (static_cast<std::uint32_t>(block[4 * i + 1]) << 16) |
               (static_cast<std::uint32_t>(block[4 * i + 2]) << 8) | static_cast<std::uint32_t>(block[4 * i + 3]);
    }
    for (std::size_t i = 16; i < 80; ++i) {
        w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    }
    std::uint32_t a = h_[0];
    std::uint32_t b = h_[1];
    std::uint32_t c = h_[2];
    std::uint32_t d = h_[3];
    std::uint32_t e = h_[4];
    for (std::size_t i = 0; i < 80; ++i) {
        std::uint32_t f = 0;
        std::uint32_t k = 0;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999U;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1U;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCU;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6U;
        }
        const std::uint32_t next = rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = next;
    }
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
}

void Sha1::update(const void* data, std::size_t size) noexcept {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    total_bytes_ += size;
    if (buffered_ > 0) {
        const std::size_t take = std::min(size, buffer_.size() - buffered_);
        std::memcpy(buffer_.data() + buffered_, bytes, take);
        buffered_ += take;
        bytes += take;
        size -= take;
        if (buffered_ < buffer_.size()) {
            return;
        }
        compress(buffer_.data());
        buffered_ = 0;
    }
    while (size >= buffer_.size()) {
        compress(bytes);
        bytes += buffer_.size();
        size -= buffer_.size();
    }
    if (size > 0) {
        std::memcpy(buffer_.data(), bytes, size);
        buffered_ = size;
    }
}

std::array<std::uint8_t, 20> Sha1::finish() noexcept {
    const std::uint64_t bits = total_bytes_ * 8;
    static constexpr std::uint8_t PAD[64] = {0x80};
    const std::size_t pad = buffered_ < 56 ? 56 - buffered_ : 120 - buffered_;
    update(PAD, pad);
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i) {
        length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    }
    update(length, sizeof length);
    std::array<std::uint8_t, 20> digest{};
    for (std::size_t i = 0; i < 5; ++i) {
        digest[4 * i] = static_cast<std::uint8_t>(h_[i] >> 24);
        digest[4 * i + 1] = static_cast<std::uint8_t>(h_[i] >> 16);
        digest[4 * i + 2] = static_cast<std::uint8_t>(h_[i] >> 8);
        digest[4 * i + 3] = static_cast<std::uint8_t>(h_[i]);
    }
    return digest;
}

std::array<char, 40> Sha1::finish_hex_digits() noexcept {
    static constexpr char HEX[] = "0123456789abcdef";
    const auto digest = finish();
    std::array<char, 40> out{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        out[2 * i] = HEX[digest[i] >> 4];
        out[2 * i + 1] = HEX[digest[i] & 0x0F];
    }
    return out;
}

std::string Sha1::finish_hex() {
    const auto digits = finish_hex_digits();
    return std::string(digits.data(), digits.size());
}

std::string sha1_hex(std::string_view text) {
    Sha1 hash;
    hash.update(text);
    return hash.finish_hex();
}

}  // namespace tav::core
