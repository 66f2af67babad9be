// drawing/drawing_persistence_records.cpp
//
// The session record half of drawing_persistence.
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "core/IsoTime.hpp"
#include "core/Log.hpp"
#include "drawing/FibonacciExtension.hpp"
#include "drawing/FibonacciRetracement.hpp"
#include "drawing/HorizontalLine.hpp"
#include "drawing/PathTool.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/Rectangle.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/VerticalLine.hpp"
#include "drawing/drawing_persistence.hpp"
#include "ovt_engine/core/TimestampProjection.hpp"

namespace tav::drawing {

namespace {

using core::Json;

const Json NULL_JSON = nullptr;

const Json& key_or_null(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return NULL_JSON;
    }
    const Json* value = core::find_key(object, key);
    return value == nullptr ? NULL_JSON : *value;
}

const Json& required(const Json& object, std::string_view key) {
    const Json* value = object.is_object() ? core::find_key(object, key) : nullptr;
    if (value == nullptr) {
        throw core::KeyError(std::string(key));
    }
    return *value;
}

double as_number(const Json& value, std::string_view what) {
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        return ovt_engine::logical_position_of(storage::TimeValue(value.get<std::string>()));
    }
    throw core::TypeError(std::string(what) + " must be a number");
}

//! The number under `key`; `fallback` when absent or null.
double number_or(const Json& object, std::string_view key, double fallback) {
    const Json& value = key_or_null(object, key);
    return value.is_null() ? fallback : as_number(value, key);
}

bool flag_of(const Json& object, std::string_view key) {
    const Json& value = key_or_null(object, key);
    if (value.is_null()) {
        return false;
    }
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    throw core::TypeError(std::string(key) + " must be a flag");
}

std::string text_of(const Json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return core::dump_json(value);
}

const std::string* string_at(const Json& object, std::string_view key) {
    const Json& value = key_or_null(object, key);
    return value.is_string() ? value.get_ptr<const std::string*>() : nullptr;
}

TimeAnchor time_pair(const Json& pair, const Json& record, std::string_view flag_key) {
    auto [time, price] = deserialize_point(pair);
    return TimeAnchor{time, price, flag_of(record, flag_key)};
}

std::vector<double> levels_or(const Json& record, const std::vector<double>& defaults) {
    const Json& levels = key_or_null(record, "enabled_levels");
    if (!levels.is_array() || levels.empty()) {
        return defaults;
    }
    std::vector<double> out;
    out.reserve(levels.size());
    for (const Json& level : levels) {
        out.push_back(as_number(level, "enabled_levels"));
    }
    return out;
}

const Json& older_path_anchors(const Json& record) {
    const Json& direct = key_or_null(record, "anchors");
    if (!direct.is_null()) {
        return direct;
    }
    return key_or_null(key_or_null(record, "geometry"), "anchors");
}

const Json& list_or_empty(const Json& value) {
    static const Json EMPTY = Json::array();
    if (value.is_null()) {
        return EMPTY;
    }
    if (!value.is_array()) {
        throw core::TypeError("path anchors must be a list");
    }
    return value;
}

}  // namespace

// ---- Values ----------------------------------------------------------------

std::string drawing_time_text(core::UtcTime time) {
    return core::format_iso_naive(core::LocalTime{time.time_since_epoch()}, core::IsoPrecision::AUTO);
}

Json serialize_anchor_value(const AnchorTime& value) {
    if (const auto* time = std::get_if<core::UtcTime>(&value)) {
        return drawing_time_text(*time);
    }
    if (const auto* number = std::get_if<double>(&value)) {
        return *number;
    }
    return nullptr;
}

AnchorTime parse_anchor_time(const Json& value) {
    if (value.is_null()) {
        return std::monostate{};
    }
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (auto instant = ovt_engine::normalize_timestamp(storage::TimeValue(text))) {
            return *instant;
        }
        // Text that is no time is read as a position, or refused as one.
        return ovt_engine::logical_position_of(storage::TimeValue(text));
    }
    throw core::TypeError("a drawing time must be text or a number, not " + core::dump_json(value));
}

