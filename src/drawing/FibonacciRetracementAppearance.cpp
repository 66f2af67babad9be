// drawing/FibonacciRetracementAppearance.cpp
#include "drawing/FibonacciRetracementAppearance.hpp"

#include "drawing/drawing_tool_values.hpp"

namespace tav::drawing {

const property_fields::Fields<FibonacciRetracementAppearance>& FibonacciRetracementAppearance::fields() {
    using A = FibonacciRetracementAppearance;
    static const property_fields::Fields<A> table = [] {
        property_fields::Fields<A> rows = drawing_values::line_appearance_fields<A>();
        rows.insert(rows.end(), {{"label_visible", &A::label_visible},
                                 {"label_position", &A::label_position},
                                 {"fill_between_levels", &A::fill_between_levels},
                                 {"fill_opacity", &A::fill_opacity, 0.0, 1.0}});
        return rows;
    }();
    return table;
}

core::Json FibonacciRetracementAppearance::to_json() const { return drawing_values::record_json(*this, fields()); }

FibonacciRetracementAppearance FibonacciRetracementAppearance::from_json(const core::Json& section) {
    return drawing_values::read_record(section, fields(), "FibonacciRetracementAppearance");
}

}  // namespace tav::drawing
