// drawing/PropertyValue.hpp
//
// One value of a drawing property and the insertion-ordered maps of them
// that the property frameworks pass around (current values, drafts, template
// values). A value is none, a real, an integer, a boolean or a text; the
// frameworks convert a draft's values to each property's kind, so a draft
// may hold any of them under any key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/Json.hpp"

namespace tav::drawing {

class PropertyValue {
public:
    enum class Kind { NONE, REAL, INTEGER, BOOLEAN, TEXT };

    PropertyValue() = default;
    PropertyValue(std::nullptr_t) {}
    PropertyValue(double value) : value_(value) {}
    PropertyValue(int value) : value_(static_cast<std::int64_t>(value)) {}
    PropertyValue(std::int64_t value) : value_(value) {}
    PropertyValue(bool value) : value_(value) {}
    PropertyValue(std::string value) : value_(std::move(value)) {}
    PropertyValue(std::string_view value) : value_(std::string(value)) {}
    PropertyValue(const char* value) : value_(std::string(value)) {}

    [[nodiscard]] Kind kind() const noexcept { return static_cast<Kind>(value_.index()); }
    [[nodiscard]] bool is_none() const noexcept { return kind() == Kind::NONE; }
    [[nodiscard]] bool is_number() const noexcept { return kind() == Kind::REAL || kind() == Kind::INTEGER; }
    [[nodiscard]] bool is_text() const noexcept { return kind() == Kind::TEXT; }

    // Exact accessors: each requires its kind (TypeError otherwise).
    [[nodiscard]] double as_real() const;
    [[nodiscard]] std::int64_t as_integer() const;
    [[nodiscard]] bool as_bool() const;
    [[nodiscard]] const std::string& as_text() const;

    //! A real or an integer as a double; TypeError for anything else.
    [[nodiscard]] double number() const;
    //! The text form: a text as it is, an integer in decimal, a real in its
    //! shortest round-trip form, "true"/"false", "" for none.
    [[nodiscard]] std::string text_form() const;

    //! Numbers compare by value (2 equals 2.0); other kinds only with their own kind.
    bool operator==(const PropertyValue& other) const;

    //! null, number, boolean or string; an integer stays an integer.
    [[nodiscard]] core::Json to_json() const;
    //! TypeError for arrays and objects.
    [[nodiscard]] static PropertyValue from_json(const core::Json& json);

private:
    std::variant<std::monostate, double, std::int64_t, bool, std::string> value_;
};

//! Property key to value, in insertion order. Setting a key that is present
//! replaces its value in place. Maps here hold a few dozen keys at most, so
//! lookups walk the list.
class PropertyValues {
public:
    using Entry = std::pair<std::string, PropertyValue>;

    PropertyValues() = default;
    PropertyValues(std::initializer_list<Entry> entries);

    void set(std::string_view key, PropertyValue value);
    [[nodiscard]] const PropertyValue* find(std::string_view key) const;
    [[nodiscard]] bool contains(std::string_view key) const { return find(key) != nullptr; }
    //! KeyError naming the key when absent.
    [[nodiscard]] const PropertyValue& at(std::string_view key) const;
    bool erase(std::string_view key);

    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
    [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
    [[nodiscard]] std::vector<std::string> keys() const;
    [[nodiscard]] auto begin() const noexcept { return entries_.begin(); }
    [[nodiscard]] auto end() const noexcept { return entries_.end(); }

    //! Same keys in the same order with equal values.
    bool operator==(const PropertyValues& other) const = default;

    [[nodiscard]] core::Json to_json() const;
    //! TypeError when `json` is no map or holds a list or map value.
    [[nodiscard]] static PropertyValues from_json(const core::Json& json);

private:
    std::vector<Entry> entries_;
};

}  // namespace tav::drawing