AnchorTime timestamp_anchor_from_payload(const Json& value, const DrawingTimeSource* source) {
    if (source != nullptr && value.is_number()) {
        if (auto time = timestamp_for_x(*source, value.get<double>())) {
            return *time;
        }
        return std::monostate{};
    }
    return parse_anchor_time(value);
}

std::pair<AnchorTime, double> deserialize_point(const Json& value) {
    if (!value.is_array() || value.size() != 2) {
        throw core::ValueError("a drawing point must be a [time, price] pair, not " + core::dump_json(value));
    }
    if (value[1].is_null()) {
        throw core::ValueError("a drawing point has no price");
    }
    return {parse_anchor_time(value[0]), as_number(value[1], "price")};
}

// ---- Anchor records from stored records -------------------------------------

DrawingTimeAnchors anchors_from_payload(const Json& record, const DrawingTimeSource* source) {
    DrawingTimeAnchors out;
    const std::string* type = string_at(record, "type");
    out.type = type != nullptr ? *type : std::string();
    const std::string* type_id_text = string_at(record, "type_id");
    const std::string type_id = type_id_text != nullptr ? *type_id_text : std::string();
    const Json& g = key_or_null(record, "geometry");
    auto P = [](const Json& v) { return parse_anchor_time(v); };
    auto T = [source](const Json& v) { return timestamp_anchor_from_payload(v, source); };

    auto stored_anchor_list = [&](const Json& list) {
        for (const Json& anchor : list_or_empty(list)) {
            out.points.push_back(TimeAnchor{T(key_or_null(anchor, "time")), number_or(anchor, "price", 0.0),
                                            flag_of(anchor, "extrapolate")});
        }
    };

    if (type_id == TRENDLINE_TYPE_ID || type_id == FIBONACCI_RETRACEMENT_TYPE_ID) {
        out.type = type_id == TRENDLINE_TYPE_ID ? "trendline" : "fibonacci_retracement";
        out.points = {
            TimeAnchor{P(key_or_null(g, "start_time")), number_or(g, "start_price", 0.0),
                       flag_of(g, "start_extrapolate")},
            TimeAnchor{P(key_or_null(g, "end_time")), number_or(g, "end_price", 0.0), flag_of(g, "end_extrapolate")}};
    } else if (type_id == FIBONACCI_EXTENSION_TYPE_ID) {
        out.type = "fibonacci_extension";
        for (const char* name : {"anchor_a", "anchor_b", "anchor_c"}) {
            const std::string prefix(name);
            out.points.push_back(TimeAnchor{P(key_or_null(g, prefix + "_time")), number_or(g, prefix + "_price", 0.0),
                                            flag_of(g, prefix + "_extrapolate")});
        }
    } else if (type_id == PATH_TYPE_ID) {
        out.type = "path";
        stored_anchor_list(key_or_null(g, "anchors"));
    } else if (out.type == "path") {
        stored_anchor_list(older_path_anchors(record));
    } else if (type_id == RECTANGLE_TYPE_ID) {
        out.type = "rectangle";
        out.points = {
            TimeAnchor{P(key_or_null(g, "start_time")), number_or(g, "y1", 0.0), flag_of(g, "start_extrapolate")},
            TimeAnchor{P(key_or_null(g, "end_time")), number_or(g, "y2", 0.0), flag_of(g, "end_extrapolate")}};
    } else if (out.type == "rectangle" || out.type == "trendline" || out.type == "fibonacci_retracement") {
        out.points = {time_pair(required(record, "point_a"), record, "point_a_extrapolate"),
                      time_pair(required(record, "point_b"), record, "point_b_extrapolate")};
    } else if (out.type == "fibonacci_extension") {
        out.points = {time_pair(required(record, "point_a"), record, "point_a_extrapolate"),
                      time_pair(required(record, "point_b"), record, "point_b_extrapolate"),
                      time_pair(required(record, "point_c"), record, "point_c_extrapolate")};
    } else if (type_id == RR_TYPE_ID) {
        out.points = {TimeAnchor{P(key_or_null(g, "left_time")), 0.0, flag_of(g, "left_extrapolate")},
                      TimeAnchor{P(key_or_null(g, "right_time")), 0.0, flag_of(g, "right_extrapolate")}};
        out.entry = number_or(g, "entry_price", 0.0);
        out.stop = number_or(g, "stop_price", 0.0);
        out.target = number_or(g, "target_price", 0.0);
        const std::string* direction = string_at(g, "direction");
        out.direction = direction != nullptr ? *direction : std::string("long");
    } else if (out.type == "rr") {
        out.points = {TimeAnchor{P(key_or_null(record, "left")), 0.0, flag_of(record, "left_extrapolate")},
                      TimeAnchor{P(key_or_null(record, "right")), 0.0, flag_of(record, "right_extrapolate")}};
        out.entry = number_or(record, "entry", 0.0);
        out.stop = number_or(record, "stop", 0.0);
        out.target = number_or(record, "target", 0.0);
        const std::string* direction = string_at(record, "direction");
        if (direction == nullptr) {
            direction = string_at(record, "trade_type");
        }
        out.direction = direction != nullptr ? *direction : std::string("long");
    } else if (type_id == HORIZONTAL_LINE_TYPE_ID) {
        out.type = "horizontal";
        const Json& price = key_or_null(g, "price");
        out.price = price.is_null() ? number_or(record, "price", 0.0) : as_number(price, "price");
    } else if (out.type == "horizontal") {
        out.price = number_or(record, "price", 0.0);
    } else if (type_id == VERTICAL_LINE_TYPE_ID) {
        out.type = "vertical";
        out.points = {TimeAnchor{T(key_or_null(g, "time")), 0.0, flag_of(g, "time_extrapolate")}};
    } else if (out.type == "vertical") {
        const Json& time = key_or_null(record, "time");
        out.points = {TimeAnchor{T(time.is_null() ? key_or_null(record, "x") : time), 0.0,
                                 flag_of(record, "time_extrapolate")}};
    }
    return out;
}

