// drawing/property_record_fields.hpp
//
// Tables that tie a tool's records (appearance, labels, geometry) to their
// property keys and to their serialised form: each entry names a field, points
// at its member and, for a number, gives the range a stored value is kept
// within. One table serves every direction, reading a record into values
// under "<prefix><field>", building a record back from merged values, and
// writing and reading the record's map (drawing_tool_values), so a field
// added to a record needs one new table row and nothing else.
#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "drawing/PropertyValue.hpp"

namespace tav::drawing::property_fields {

template <class Record>
struct Field {
    std::string_view name;
    std::variant<std::string Record::*, double Record::*, bool Record::*, int Record::*> member;
    //! A stored number outside this range is brought to its nearest end.
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
};

template <class Record>
using Fields = std::vector<Field<Record>>;

//! Every field of `record` into `out` under `prefix` + field name.
template <class Record>
void read(const Record& record, std::string_view prefix, const Fields<Record>& fields, PropertyValues& out) {
    for (const auto& field : fields) {
        const std::string key = std::string(prefix) + std::string(field.name);
        std::visit([&](auto member) { out.set(key, PropertyValue(record.*member)); }, field.member);
    }
}

namespace detail {

template <class Record>
void assign(Record& r, std::string Record::*m, const PropertyValue& v) { r.*m = v.as_text(); }
template <class Record>
void assign(Record& r, double Record::*m, const PropertyValue& v) { r.*m = v.number(); }
template <class Record>
void assign(Record& r, bool Record::*m, const PropertyValue& v) { r.*m = v.as_bool(); }
template <class Record>
void assign(Record& r, int Record::*m, const PropertyValue& v) { r.*m = static_cast<int>(v.as_integer()); }

}  // namespace detail

//! `base` with every field taken from `values` under `prefix` + field name.
//! The values are of their descriptors' kinds (the framework converted them).
template <class Record>
Record build(const PropertyValues& values, std::string_view prefix, const Fields<Record>& fields, Record base = {}) {
    for (const auto& field : fields) {
        const PropertyValue& value = values.at(std::string(prefix) + std::string(field.name));
        std::visit([&](auto member) { detail::assign(base, member, value); }, field.member);
    }
    return base;
}

}  // namespace tav::drawing::property_fields
