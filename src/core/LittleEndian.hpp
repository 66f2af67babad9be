// core/LittleEndian.hpp
//
// Bounds-checked little-endian access to packed binary formats (VAZA,
// OVTTICK, OVTINDEX, FXCP). Fields are unaligned, so every access is a
// memcpy of the field's size, which the compiler turns into a plain load or
// store; on a big-endian host the bytes are swapped. Readers and writers
// never allocate per field: the reader views the caller's bytes and the
// appending writer only grows its buffer.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/Errors.hpp"

namespace tav::core {

//! Reading or writing past the end of a byte range.
class UnexpectedEndOfData : public ValueError {
public:
    using ValueError::ValueError;
};

namespace little_endian {

template <class T>
concept Field = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

template <class T>
[[nodiscard]] constexpr T byteswap_if_needed(T value) noexcept {
    if constexpr (std::endian::native == std::endian::little || sizeof(T) == 1) {
        return value;
    } else {
        using U = std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                     std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
        U bits = std::bit_cast<U>(value);
        if constexpr (sizeof(T) == 2) {
            bits = __builtin_bswap16(bits);
        } else if constexpr (sizeof(T) == 4) {
            bits = __builtin_bswap32(bits);
        } else {
            bits = __builtin_bswap64(bits);
        }
        return std::bit_cast<T>(bits);
    }
}

[[noreturn]] inline void raise_end_of_data(std::size_t need, std::size_t offset, std::size_t size) {
    const std::size_t have = offset < size ? size - offset : 0;
    throw UnexpectedEndOfData("Unexpected end of data: need " + std::to_string(need) + " bytes at offset " +
                              std::to_string(offset) + ", have " + std::to_string(have));
}

inline void require_range(std::size_t need, std::size_t offset, std::size_t size) {
    if (offset > size || need > size - offset) {
        raise_end_of_data(need, offset, size);
    }
}

//! The value of type T stored little-endian at `offset`.
template <Field T>
[[nodiscard]] T load(std::span<const std::byte> bytes, std::size_t offset) {
    require_range(sizeof(T), offset, bytes.size());
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return byteswap_if_needed(value);
}

//! Stores `value` little-endian at `offset` of a fixed buffer.
template <Field T>
void store(std::span<std::byte> bytes, std::size_t offset, T value) {
    require_range(sizeof(T), offset, bytes.size());
    value = byteswap_if_needed(value);
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

}  // namespace little_endian

//! A cursor over bytes it does not own. Every read checks the remaining length
//! first and throws UnexpectedEndOfData without moving when it is short.
class ByteReader {
public:
    constexpr ByteReader() noexcept = default;
    constexpr explicit ByteReader(std::span<const std::byte> bytes) noexcept : bytes_(bytes) {}
    ByteReader(const void* data, std::size_t size) noexcept
        : bytes_(static_cast<const std::byte*>(data), size) {}
    explicit ByteReader(std::span<const unsigned char> bytes) noexcept : ByteReader(bytes.data(), bytes.size()) {}
    explicit ByteReader(std::string_view bytes) noexcept : ByteReader(bytes.data(), bytes.size()) {}

    template <little_endian::Field T>
    [[nodiscard]] T read() {
        const T value = little_endian::load<T>(bytes_, position_);
        position_ += sizeof(T);
        return value;
    }

    [[nodiscard]] std::uint8_t read_u8() { return read<std::uint8_t>(); }
    [[nodiscard]] std::uint16_t read_u16() { return read<std::uint16_t>(); }
    [[nodiscard]] std::uint32_t read_u32() { return read<std::uint32_t>(); }
    [[nodiscard]] std::uint64_t read_u64() { return read<std::uint64_t>(); }
    [[nodiscard]] std::int8_t read_i8() { return read<std::int8_t>(); }
    [[nodiscard]] std::int16_t read_i16() { return read<std::int16_t>(); }
    [[nodiscard]] std::int32_t read_i32() { return read<std::int32_t>(); }
    [[nodiscard]] std::int64_t read_i64() { return read<std::int64_t>(); }
    [[nodiscard]] float read_f32() { return read<float>(); }
    [[nodiscard]] double read_f64() { return read<double>(); }

    //! The next `count` bytes as a view into the underlying data.
    [[nodiscard]] std::span<const std::byte> read_bytes(std::size_t count) {
        little_endian::require_range(count, position_, bytes_.size());
        const auto view = bytes_.subspan(position_, count);
        position_ += count;
        return view;
    }

    void skip(std::size_t count) {
        little_endian::require_range(count, position_, bytes_.size());
        position_ += count;
    }

