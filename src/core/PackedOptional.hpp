// core/PackedOptional.hpp
//
// An optional number or instant as wide as the value itself: "absent" is a
// value the type never takes in this program (a signalling NaN of its own
// bits for a double, the earliest representable instant for a time). For
// fields of records kept by the hundred thousand: a std::optional of an
// eight-byte value takes sixteen.
//
// Reads and writes as the std::optional of its type does (has_value, *,
// value, value_or, reset, assignment from a value, nullopt or an optional)
// and converts to it, so that a field changing from std::optional keeps its
// readers.
#pragma once

#include <bit>
#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/UtcTime.hpp"

namespace tav::core {

template <class T>
struct PackedOptionalAbsent;

template <>
struct PackedOptionalAbsent<double> {
    // No arithmetic gives a signalling NaN; this payload is the program's own.
    static constexpr std::uint64_t BITS = 0x7FF4'A85E'0D0B'1E00ULL;
    static double value() noexcept { return std::bit_cast<double>(BITS); }
    static bool is(double v) noexcept { return std::bit_cast<std::uint64_t>(v) == BITS; }
};

template <>
struct PackedOptionalAbsent<UtcTime> {
    static constexpr UtcTime value() noexcept { return UtcTime{UtcTime::duration::min()}; }
    static constexpr bool is(UtcTime v) noexcept { return v == value(); }
};

template <class T>
class PackedOptional {
    using Absent = PackedOptionalAbsent<T>;

public:
    using value_type = T;

    PackedOptional() noexcept : value_(Absent::value()) {}
    PackedOptional(std::nullopt_t) noexcept : value_(Absent::value()) {}  // NOLINT(google-explicit-constructor)
    PackedOptional(T value) noexcept : value_(value) {}                   // NOLINT(google-explicit-constructor)
    PackedOptional(const std::optional<T>& value) noexcept               // NOLINT(google-explicit-constructor)
        : value_(value ? *value : Absent::value()) {}

    PackedOptional& operator=(std::nullopt_t) noexcept {
        value_ = Absent::value();
        return *this;
    }
    PackedOptional& operator=(T value) noexcept {
        value_ = value;
        return *this;
    }
    PackedOptional& operator=(const std::optional<T>& value) noexcept {
        value_ = value ? *value : Absent::value();
        return *this;
    }

    [[nodiscard]] bool has_value() const noexcept { return !Absent::is(value_); }
    explicit operator bool() const noexcept { return has_value(); }
    [[nodiscard]] const T& operator*() const noexcept { return value_; }
    [[nodiscard]] T& operator*() noexcept { return value_; }
    [[nodiscard]] const T* operator->() const noexcept { return &value_; }
    [[nodiscard]] const T& value() const {
        if (!has_value()) throw std::bad_optional_access();
        return value_;
    }
    template <class U>
    [[nodiscard]] T value_or(U&& fallback) const {
        return has_value() ? value_ : static_cast<T>(std::forward<U>(fallback));
    }
    void reset() noexcept { value_ = Absent::value(); }

    [[nodiscard]] std::optional<T> optional() const noexcept {
        return has_value() ? std::optional<T>(value_) : std::nullopt;
    }
    operator std::optional<T>() const noexcept { return optional(); }  // NOLINT(google-explicit-constructor)

    friend bool operator==(const PackedOptional& a, const PackedOptional& b) noexcept {
        return a.optional() == b.optional();
    }
    friend bool operator==(const PackedOptional& a, const std::optional<T>& b) noexcept { return a.optional() == b; }
    //! With a value (of any type comparable to T) or nullopt: as the std::optional compares.
    template <class U>
        requires(!std::is_same_v<U, PackedOptional> && !std::is_same_v<U, std::optional<T>>)
    friend bool operator==(const PackedOptional& a, const U& b) noexcept {
        return a.optional() == b;
    }

private:
    T value_;
};

}  // namespace tav::core
