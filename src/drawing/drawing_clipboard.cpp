// drawing/drawing_clipboard.cpp
#include "drawing/drawing_clipboard.hpp"

#include <cmath>
#include <exception>

#include "core/Log.hpp"
#include "core/Uuid.hpp"
#include "drawing/FibonacciExtension.hpp"
#include "drawing/FibonacciExtensionPropertyFramework.hpp"
#include "drawing/FibonacciRetracement.hpp"
#include "drawing/FibonacciRetracementPropertyFramework.hpp"
#include "drawing/HorizontalLine.hpp"
#include "drawing/HorizontalLinePropertyFramework.hpp"
#include "drawing/PathPropertyFramework.hpp"
#include "drawing/PathTool.hpp"
#include "drawing/RRPropertyFramework.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/Rectangle.hpp"
#include "drawing/RectanglePropertyFramework.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/TrendlinePropertyFramework.hpp"
#include "drawing/VerticalLine.hpp"
#include "drawing/VerticalLinePropertyFramework.hpp"

namespace tav::drawing {
namespace {

const std::array<DrawingFamilyTraits, 8>& all_traits() {
    static const std::array<DrawingFamilyTraits, 8> traits = {{
        {DrawingFamily::TRENDLINE, TRENDLINE_TYPE_ID, "application/x-ovt-trendline-v2", "Paste Trendline",
         "Delete Trendline"},
        {DrawingFamily::HORIZONTAL_LINE, HORIZONTAL_LINE_TYPE_ID, "application/x-ovt-horizontal-line-v2",
         "Paste Horizontal Line", "Delete Horizontal Line"},
        {DrawingFamily::VERTICAL_LINE, VERTICAL_LINE_TYPE_ID, "application/x-ovt-vertical-line-v2",
         "Paste Vertical Line", "Delete Vertical Line"},
        {DrawingFamily::RECTANGLE, RECTANGLE_TYPE_ID, "application/x-ovt-rectangle-v2", "Paste Rectangle",
         "Delete Rectangle"},
        {DrawingFamily::PATH, PATH_TYPE_ID, "application/x-ovt-path-v2", "Paste Path", "Delete Path"},
        {DrawingFamily::FIBONACCI_RETRACEMENT, FIBONACCI_RETRACEMENT_TYPE_ID,
         "application/x-ovt-fibonacci-retracement-v2", "Paste Fibonacci Retracement", "Delete Fibonacci Retracement"},
        {DrawingFamily::FIBONACCI_EXTENSION, FIBONACCI_EXTENSION_TYPE_ID, "application/x-ovt-fibonacci-extension-v2",
         "Paste Fibonacci Extension", "Delete Fibonacci Extension"},
        {DrawingFamily::RISK_REWARD, RR_TYPE_ID, "application/x-ovt-rr-drawing", "Duplicate RR Drawing",
         "Delete RR Drawing"},
    }};
    return traits;
}

//! True when no bracket in `data` (outside strings) opens deeper than `limit`.
bool depth_within(std::string_view data, int limit) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : data) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return false;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

//! Adds `delta` to the number under `key`; a missing key takes `missing`
//! when given. False when the value is missing without a fallback or no number.
bool shift_number(core::Json& section, const char* key, double delta, std::optional<double> missing) {
    auto found = section.find(key);
    if (found == section.end()) {
        if (!missing) {
            return false;
        }
        section[key] = *missing + delta;
        return true;
    }
    if (!found->is_number()) {
        return false;
    }
    *found = found->get<double>() + delta;
    return true;
}

DrawingObjectPtr build(DrawingFamily family, const core::Json& record) {
    switch (family) {
        case DrawingFamily::TRENDLINE: return TrendLine::from_dict(record);
        case DrawingFamily::HORIZONTAL_LINE: return HorizontalLine::from_dict(record);
        case DrawingFamily::VERTICAL_LINE: return VerticalLine::from_dict(record);
        case DrawingFamily::RECTANGLE: return Rectangle::from_dict(record);
        case DrawingFamily::PATH: return PathTool::from_dict(record);
        case DrawingFamily::FIBONACCI_RETRACEMENT: return FibonacciRetracement::from_dict(record);
        case DrawingFamily::FIBONACCI_EXTENSION: return FibonacciExtension::from_dict(record);
        case DrawingFamily::RISK_REWARD: return RRTool::from_dict(record);
    }
    return nullptr;
}

}  // namespace

