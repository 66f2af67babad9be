// core/Sha1.hpp
//
// Incremental SHA-1, for digests that other tools must reproduce (the row-time
// digest of a candle projection), never for security. Fixed state, no heap,
// trivially copyable: a running digest can be read by finishing a copy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tav::core {

class Sha1 {
public:
    void update(const void* data, std::size_t size) noexcept;
    void update(std::string_view text) noexcept { update(text.data(), text.size()); }
    //! The digest; the object must not be updated afterwards (finish a copy to keep going).
    [[nodiscard]] std::array<std::uint8_t, 20> finish() noexcept;
    //! The digest as 40 lower-case hexadecimal digits.
    [[nodiscard]] std::array<char, 40> finish_hex_digits() noexcept;
    [[nodiscard]] std::string finish_hex();

private:
    void compress(const std::uint8_t* block) noexcept;

    std::array<std::uint32_t, 5> h_{0x67452301U, 0xEFCDAB89U, 0x98BADCFEU, 0x10325476U, 0xC3D2E1F0U};
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t total_bytes_ = 0;
};

//! SHA-1 of `text` as 40 lower-case hexadecimal digits.
[[nodiscard]] std::string sha1_hex(std::string_view text);

}  // namespace tav::core
