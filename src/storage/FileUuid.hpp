// storage/FileUuid.hpp
//
// The 16-byte identity of a tick file. OVTTICK files carry it in their header
// and OVTINDEX side-cars repeat it to name their source; the bytes are kept in
// the order of the canonical text form (most significant byte first), so the
// text and the stored bytes read the same.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tav::storage {

struct FileUuid {
    std::array<std::uint8_t, 16> bytes{};

    //! A fresh random version-4 identity.
    [[nodiscard]] static FileUuid random();
    //! The identity stored in 16 bytes; other lengths are a programming error (ValueError).
    [[nodiscard]] static FileUuid from_bytes(std::span<const std::byte> data);
    //! Reads "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (either case); ValueError otherwise.
    [[nodiscard]] static FileUuid from_string(const std::string& text);

    [[nodiscard]] bool is_nil() const noexcept;
    //! Canonical lower-case text with dashes.
    [[nodiscard]] std::string to_string() const;
    //! The 32 lower-case hexadecimal digits without dashes.
    [[nodiscard]] std::string to_hex() const;

    friend auto operator<=>(const FileUuid&, const FileUuid&) = default;
};

}  // namespace tav::storage
