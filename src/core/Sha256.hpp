// core/Sha256.hpp
//
// Incremental SHA-256 for fingerprints, pack integrity and artefact identities.
// Backed by libsodium; fixed state, no heap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <sodium/crypto_hash_sha256.h>

namespace tav::core {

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
    crypto_hash_sha256_state state_{};
};

//! SHA-256 of `text` as 64 lower-case hexadecimal digits.
[[nodiscard]] std::string sha256_hex(std::string_view text);

}  // namespace tav::core