// ---- Writing ---------------------------------------------------------------

namespace {

const TimeAnchor& stored_point(const DrawingTimeAnchors& record, std::size_t index, const char* key) {
    if (index >= record.points.size()) {
        throw core::KeyError(key);
    }
    return record.points[index];
}

//! Two-point kinds written as start/end.
void write_start_end(Json& g, const DrawingTimeAnchors& record) {
    const TimeAnchor& a = stored_point(record, 0, "point_a");
    const TimeAnchor& b = stored_point(record, 1, "point_b");
    g["start_time"] = serialize_anchor_value(a.time);
    g["end_time"] = serialize_anchor_value(b.time);
    g["start_extrapolate"] = a.extrapolate;
    g["end_extrapolate"] = b.extrapolate;
}

}  // namespace

std::optional<Json> serialize_item(DrawingObject& item, const DrawingTimeSource& source) {
    try {
        capture_item(&item, source);
    } catch (const std::exception& error) {
        core::get_logger("ovt.drawing.persistence")
            ->warn("Drawing {} is saved with its previous time anchors: {}", item.object_id(), error.what());
    }
    const std::shared_ptr<const DrawingTimeAnchors> held = item.time_price_anchors();
    if (held == nullptr || held->empty()) {
        return std::nullopt;
    }
    const DrawingTimeAnchors& record = *held;

    const char* type = nullptr;
    if (dynamic_cast<const TrendLine*>(&item) != nullptr) {
        type = "trendline";
    } else if (dynamic_cast<const FibonacciRetracement*>(&item) != nullptr) {
        type = "fibonacci_retracement";
    } else if (dynamic_cast<const FibonacciExtension*>(&item) != nullptr) {
        type = "fibonacci_extension";
    } else if (dynamic_cast<const PathTool*>(&item) != nullptr) {
        type = "path";
    } else if (dynamic_cast<const RRTool*>(&item) != nullptr) {
        type = "rr";
    } else if (dynamic_cast<const Rectangle*>(&item) != nullptr) {
        type = "rectangle";
    } else if (dynamic_cast<const HorizontalLine*>(&item) != nullptr) {
        type = "horizontal";
    } else if (dynamic_cast<const VerticalLine*>(&item) != nullptr) {
        type = "vertical";
    } else {
        return std::nullopt;
    }

    Json form = item.to_dict();
    Json& g = form["geometry"];
    const std::string_view kind = type;
    if (kind == "trendline" || kind == "fibonacci_retracement") {
        write_start_end(g, record);
    } else if (kind == "fibonacci_extension") {
        const char* names[] = {"anchor_a", "anchor_b", "anchor_c"};
        for (std::size_t i = 0; i < 3; ++i) {
            g[std::string(names[i]) + "_time"] = serialize_anchor_value(stored_point(record, i, names[i]).time);
        }
        for (std::size_t i = 0; i < 3; ++i) {
            g[std::string(names[i]) + "_extrapolate"] = record.points[i].extrapolate;
        }
    } else if (kind == "path") {
        Json anchors = Json::array();
        for (const TimeAnchor& a : record.points) {
            anchors.push_back(Json{{"time", serialize_anchor_value(a.time)}, {"price", a.price},
                                   {"extrapolate", a.extrapolate}});
        }
        g["anchors"] = std::move(anchors);
    } else if (kind == "rr") {
        const TimeAnchor& left = stored_point(record, 0, "left");
        const TimeAnchor& right = stored_point(record, 1, "right");
        g["left_time"] = serialize_anchor_value(left.time);
        g["right_time"] = serialize_anchor_value(right.time);
        g["left_extrapolate"] = left.extrapolate;
        g["right_extrapolate"] = right.extrapolate;
    } else if (kind == "rectangle") {
        write_start_end(g, record);
    } else if (kind == "vertical") {
        const TimeAnchor& time = stored_point(record, 0, "time");
        g["time"] = serialize_anchor_value(time.time);
        g["time_extrapolate"] = time.extrapolate;
    }
    form["type"] = type;
    return form;
}