const DrawingFamilyTraits& family_traits(DrawingFamily family) {
    return all_traits().at(static_cast<std::size_t>(family));
}

std::optional<DrawingFamily> family_of(const DrawingObject& item) {
    const std::string& type = item.type_id();
    for (const DrawingFamilyTraits& traits : all_traits()) {
        if (traits.type_id == type) {
            return traits.family;
        }
    }
    return std::nullopt;
}

const PropertyFramework& family_framework(DrawingFamily family) {
    switch (family) {
        case DrawingFamily::TRENDLINE: return trendline_property_framework();
        case DrawingFamily::HORIZONTAL_LINE: return horizontal_line_property_framework();
        case DrawingFamily::VERTICAL_LINE: return vertical_line_property_framework();
        case DrawingFamily::RECTANGLE: return rectangle_property_framework();
        case DrawingFamily::PATH: return path_property_framework();
        case DrawingFamily::FIBONACCI_RETRACEMENT: return fibonacci_retracement_property_framework();
        case DrawingFamily::FIBONACCI_EXTENSION: return fibonacci_extension_property_framework();
        case DrawingFamily::RISK_REWARD: return rr_property_framework();
    }
    return trendline_property_framework();
}

std::string drawing_clipboard_text(const DrawingObject& item) {
    return core::dump_json(item.to_dict(), core::JsonStyle::python_default());
}

std::optional<core::Json> read_clipboard_record(std::string_view data) {
    if (data.size() > MAX_CLIPBOARD_BYTES || !depth_within(data, MAX_CLIPBOARD_DEPTH)) {
        return std::nullopt;
    }
    try {
        core::Json record = core::parse_json(data);
        if (!record.is_object()) {
            return std::nullopt;
        }
        return record;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool shift_clipboard_geometry(DrawingFamily family, core::Json& record) {
    auto geometry = record.find("geometry");
    if (geometry == record.end() || !geometry->is_object()) {
        return false;
    }
    core::Json& g = *geometry;
    switch (family) {
        case DrawingFamily::TRENDLINE:
        case DrawingFamily::FIBONACCI_RETRACEMENT:
            return shift_number(g, "start_time", 1.0, std::nullopt) && shift_number(g, "end_time", 1.0, std::nullopt);
        case DrawingFamily::HORIZONTAL_LINE:
            return shift_number(g, "price", 0.0, 0.0);
        case DrawingFamily::VERTICAL_LINE:
            return shift_number(g, "time", 1.0, 0.0);
        case DrawingFamily::RECTANGLE:
            return shift_number(g, "x1", 1.0, 0.0) && shift_number(g, "x2", 1.0, 1.0);
        case DrawingFamily::PATH: {
            auto anchors = g.find("anchors");
            if (anchors == g.end() || !anchors->is_array()) {
                return false;
            }
            for (core::Json& anchor : *anchors) {
                if (!anchor.is_object() || !shift_number(anchor, "time", 1.0, std::nullopt)) {
                    return false;
                }
            }
            return true;
        }
        case DrawingFamily::FIBONACCI_EXTENSION:
            return shift_number(g, "anchor_a_time", 1.0, std::nullopt) &&
                   shift_number(g, "anchor_b_time", 1.0, std::nullopt) &&
                   shift_number(g, "anchor_c_time", 1.0, std::nullopt);
        case DrawingFamily::RISK_REWARD:
            return shift_number(g, "left_time", 1.0, std::nullopt) && shift_number(g, "right_time", 1.0, std::nullopt);
    }
    return false;
}

DrawingObjectPtr drawing_from_clipboard(DrawingFamily family, std::string_view data) {
    std::optional<core::Json> record = read_clipboard_record(data);
    if (!record) {
        return nullptr;
    }
    try {
        (*record)["object_id"] = core::random_uuid4();
        if (!shift_clipboard_geometry(family, *record)) {
            return nullptr;
        }
        DrawingObjectPtr item = build(family, *record);
        if (!item || item->type_id() != family_traits(family).type_id) {
            return nullptr;
        }
        return item;
    } catch (const std::exception& error) {
        core::get_logger("ovt.drawing.clipboard")->info("paste refused: {}", error.what());
        return nullptr;
    }
}

}  // namespace tav::drawing
