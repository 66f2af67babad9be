// drawing/LineAppearance.hpp
//
// The look of a single-stroke tool (trend line, path, horizontal and vertical
// line): one colour, width and style and an overall opacity. The records of
// those tools differ only in their default colour, which each gives through
// its default constructor; they share the fields, their limits and their
// field table.
#pragma once

#include <string>
#include <utility>

#include "drawing/drawing_tool_values.hpp"
#include "drawing/property_record_fields.hpp"

namespace tav::drawing {

template <class Record>
struct LineAppearance {
    std::string line_color;
    double line_width = 2.0;
    std::string line_style = "solid";
    double overall_opacity = 1.0;
    bool operator==(const LineAppearance&) const = default;

    //! The four fields with the limits of their stored values.
    [[nodiscard]] static const property_fields::Fields<Record>& fields() {
        static const property_fields::Fields<Record> table = drawing_values::line_appearance_fields<Record>();
        return table;
    }

protected:
    explicit LineAppearance(std::string color) : line_color(std::move(color)) {}
};

}  // namespace tav::drawing
