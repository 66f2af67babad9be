// drawing/FibonacciRetracementAppearance.hpp
//
// The look of both Fibonacci tools: every level shares one colour, width and
// style; there is no per-level colour or visibility.
#pragma once

#include <string>

#include "core/Json.hpp"
#include "drawing/property_record_fields.hpp"

namespace tav::drawing {

struct FibonacciRetracementAppearance {
    std::string line_color = "#C9A227";
    double line_width = 1.5;
    std::string line_style = "solid";   //!< "solid", "dash" or "dot"
    double overall_opacity = 1.0;
    bool label_visible = true;
    std::string label_position = "right";  //!< "right" or "left"
    bool fill_between_levels = false;
    double fill_opacity = 0.08;
    bool operator==(const FibonacciRetracementAppearance&) const = default;
    //! The eight fields in declaration order, with the limits of their stored values.
    [[nodiscard]] static const property_fields::Fields<FibonacciRetracementAppearance>& fields();

    //! The eight fields by name, in declaration order.
    [[nodiscard]] core::Json to_json() const;
    //! Missing fields default; numbers are clamped to their limits and
    //! non-finite ones replaced by the default, so a damaged record cannot make
    //! every frame paint a huge pen. ValueError for a field the record lacks
    //! or a value of the wrong kind.
    [[nodiscard]] static FibonacciRetracementAppearance from_json(const core::Json& section);
};

}  // namespace tav::drawing
