// core/Sha256.cpp
#include "core/Sha256.hpp"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define TAV_SHA256_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace tav::core {

namespace {

// The round constants are the first 32 bits of the fractional parts of the
// cube roots of the first 64 primes, and the initial chaining value those of
// the square roots of the first 8 primes. Both are worked out here from that
// definition: floor(root(p * 2^(32 * degree))) mod 2^32.

using Wide = unsigned __int128;

constexpr std::array<std::uint32_t, 64> first_primes() {
    std::array<std::uint32_t, 64> primes{};
    std::size_t found = 0;
    for (std::uint32_t candidate = 2; found < primes.size(); ++candidate) {
        bool prime = true;
        for (std::uint32_t divisor = 2; divisor * divisor <= candidate; ++divisor) {
            if (candidate % divisor == 0) {
                prime = false;
                break;
            }
        }
        if (prime) {
            primes[found++] = candidate;
        }
    }
    return primes;
}

//! The largest x with x^degree <= value.
constexpr std::uint64_t integer_root(Wide value, int degree) {
    std::uint64_t low = 0;
    std::uint64_t high = std::uint64_t{1} << 40;
    while (low < high) {
        const std::uint64_t middle = low + (high - low + 1) / 2;
        Wide power = 1;
        for (int i = 0; i < degree; ++i) {
            power *= middle;
        }
        if (power <= value) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

constexpr std::uint32_t fraction_bits(std::uint32_t prime, int degree) {
    return static_cast<std::uint32_t>(integer_root(static_cast<Wide>(prime) << (32 * degree), degree));
}

constexpr std::array<std::uint32_t, 64> round_constants() {
    const auto primes = first_primes();
    std::array<std::uint32_t, 64> constants{};
    for (std::size_t i = 0; i < constants.size(); ++i) {
        constants[i] = fraction_bits(primes[i], 3);
    }
    return constants;
}

constexpr std::array<std::uint32_t, 8> initial_chain() {
    const auto primes = first_primes();
    std::array<std::uint32_t, 8> chain{};
    for (std::size_t i = 0; i < chain.size(); ++i) {
        chain[i] = fraction_bits(primes[i], 2);
    }
    return chain;
}

alignas(16) constexpr std::array<std::uint32_t, 64> ROUND_CONSTANTS = round_constants();
constexpr std::array<std::uint32_t, 8> INITIAL_CHAIN = initial_chain();
static_assert(ROUND_CONSTANTS[0] == 0x428a2f98U && ROUND_CONSTANTS[63] == 0xc67178f2U);
static_assert(INITIAL_CHAIN[0] == 0x6a09e667U && INITIAL_CHAIN[7] == 0x5be0cd19U);

#ifdef TAV_SHA256_X86

bool detect_sha_instructions() noexcept {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    const bool ssse3 = (ecx & (1U << 9)) != 0;
    const bool sse41 = (ecx & (1U << 19)) != 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    const bool sha = (ebx & (1U << 29)) != 0;
    return ssse3 && sse41 && sha;
}

// The SHA instructions keep the eight working variables in two registers,
// named after their lanes from high to low: ABEF and CDGH. SHA256RNDS2 runs two
// rounds, taking W+K of the first in lane 0 and of the second in lane 1, and
// returns the new ABEF; the ABEF it was given is then the new CDGH.
// SHA256MSG1 adds sigma0 of the following word to each of four message words;
// SHA256MSG2 adds sigma1 of the words two places back, finishing four new
// words of the schedule.
__attribute__((target("sha,sse4.1,ssse3"))) void compress_with_sha_instructions(std::uint32_t* chain,
                                                                               const std::uint8_t* blocks,
                                                                               std::size_t count) noexcept {
    // Big-endian message words: reverse the bytes of each 32-bit lane.
    const __m128i byte_order = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);

    // {A,B,C,D} and {E,F,G,H} (lane 0 first) into ABEF = {F,E,B,A} and CDGH = {H,G,D,C}.
    const __m128i badc = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chain)), 0xB1);
    const __m128i hgfe = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chain + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(badc, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, badc, 0xF0);

    for (std::size_t block = 0; block < count; ++block) {
        const std::uint8_t* const bytes = blocks + block * 64;
        const __m128i abef_before = abef;
        const __m128i cdgh_before = cdgh;

        // The last four groups of four schedule words, group g in words[g % 4].
        __m128i words[4];
        for (int g = 0; g < 4; ++g) {
            words[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * g)), byte_order);
        }

