// core/EnumText.hpp
//
// String-valued enumerations. Each member has one fixed value text, and only
// that text is ever stored, sent or compared; member names never leave the
// process. An enumeration opts in by specialising `EnumText<E>` with its type
// name (used in error messages) and its (member, value text) table.
//
// Reading back comes in two flavours, chosen by the caller on purpose:
//   - strict: exactly a value text (case-sensitive, no trimming), else a ValueError;
//   - lenient: anything that is not a value text, or no text at all, becomes
//     the `UNKNOWN` member. Used wherever stored or supplied data is read back.
#pragma once

#include <array>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tav::core {

//! Specialise with `static constexpr std::string_view TYPE_NAME` and
//! `static constexpr std::array<std::pair<E, std::string_view>, N> VALUES`.
template <typename E>
struct EnumText;

template <typename E>
concept TextEnum = requires {
    { EnumText<E>::TYPE_NAME } -> std::convertible_to<std::string_view>;
    EnumText<E>::VALUES.size();
};

template <typename E>
concept LenientTextEnum = TextEnum<E> && requires { E::UNKNOWN; };

//! Throws ValueError "'{text}' is not a valid {type_name}".
[[noreturn]] void throw_invalid_enum_text(std::string_view text, std::string_view type_name);

//! The value text of a member ("" for a value outside the table).
template <TextEnum E>
[[nodiscard]] constexpr std::string_view enum_text(E value) noexcept {
    for (const auto& [member, text] : EnumText<E>::VALUES) {
        if (member == value) {
            return text;
        }
    }
    return {};
}

//! The member whose value text is exactly `text`, or nothing.
template <TextEnum E>
[[nodiscard]] constexpr std::optional<E> try_parse_enum(std::string_view text) noexcept {
    for (const auto& [member, value_text] : EnumText<E>::VALUES) {
        if (value_text == text) {
            return member;
        }
    }
    return std::nullopt;
}

//! Strict parse: exactly a value text. Throws ValueError otherwise.
template <TextEnum E>
[[nodiscard]] E parse_enum_strict(std::string_view text) {
    if (const auto member = try_parse_enum<E>(text)) {
        return *member;
    }
    throw_invalid_enum_text(text, EnumText<E>::TYPE_NAME);
}

//! Lenient parse: `UNKNOWN` for a missing text or one that matches no value. Never fails.
template <LenientTextEnum E>
[[nodiscard]] constexpr E parse_enum_lenient(std::optional<std::string_view> text) noexcept {
    if (!text) {
        return E::UNKNOWN;
    }
    return try_parse_enum<E>(*text).value_or(E::UNKNOWN);
}

//! A field typed "an enumeration or text": a plain text is accepted and carried
//! unchanged, so data from newer or foreign sources survives a round trip.
//! Equality is by value text, so `RecordType::TICK` equals the text "tick".
template <TextEnum E>
class EnumOrText {
public:
    EnumOrText() : value_(std::string{}) {}
    EnumOrText(E member) : value_(member) {}  // NOLINT(google-explicit-constructor)
    EnumOrText(std::string text) : value_(std::move(text)) {}  // NOLINT(google-explicit-constructor)
    EnumOrText(const char* text) : value_(std::string(text)) {}  // NOLINT(google-explicit-constructor)

    //! The value text, whichever form is held.
    [[nodiscard]] std::string_view text() const noexcept {
        if (const auto* member = std::get_if<E>(&value_)) {
            return enum_text(*member);
        }
        return std::get<std::string>(value_);
    }

    //! The member, if held or if the carried text is exactly a value text.
    [[nodiscard]] std::optional<E> member() const noexcept {
        if (const auto* m = std::get_if<E>(&value_)) {
            return *m;
        }
        return try_parse_enum<E>(std::get<std::string>(value_));
    }

    friend bool operator==(const EnumOrText& a, const EnumOrText& b) noexcept {
        return a.text() == b.text();
    }

private:
    std::variant<E, std::string> value_;
};

}  // namespace tav::core