    //! Moves to an absolute offset; the end itself is a valid position.
    void seek(std::size_t offset) {
        if (offset > bytes_.size()) {
            throw UnexpectedEndOfData("Unexpected end of data: cannot seek to offset " + std::to_string(offset) +
                                      ", size is " + std::to_string(bytes_.size()));
        }
        position_ = offset;
    }

    [[nodiscard]] std::size_t position() const noexcept { return position_; }
    [[nodiscard]] std::size_t size() const noexcept { return bytes_.size(); }
    [[nodiscard]] std::size_t remaining() const noexcept { return bytes_.size() - position_; }
    [[nodiscard]] bool at_end() const noexcept { return position_ == bytes_.size(); }
    [[nodiscard]] std::span<const std::byte> bytes() const noexcept { return bytes_; }

private:
    std::span<const std::byte> bytes_;
    std::size_t position_ = 0;
};

namespace little_endian {

//! The field writers shared by the appending and the fixed-buffer writer;
//! `Derived` supplies put(const void*, size).
template <class Derived>
class WriterOps {
public:
    template <Field T>
    void write(T value) {
        value = byteswap_if_needed(value);
        self().put(&value, sizeof(T));
    }

    void write_u8(std::uint8_t value) { write(value); }
    void write_u16(std::uint16_t value) { write(value); }
    void write_u32(std::uint32_t value) { write(value); }
    void write_u64(std::uint64_t value) { write(value); }
    void write_i8(std::int8_t value) { write(value); }
    void write_i16(std::int16_t value) { write(value); }
    void write_i32(std::int32_t value) { write(value); }
    void write_i64(std::int64_t value) { write(value); }
    void write_f32(float value) { write(value); }
    void write_f64(double value) { write(value); }

    void write_bytes(std::span<const std::byte> bytes) { self().put(bytes.data(), bytes.size()); }
    void write_bytes(std::string_view bytes) { self().put(bytes.data(), bytes.size()); }
    //! Reserved fields and padding.
    void write_zeros(std::size_t count) {
        static constexpr std::byte ZEROS[64]{};
        while (count > 0) {
            const std::size_t part = count < sizeof(ZEROS) ? count : sizeof(ZEROS);
            self().put(ZEROS, part);
            count -= part;
        }
    }

private:
    Derived& self() { return static_cast<Derived&>(*this); }
};

}  // namespace little_endian

//! Appends fields to a growable buffer it does not own: std::vector<std::byte>
//! or std::string. Reserve the buffer up front to write without reallocation.
template <class Buffer>
class BasicByteWriter : public little_endian::WriterOps<BasicByteWriter<Buffer>> {
public:
    explicit BasicByteWriter(Buffer& out) noexcept : out_(&out) {}

    void put(const void* data, std::size_t size) {
        if (size == 0) {
            return;
        }
        const std::size_t at = out_->size();
        if (out_->capacity() - at < size) {
            out_->reserve(std::max<std::size_t>({at + size, 2 * out_->capacity(), 64}));
        }
        out_->resize(at + size);
        std::memcpy(out_->data() + at, data, size);
    }

    //! Overwrites a field written earlier (a count or an offset known only at the end).
    template <little_endian::Field T>
    void patch(std::size_t offset, T value) {
        little_endian::store(std::as_writable_bytes(std::span(out_->data(), out_->size())), offset, value);
    }

    [[nodiscard]] std::size_t position() const noexcept { return out_->size(); }
    [[nodiscard]] Buffer& buffer() noexcept { return *out_; }

private:
    Buffer* out_;
};

using ByteWriter = BasicByteWriter<std::vector<std::byte>>;
using StringByteWriter = BasicByteWriter<std::string>;

//! Writes fields into a fixed buffer, starting at an offset; writing past its
//! end throws UnexpectedEndOfData and leaves the buffer unchanged.
class SpanByteWriter : public little_endian::WriterOps<SpanByteWriter> {
public:
    explicit SpanByteWriter(std::span<std::byte> buffer, std::size_t offset = 0) : buffer_(buffer) { seek(offset); }

    void put(const void* data, std::size_t size) {
        little_endian::require_range(size, position_, buffer_.size());
        if (size > 0) {
            std::memcpy(buffer_.data() + position_, data, size);
        }
        position_ += size;
    }

    void seek(std::size_t offset) {
        if (offset > buffer_.size()) {
            throw UnexpectedEndOfData("Unexpected end of data: cannot seek to offset " + std::to_string(offset) +
                                      ", size is " + std::to_string(buffer_.size()));
        }
        position_ = offset;
    }

    [[nodiscard]] std::size_t position() const noexcept { return position_; }
    [[nodiscard]] std::size_t remaining() const noexcept { return buffer_.size() - position_; }

private:
    std::span<std::byte> buffer_;
    std::size_t position_ = 0;
};

}  // namespace tav::core
