// drawing/TrendlinePropertyFramework.cpp
#include "drawing/TrendlinePropertyFramework.hpp"

#include "drawing/TrendLine.hpp"
#include "drawing/tool_property_binding.hpp"

namespace tav::drawing {
namespace {

PropertyDescriptors trendline_descriptors() {
    using namespace property_blocks;
    return concat({line_appearance("#4FC3F7", 2.0),
                   geometry_floats({"geometry.start_time", "geometry.start_price", "geometry.end_time",
                                    "geometry.end_price"}),
                   closing_rows("Trendline", true)});
}

}  // namespace

const PropertyDescriptors TRENDLINE_PROPERTY_DESCRIPTORS = trendline_descriptors();

TrendlinePropertyFramework::TrendlinePropertyFramework()
    : ToolPropertyFramework(property_blocks::bind_tool<TrendLine, TrendlineAppearance, TrendlineGeometry>(
          "Trendline", "Edit Trendline Properties", trendline_descriptors(),
          property_blocks::line_fields<TrendlineAppearance>(),
          {{"start_time", &TrendlineGeometry::start_time},
           {"start_price", &TrendlineGeometry::start_price},
           {"end_time", &TrendlineGeometry::end_time},
           {"end_price", &TrendlineGeometry::end_price}},
          [](const TrendLine&, const TrendlineGeometry& g) { TrendLine::validate(g); })) {}

const TrendlinePropertyFramework& trendline_property_framework() {
    static const TrendlinePropertyFramework instance;
    return instance;
}

}  // namespace tav::drawing
