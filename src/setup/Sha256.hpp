// setup/Sha256.hpp
//
// SHA-256 (FIPS 180-4), incremental, for the dataset fingerprint. Fixed
// state, no heap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tav::setup {

class Sha256 {
public:
    Sha256() noexcept;

    void update(const void* data, std::size_t size) noexcept;
    void update(std::string_view text) noexcept { update(text.data(), text.size()); }
    //! The digest; the object must not be updated afterwards.
    [[nodiscard]] std::array<std::uint8_t, 32> finish() noexcept;
    //! The digest as 64 lower-case hexadecimal digits.
    [[nodiscard]] std::string finish_hex();

private:
    void compress(const std::uint8_t* block) noexcept;

    std::array<std::uint32_t, 8> state_{};
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t total_bytes_ = 0;
};

}  // namespace tav::setup
