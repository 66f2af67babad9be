// core/JsonBox.hpp
//
// A JSON value held in a block of its own, one pointer wide: nothing is
// allocated while it is null. For the metadata mappings of records kept by
// the hundred thousand that stay null in almost every record: a Json member
// costs sixteen bytes in every record, a box eight.
//
// Reads as a `const Json&` (a shared null while nothing was written), so
// that readers of a field changing from Json keep their shape through `*`
// and `->`. Writing is explicit: assign a whole value, or `edit()`, which
// makes the block and hands out the value to change in place. Assigning a
// null drops the block. A copy is a deep copy; two boxes compare as the
// values they read as, an empty box equal to one holding null.
#pragma once

#include <memory>
#include <utility>

#include "core/Json.hpp"

namespace tav::core {

class JsonBox {
public:
    JsonBox() noexcept = default;
    JsonBox(const Json& value) { assign(value); }  // NOLINT(google-explicit-constructor)
    JsonBox(Json&& value) { assign(std::move(value)); }  // NOLINT(google-explicit-constructor)

    JsonBox(const JsonBox& other) : value_(other.value_ ? std::make_unique<Json>(*other.value_) : nullptr) {}
    JsonBox(JsonBox&& other) noexcept = default;
    JsonBox& operator=(const JsonBox& other) {
        if (this != &other) JsonBox(other).swap(*this);
        return *this;
    }
    JsonBox& operator=(JsonBox&& other) noexcept = default;
    JsonBox& operator=(const Json& value) {
        assign(value);
        return *this;
    }
    JsonBox& operator=(Json&& value) {
        assign(std::move(value));
        return *this;
    }
    ~JsonBox() = default;

    void swap(JsonBox& other) noexcept { value_.swap(other.value_); }

    [[nodiscard]] const Json& get() const noexcept { return value_ ? *value_ : null_json(); }
    operator const Json&() const noexcept { return get(); }  // NOLINT(google-explicit-constructor)
    [[nodiscard]] const Json& operator*() const noexcept { return get(); }
    [[nodiscard]] const Json* operator->() const noexcept { return &get(); }

    //! The value to change in place, made (null) when the box is empty.
    //! Throws std::bad_alloc.
    [[nodiscard]] Json& edit() {
        if (!value_) value_ = std::make_unique<Json>();
        return *value_;
    }
    void reset() noexcept { value_.reset(); }

    friend bool operator==(const JsonBox& a, const JsonBox& b) noexcept { return a.get() == b.get(); }
    friend bool operator==(const JsonBox& a, const Json& b) noexcept { return a.get() == b; }

private:
    template <class Value>
    void assign(Value&& value) {
        if (value.is_null()) {
            value_.reset();
        } else if (value_) {
            *value_ = std::forward<Value>(value);
        } else {
            value_ = std::make_unique<Json>(std::forward<Value>(value));
        }
    }

    static const Json& null_json() noexcept;

    std::unique_ptr<Json> value_;
};

}  // namespace tav::core
