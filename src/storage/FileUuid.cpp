// storage/FileUuid.cpp
#include "storage/FileUuid.hpp"

#include <cstring>

#include "core/Errors.hpp"
#include "core/Uuid.hpp"

namespace tav::storage {

namespace {

constexpr char HEX[] = "0123456789abcdef";

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

FileUuid FileUuid::random() { return from_string(core::random_uuid4()); }

FileUuid FileUuid::from_bytes(std::span<const std::byte> data) {
    FileUuid uuid;
    if (data.size() != uuid.bytes.size()) {
        throw core::ValueError("A UUID is 16 bytes, got " + std::to_string(data.size()));
    }
    std::memcpy(uuid.bytes.data(), data.data(), uuid.bytes.size());
    return uuid;
}

FileUuid FileUuid::from_string(const std::string& text) {
    FileUuid uuid;
    std::size_t digit = 0;
    bool valid = text.size() == 36;
    for (std::size_t i = 0; valid && i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            valid = text[i] == '-';
            continue;
        }
        const int value = hex_value(text[i]);
        valid = value >= 0;
        if (valid) {
            auto& byte = uuid.bytes[digit / 2];
            byte = static_cast<std::uint8_t>(digit % 2 == 0 ? value << 4 : byte | value);
            ++digit;
        }
    }
    if (!valid) {
        throw core::ValueError("Invalid UUID text: '" + text + "'");
    }
    return uuid;
}

bool FileUuid::is_nil() const noexcept {
    for (const auto byte : bytes) {
        if (byte != 0) {
            return false;
        }
    }
    return true;
}

std::string FileUuid::to_hex() const {
    std::string text;
    text.reserve(32);
    for (const auto byte : bytes) {
        text.push_back(HEX[byte >> 4]);
        text.push_back(HEX[byte & 0x0F]);
    }
    return text;
}

std::string FileUuid::to_string() const {
    const std::string hex = to_hex();
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < hex.size(); ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) {
            text.push_back('-');
        }
        text.push_back(hex[i]);
    }
    return text;
}

}  // namespace tav::storage
