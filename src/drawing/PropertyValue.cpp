// drawing/PropertyValue.cpp
#include "drawing/PropertyValue.hpp"

#include "core/NumberText.hpp"
#include "drawing/DrawingErrors.hpp"

namespace tav::drawing {

namespace {

// The alternative `T` of a value, or TypeError "property value is not <what>".
template <class T, class Variant>
const T& held_alternative(const Variant& value, const char* what) {
    if (const auto* v = std::get_if<T>(&value)) {
        return *v;
    }
    throw TypeError(std::string("property value is not ") + what);
}

}  // namespace

double PropertyValue::as_real() const { return held_alternative<double>(value_, "a real number"); }

std::int64_t PropertyValue::as_integer() const { return held_alternative<std::int64_t>(value_, "an integer"); }

bool PropertyValue::as_bool() const { return held_alternative<bool>(value_, "a boolean"); }

const std::string& PropertyValue::as_text() const { return held_alternative<std::string>(value_, "a text"); }

double PropertyValue::number() const {
    if (const auto* v = std::get_if<double>(&value_)) {
        return *v;
    }
    if (const auto* v = std::get_if<std::int64_t>(&value_)) {
        return static_cast<double>(*v);
    }
    throw TypeError("property value is not a number");
}

std::string PropertyValue::text_form() const {
    switch (kind()) {
        case Kind::NONE:
            return "";
        case Kind::REAL:
            return core::shortest_repr(std::get<double>(value_));
        case Kind::INTEGER:
            return std::to_string(std::get<std::int64_t>(value_));
        case Kind::BOOLEAN:
            return std::get<bool>(value_) ? "true" : "false";
        case Kind::TEXT:
            return std::get<std::string>(value_);
    }
    return "";
}

bool PropertyValue::operator==(const PropertyValue& other) const {
    if (is_number() && other.is_number()) {
        if (kind() == Kind::INTEGER && other.kind() == Kind::INTEGER) {
            return as_integer() == other.as_integer();
        }
        return number() == other.number();
    }
    return value_ == other.value_;
}

core::Json PropertyValue::to_json() const {
    switch (kind()) {
        case Kind::NONE:
            return nullptr;
        case Kind::REAL:
            return std::get<double>(value_);
        case Kind::INTEGER:
            return std::get<std::int64_t>(value_);
        case Kind::BOOLEAN:
            return std::get<bool>(value_);
        case Kind::TEXT:
            return std::get<std::string>(value_);
    }
    return nullptr;
}

PropertyValue PropertyValue::from_json(const core::Json& json) {
    if (json.is_null()) {
        return {};
    }
    if (json.is_boolean()) {
        return json.get<bool>();
    }
    if (json.is_number_integer()) {
        return json.get<std::int64_t>();
    }
    if (json.is_number()) {
        return json.get<double>();
    }
    if (json.is_string()) {
        return json.get<std::string>();
    }
    throw TypeError("a property value must be a number, a boolean, a text or null");
}

PropertyValues::PropertyValues(std::initializer_list<Entry> entries) {
    for (const auto& [key, value] : entries) {
        set(key, value);
    }
}

void PropertyValues::set(std::string_view key, PropertyValue value) {
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::string(key), std::move(value));
}

const PropertyValue* PropertyValues::find(std::string_view key) const {
    for (const auto& entry : entries_) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

const PropertyValue& PropertyValues::at(std::string_view key) const {
    if (const PropertyValue* value = find(key)) {
        return *value;
    }
    throw LookupError("'" + std::string(key) + "'");
}

bool PropertyValues::erase(std::string_view key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

std::vector<std::string> PropertyValues::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& entry : entries_) {
        out.push_back(entry.first);
    }
    return out;
}

core::Json PropertyValues::to_json() const {
    core::Json json = core::Json::object();
    for (const auto& [key, value] : entries_) {
        json[key] = value.to_json();
    }
    return json;
}

PropertyValues PropertyValues::from_json(const core::Json& json) {
    if (!json.is_object()) {
        throw TypeError("property values must be a map");
    }
    PropertyValues values;
    for (const auto& [key, value] : json.items()) {
        values.set(key, PropertyValue::from_json(value));
    }
    return values;
}

}  // namespace tav::drawing
