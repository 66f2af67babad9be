// core/Sha256.hpp
//
// Incremental SHA-256 for fingerprints, pack integrity and artefact identities.
// On x86 processors with the SHA extensions the blocks are compressed with
// those instructions, which hash about six times faster than libsodium's
// portable code (bench/core/Sha256Bench.cpp); elsewhere libsodium does the
// work. Fixed state, no heap.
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
    //! Which code compresses the blocks.
    enum class Engine {
        AUTOMATIC,  //!< the SHA instructions when the processor has them, else the portable code
        PORTABLE,   //!< libsodium's portable code, whatever the processor
    };

    Sha256() noexcept : Sha256(Engine::AUTOMATIC) {}
    explicit Sha256(Engine engine) noexcept;

    void update(const void* data, std::size_t size) noexcept;
    void update(std::string_view text) noexcept { update(text.data(), text.size()); }
    //! The digest; the object must not be updated afterwards.
    [[nodiscard]] std::array<std::uint8_t, 32> finish() noexcept;
    //! The digest as 64 lower-case hexadecimal digits.
    [[nodiscard]] std::string finish_hex();

    //! True when this object compresses with the SHA instructions.
    [[nodiscard]] bool accelerated() const noexcept { return accelerated_; }
    //! True when the processor has the SHA instructions (and the SSE levels they need).
    [[nodiscard]] static bool accelerated_available() noexcept;

private:
    static constexpr std::size_t BLOCK_BYTES = 64;

    bool accelerated_ = false;
    // The accelerated path: chaining value, message length in bytes and the
    // partial block not compressed yet.
    std::array<std::uint32_t, 8> chain_{};
    std::uint64_t length_ = 0;
    std::array<std::uint8_t, BLOCK_BYTES> pending_{};
    std::size_t pending_size_ = 0;
    // The portable path.
    crypto_hash_sha256_state portable_{};
};

//! SHA-256 of `text` as 64 lower-case hexadecimal digits.
[[nodiscard]] std::string sha256_hex(std::string_view text);

}  // namespace tav::core