Json serialize_all(const DrawingTimeSource& source, const DrawingScene& scene) {
    const DrawingSceneSnapshotPtr snapshot = scene.snapshot();
    Json records = Json::array();
    for (const DrawingObjectPtr& item : snapshot->objects()) {
        try {
            if (auto record = serialize_item(*item, source)) {
                records.push_back(std::move(*record));
            }
        } catch (const std::exception& error) {
            core::get_logger("ovt.drawing.persistence")
                ->warn("Drawing {} could not be saved: {}", item->object_id(), error.what());
        }
    }
    return records;
}

// ---- Reading ---------------------------------------------------------------

namespace {

//! Sets the stored times of `keys` in the geometry copy to their x on the source.
void project_geometry_times(Json& geometry, const DrawingTimeSource& source,
                            std::initializer_list<std::pair<const char*, const char*>> keys) {
    for (const auto& [time_key, flag_key] : keys) {
        const Json& stored = key_or_null(geometry, time_key);
        const double x = nearest_x_for_timestamp(source, parse_anchor_time(stored), flag_of(geometry, flag_key));
        geometry[time_key] = x;
    }
}

Json copy_with_geometry(const Json& record, Json geometry) {
    Json copy = record;
    copy["geometry"] = std::move(geometry);
    return copy;
}

Json geometry_copy(const Json& record) {
    const Json& g = key_or_null(record, "geometry");
    if (g.is_null()) {
        return Json::object();
    }
    if (!g.is_object()) {
        throw core::ValueError("drawing geometry must be a map");
    }
    return g;
}

}  // namespace