#pragma GCC unroll 16
        for (int g = 0; g < 16; ++g) {
            if (g >= 4) {
                // W[t] = sigma1(W[t-2]) + W[t-7] + sigma0(W[t-15]) + W[t-16] for the four words of group g:
                // groups g-4 and g-3 give W[t-16] + sigma0(W[t-15]), the lanes 1-3 of group g-2 and lane 0
                // of group g-1 give W[t-7], and group g-1 gives the words sigma1 begins from.
                const __m128i previous = words[(g + 3) % 4];
                __m128i next = _mm_sha256msg1_epu32(words[g % 4], words[(g + 1) % 4]);
                next = _mm_add_epi32(next, _mm_alignr_epi8(previous, words[(g + 2) % 4], 4));
                words[g % 4] = _mm_sha256msg2_epu32(next, previous);
            }
            __m128i sums = _mm_add_epi32(
                words[g % 4], _mm_load_si128(reinterpret_cast<const __m128i*>(ROUND_CONSTANTS.data() + 4 * g)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sums);
            sums = _mm_shuffle_epi32(sums, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, sums);
        }

        abef = _mm_add_epi32(abef, abef_before);
        cdgh = _mm_add_epi32(cdgh, cdgh_before);
    }

    // Back to {A,B,C,D} and {E,F,G,H}.
    const __m128i abef_lanes = _mm_shuffle_epi32(abef, 0x1B);  // {A,B,E,F}
    const __m128i ghcd = _mm_shuffle_epi32(cdgh, 0xB1);        // {G,H,C,D}
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), _mm_blend_epi16(abef_lanes, ghcd, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(chain + 4), _mm_alignr_epi8(ghcd, abef_lanes, 8));
}

#else

bool detect_sha_instructions() noexcept {
    return false;
}

void compress_with_sha_instructions(std::uint32_t*, const std::uint8_t*, std::size_t) noexcept {}

#endif

void store_big_endian(std::uint8_t* to, std::uint64_t value, int bytes) noexcept {
    for (int i = 0; i < bytes; ++i) {
        to[i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
    }
}

}  // namespace

bool Sha256::accelerated_available() noexcept {
    static const bool available = detect_sha_instructions();
    return available;
}

Sha256::Sha256(Engine engine) noexcept
    : accelerated_(engine == Engine::AUTOMATIC && accelerated_available()), chain_(INITIAL_CHAIN) {
    if (!accelerated_) {
        crypto_hash_sha256_init(&portable_);
    }
}

void Sha256::update(const void* data, std::size_t size) noexcept {
    if (!accelerated_) {
        crypto_hash_sha256_update(&portable_, static_cast<const unsigned char*>(data), size);
        return;
    }
    if (size == 0) {
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    length_ += size;
    if (pending_size_ > 0) {
        const std::size_t taken = std::min(size, BLOCK_BYTES - pending_size_);
        std::memcpy(pending_.data() + pending_size_, bytes, taken);
        pending_size_ += taken;
        bytes += taken;
        size -= taken;
        if (pending_size_ < BLOCK_BYTES) {
            return;
        }
        compress_with_sha_instructions(chain_.data(), pending_.data(), 1);
        pending_size_ = 0;
    }
    const std::size_t whole = size / BLOCK_BYTES;
    if (whole > 0) {
        compress_with_sha_instructions(chain_.data(), bytes, whole);
        bytes += whole * BLOCK_BYTES;
        size -= whole * BLOCK_BYTES;
    }
    if (size > 0) {
        std::memcpy(pending_.data(), bytes, size);
        pending_size_ = size;
    }
}

std::array<std::uint8_t, 32> Sha256::finish() noexcept {
    std::array<std::uint8_t, 32> digest{};
    if (!accelerated_) {
        crypto_hash_sha256_final(&portable_, digest.data());
        return digest;
    }
    // Padding: a 1 bit, zeros up to 8 bytes before a block end, then the
    // message length in bits, big-endian.
    const std::uint64_t bits = length_ * 8;
    pending_[pending_size_++] = 0x80;
    if (pending_size_ > BLOCK_BYTES - 8) {
        std::fill(pending_.begin() + static_cast<std::ptrdiff_t>(pending_size_), pending_.end(), std::uint8_t{0});
        compress_with_sha_instructions(chain_.data(), pending_.data(), 1);
        pending_size_ = 0;
    }
    std::fill(pending_.begin() + static_cast<std::ptrdiff_t>(pending_size_), pending_.end() - 8, std::uint8_t{0});
    store_big_endian(pending_.data() + BLOCK_BYTES - 8, bits, 8);
    compress_with_sha_instructions(chain_.data(), pending_.data(), 1);
    pending_size_ = 0;
    for (std::size_t i = 0; i < chain_.size(); ++i) {
        store_big_endian(digest.data() + 4 * i, chain_[i], 4);
    }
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