DrawingObjectPtr restore_item(const Json& record, const DrawingTimeSource& source) {
    if (!record.is_object()) {
        throw core::TypeError("a drawing record must be a map, not " + core::dump_json(record));
    }
    const std::string* type_id_text = string_at(record, "type_id");
    const std::string type_id = type_id_text != nullptr ? *type_id_text : std::string();
    const std::string* type_text = string_at(record, "type");
    const std::string type = type_text != nullptr ? *type_text : std::string();
    auto x = [&source](const Json& stored, bool flag) {
        return nearest_x_for_timestamp(source, parse_anchor_time(stored), flag);
    };
    auto point_x = [&source](const Json& record_, const char* key) {
        auto [time, price] = deserialize_point(required(record_, key));
        return ChartPoint{nearest_x_for_timestamp(source, time), price};
    };

    DrawingObjectPtr item;
    if (type_id == TRENDLINE_TYPE_ID || type_id == FIBONACCI_RETRACEMENT_TYPE_ID) {
        Json g = geometry_copy(record);
        project_geometry_times(g, source, {{"start_time", "start_extrapolate"}, {"end_time", "end_extrapolate"}});
        const Json copy = copy_with_geometry(record, std::move(g));
        if (type_id == TRENDLINE_TYPE_ID) {
            item = TrendLine::from_dict(copy);
        } else {
            item = FibonacciRetracement::from_dict(copy);
        }
    } else if (type_id == FIBONACCI_EXTENSION_TYPE_ID) {
        Json g = geometry_copy(record);
        project_geometry_times(g, source,
                               {{"anchor_a_time", "anchor_a_extrapolate"},
                                {"anchor_b_time", "anchor_b_extrapolate"},
                                {"anchor_c_time", "anchor_c_extrapolate"}});
        item = FibonacciExtension::from_dict(copy_with_geometry(record, std::move(g)));
    } else if (type_id == PATH_TYPE_ID) {
        Json g = geometry_copy(record);
        Json anchors = Json::array();
        for (const Json& anchor : list_or_empty(key_or_null(g, "anchors"))) {
            anchors.push_back(Json{{"time", x(key_or_null(anchor, "time"), flag_of(anchor, "extrapolate"))},
                                   {"price", number_or(anchor, "price", 0.0)}});
        }
        g["anchors"] = std::move(anchors);
        item = PathTool::from_dict(copy_with_geometry(record, std::move(g)));
    } else if (type == "path") {
        std::vector<PathAnchor> anchors;
        for (const Json& anchor : list_or_empty(older_path_anchors(record))) {
            anchors.push_back(PathAnchor{x(key_or_null(anchor, "time"), flag_of(anchor, "extrapolate")),
                                         number_or(anchor, "price", 0.0)});
        }
        item = std::make_shared<PathTool>(std::move(anchors));
    } else if (type == "trendline") {
        const ChartPoint a = point_x(record, "point_a");
        const ChartPoint b = point_x(record, "point_b");
        item = std::make_shared<TrendLine>(a.x, a.price, b.x, b.price);
    } else if (type == "fibonacci_retracement") {
        const ChartPoint a = point_x(record, "point_a");
        const ChartPoint b = point_x(record, "point_b");
        item = std::make_shared<FibonacciRetracement>(a.x, a.price, b.x, b.price,
                                                      levels_or(record, DEFAULT_FIBONACCI_LEVELS));
    } else if (type == "fibonacci_extension") {
        const ChartPoint a = point_x(record, "point_a");
        const ChartPoint b = point_x(record, "point_b");
        const ChartPoint c = point_x(record, "point_c");
        item = std::make_shared<FibonacciExtension>(a.x, a.price, b.x, b.price, c.x, c.price,
                                                    levels_or(record, DEFAULT_FIBONACCI_EXTENSION_LEVELS));
    } else if (type_id == RECTANGLE_TYPE_ID) {
        Json g = geometry_copy(record);
        if (g.contains("start_time")) {
            g["x1"] = x(g["start_time"], flag_of(g, "start_extrapolate"));
        }
        if (g.contains("end_time")) {
            g["x2"] = x(g["end_time"], flag_of(g, "end_extrapolate"));
        }
        item = Rectangle::from_dict(copy_with_geometry(record, std::move(g)));
    } else if (type == "rectangle") {
        const ChartPoint a = point_x(record, "point_a");
        const ChartPoint b = point_x(record, "point_b");
        item = std::make_shared<Rectangle>(std::min(a.x, b.x), std::min(a.price, b.price),
                                           std::max(1.0, std::abs(b.x - a.x)),
                                           std::max(RECTANGLE_MIN_HEIGHT, std::abs(b.price - a.price)));
    } else if (type_id == HORIZONTAL_LINE_TYPE_ID) {
        item = HorizontalLine::from_dict(record);
    } else if (type == "horizontal") {
        item = std::make_shared<HorizontalLine>(number_or(record, "price", 0.0));
    } else if (type_id == VERTICAL_LINE_TYPE_ID) {
        Json g = geometry_copy(record);
        if (g.contains("time")) {
            g["time"] = x(g["time"], flag_of(g, "time_extrapolate"));
        }
        item = VerticalLine::from_dict(copy_with_geometry(record, std::move(g)));
    } else if (type == "vertical") {
        const Json& time = key_or_null(record, "time");
        const Json& raw = time.is_null() ? key_or_null(record, "x") : time;
        const double at = raw.is_number() ? raw.get<double>() : x(raw, flag_of(record, "time_extrapolate"));
        item = std::make_shared<VerticalLine>(at);
    } else if (type_id == RR_TYPE_ID) {
        Json g = geometry_copy(record);
        const double left = x(key_or_null(g, "left_time"), flag_of(g, "left_extrapolate"));
        double right = x(key_or_null(g, "right_time"), flag_of(g, "right_extrapolate"));
        if (right - left < RRTool::minimum_width) {
            right = left + RRTool::minimum_width + 1e-9;
        }
        g["left_time"] = left;
        g["right_time"] = right;
        item = RRTool::from_dict(copy_with_geometry(record, std::move(g)));
    } else if (type == "rr") {
        const double left = x(key_or_null(record, "left"), flag_of(record, "left_extrapolate"));
        double right = x(key_or_null(record, "right"), flag_of(record, "right_extrapolate"));
        if (std::abs(right - left) < 1.0) {
            right = left + 1.0;
        }
        const std::string* direction = string_at(record, "direction");
        if (direction == nullptr) {
            direction = string_at(record, "trade_type");
        }
        const double entry = number_or(record, "entry", 0.0);
        const double stop = number_or(record, "stop", 0.0);
        const double target = number_or(record, "target", 0.0);
        if (direction != nullptr && *direction == "short") {
            item = std::make_shared<ShortPositionTool>(entry, stop, target, left, right);
        } else {
            item = std::make_shared<LongPositionTool>(entry, stop, target, left, right);
        }
    } else {
        return nullptr;
    }

    const Json& id = key_or_null(record, "object_id");
    if (!id.is_null()) {
        std::string text = text_of(id);
        if (!text.empty()) {
            item->set_object_id(std::move(text));
        }
    }
    auto anchors = std::make_shared<DrawingTimeAnchors>(anchors_from_payload(record, &source));
    // A stored time that is missing cannot place the drawing on later
    // candles; without a record the next capture takes one from where the
    // drawing now lies.
    if (anchors->has_absent_time()) {
        item->set_time_price_anchors(nullptr);
    } else {
        item->set_time_price_anchors(std::move(anchors));
    }
    return item;
}

std::string DrawingRestoreResult::notice() const {
    if (failed == 0) {
        return {};
    }
    return std::to_string(failed) + " drawings could not be restored.";
}

DrawingRestoreResult restore_all(const Json& records, const DrawingTimeSource& source, DrawingScene& scene) {
    DrawingRestoreResult result;
    if (records.is_null()) {
        return result;
    }
    if (!records.is_array()) {
        throw core::TypeError("the saved drawings must be a list");
    }
    auto logger = core::get_logger("ovt.drawing.persistence");
    std::size_t position = 0;
    for (const Json& record : records) {
        ++position;
        try {
            DrawingObjectPtr item = restore_item(record, source);
            if (item == nullptr) {
                ++result.skipped;
                continue;
            }
            scene.add(item);
            ++result.restored;
        } catch (const std::exception& error) {
            ++result.failed;
            logger->warn("Saved drawing {} could not be restored: {}", position, error.what());
        }
    }
    if (result.failed > 0) {
        logger->warn("{}", result.notice());
    }
    return result;
}

}  // namespace tav::drawing
