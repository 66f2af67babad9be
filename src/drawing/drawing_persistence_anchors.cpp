// drawing/drawing_persistence_anchors.cpp
//
// The capture and re-projection half of drawing_persistence.
#include <cmath>
#include <exception>
#include <memory>
#include <string>

#include "core/Errors.hpp"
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

namespace tav::drawing {

namespace {

AnchorTime anchor_time_of(const std::optional<core::UtcTime>& time) {
    if (time) {
        return *time;
    }
    return std::monostate{};
}

TimeAnchor anchor_at(const DrawingTimeSource& source, double x, double price) {
    return TimeAnchor{anchor_time_of(timestamp_for_x(source, x)), price, is_outside_dataframe(source, x)};
}

std::shared_ptr<DrawingTimeAnchors> two_point_record(const DrawingTimeSource& source, std::string type, double x1,
                                                     double y1, double x2, double y2) {
    auto record = std::make_shared<DrawingTimeAnchors>();
    record->type = std::move(type);
    record->points = {anchor_at(source, x1, y1), anchor_at(source, x2, y2)};
    return record;
}

//! The point a kind needs; core::KeyError naming it when the record lacks it.
const TimeAnchor& point(const DrawingTimeAnchors& record, std::size_t index, const char* key) {
    if (index >= record.points.size()) {
        throw core::KeyError(key);
    }
    return record.points[index];
}

double x_of(const DrawingTimeSource& source, const TimeAnchor& anchor) {
    return nearest_x_for_timestamp(source, anchor.time, anchor.extrapolate);
}

// The three-point kinds name their points point_a, point_b, point_c.
constexpr const char* POINT_KEYS[] = {"point_a", "point_b", "point_c"};

}  // namespace

std::optional<core::UtcTime> timestamp_for_x(const DrawingTimeSource& source, double x) {
    return source.time_at(x);
}

double nearest_x_for_timestamp(const DrawingTimeSource& source, const AnchorTime& timestamp, bool /*extrapolate*/) {
    if (source.empty() || std::holds_alternative<std::monostate>(timestamp)) {
        return 0.0;
    }
    if (const double* number = std::get_if<double>(&timestamp)) {
        return *number;
    }
    return source.logical_at(std::get<core::UtcTime>(timestamp));
}

bool is_outside_dataframe(const DrawingTimeSource& source, double x) {
    const std::int64_t length = source.length();
    if (length <= 0) {
        return false;
    }
    return x < 0.0 || x > static_cast<double>(length - 1);
}

void capture_item(DrawingObject* item, const DrawingTimeSource& source) {
    if (item == nullptr || source.empty()) {
        return;
    }
    std::shared_ptr<DrawingTimeAnchors> record;
    if (const auto* line = dynamic_cast<const TrendLine*>(item)) {
        record = two_point_record(source, "trendline", line->x1(), line->y1(), line->x2(), line->y2());
    } else if (const auto* fib = dynamic_cast<const FibonacciRetracement*>(item)) {
        const auto& g = fib->geometry();
        record = two_point_record(source, "fibonacci_retracement", g.start_time, g.start_price, g.end_time,
                                  g.end_price);
    } else if (const auto* ext = dynamic_cast<const FibonacciExtension*>(item)) {
        const auto& g = ext->geometry();
        record = std::make_shared<DrawingTimeAnchors>();
        record->type = "fibonacci_extension";
        record->points = {anchor_at(source, g.anchor_a_time, g.anchor_a_price),
                          anchor_at(source, g.anchor_b_time, g.anchor_b_price),
                          anchor_at(source, g.anchor_c_time, g.anchor_c_price)};
    } else if (const auto* path = dynamic_cast<const PathTool*>(item)) {
        record = std::make_shared<DrawingTimeAnchors>();
        record->type = "path";
        record->points.reserve(path->anchors().size());
        for (const PathAnchor& a : path->anchors()) {
            record->points.push_back(anchor_at(source, a.time, a.price));
        }
    } else if (const auto* rect = dynamic_cast<const Rectangle*>(item)) {
        record = two_point_record(source, "rectangle", rect->x(), rect->y(), rect->x() + rect->width(),
                                  rect->y() + rect->height());
    } else if (const auto* rr = dynamic_cast<const RRTool*>(item)) {
        record = std::make_shared<DrawingTimeAnchors>();
        record->type = "rr";
        record->points = {anchor_at(source, rr->left_x(), 0.0), anchor_at(source, rr->right_x(), 0.0)};
        record->entry = rr->entry_price();
        record->stop = rr->stop_price();
        record->target = rr->target_price();
        record->direction = std::string(rr_direction_text(rr->direction()));
    } else if (const auto* horizontal = dynamic_cast<const HorizontalLine*>(item)) {
        record = std::make_shared<DrawingTimeAnchors>();
        record->type = "horizontal";
        record->price = horizontal->price();
    } else if (const auto* vertical = dynamic_cast<const VerticalLine*>(item)) {
        record = std::make_shared<DrawingTimeAnchors>();
        record->type = "vertical";
        record->points = {anchor_at(source, vertical->x(), 0.0)};
    } else {
        return;
    }
    item->set_time_price_anchors(std::move(record));
}

namespace {

bool capture_guarded(DrawingObject& item, const DrawingTimeSource& source) {
    try {
        capture_item(&item, source);
        return true;
    } catch (const std::exception& error) {
        core::get_logger("ovt.drawing.persistence")
            ->warn("Could not capture the time anchors of drawing {}: {}", item.object_id(), error.what());
        return false;
    }
}

}  // namespace

std::size_t capture_missing(const DrawingTimeSource& source, const DrawingScene& scene) {
    const DrawingSceneSnapshotPtr snapshot = scene.snapshot();
    std::size_t tried = 0;
    for (const DrawingObjectPtr& item : snapshot->objects()) {
        const auto& record = item->time_price_anchors();
        if (record != nullptr && !record->empty()) {
            continue;
        }
        ++tried;
        capture_guarded(*item, source);
    }
    return tried;
}

bool capture_all(const DrawingTimeSource& source, const DrawingScene& scene) {
    const DrawingSceneSnapshotPtr snapshot = scene.snapshot();
    for (const DrawingObjectPtr& item : snapshot->objects()) {
        capture_guarded(*item, source);
    }
    return !snapshot->objects().empty();
}

void remap_item(DrawingObject& item, const DrawingTimeSource& source) {
    const std::shared_ptr<const DrawingTimeAnchors> held = item.time_price_anchors();
    if (source.empty() || held == nullptr || held->empty()) {
        return;
    }
    const DrawingTimeAnchors& record = *held;
    const std::string& type = record.type;
    if (type == "trendline" || type == "fibonacci_retracement" || type == "rectangle") {
        const TimeAnchor& a = point(record, 0, "point_a");
        const TimeAnchor& b = point(record, 1, "point_b");
        const double xa = x_of(source, a);
        double xb = x_of(source, b);
        if (type == "trendline") {
            if (auto* line = dynamic_cast<TrendLine*>(&item)) {
                line->restore_geometry(TrendlineGeometry{xa, a.price, xb, b.price});
            }
        } else if (type == "fibonacci_retracement") {
            if (auto* fib = dynamic_cast<FibonacciRetracement*>(&item)) {
                fib->restore_geometry(FibonacciRetracementGeometry{xa, a.price, xb, b.price});
            }
        } else if (auto* rect = dynamic_cast<Rectangle*>(&item)) {
            // Two edges that land on one x (a coarser timeframe folding them
            // into one candle) keep the narrowest width the tool accepts, as
            // risk/reward drawings do, instead of being refused.
            if (std::abs(xb - xa) < RECTANGLE_MIN_WIDTH) {
                xb = xa + RECTANGLE_MIN_WIDTH + 1e-9;
            }
            rect->restore_geometry(RectangleGeometry{xa, a.price, xb, b.price});
        }
    } else if (type == "fibonacci_extension") {
        FibonacciExtensionGeometry g;
        const TimeAnchor& a = point(record, 0, POINT_KEYS[0]);
        const TimeAnchor& b = point(record, 1, POINT_KEYS[1]);
        const TimeAnchor& c = point(record, 2, POINT_KEYS[2]);
        g.anchor_a_time = x_of(source, a);
        g.anchor_a_price = a.price;
        g.anchor_b_time = x_of(source, b);
        g.anchor_b_price = b.price;
        g.anchor_c_time = x_of(source, c);
        g.anchor_c_price = c.price;
        if (auto* ext = dynamic_cast<FibonacciExtension*>(&item)) {
            ext->restore_geometry(g);
        }
    } else if (type == "path") {
        if (auto* path = dynamic_cast<PathTool*>(&item)) {
            PathGeometry g;
            g.anchors.reserve(record.points.size());
            for (const TimeAnchor& a : record.points) {
                g.anchors.push_back(PathAnchor{x_of(source, a), a.price});
            }
            path->restore_geometry(g);
        }
    } else if (type == "rr") {
        if (auto* rr = dynamic_cast<RRTool*>(&item)) {
            const double left = x_of(source, point(record, 0, "left"));
            double right = x_of(source, point(record, 1, "right"));
            if (right - left < RRTool::minimum_width) {
                right = left + RRTool::minimum_width + 1e-9;
            }
            RRGeometry g;
            g.left_time = left;
            g.right_time = right;
            g.entry_price = record.entry;
            g.stop_price = record.stop;
            g.target_price = record.target;
            g.direction = record.direction ? rr_direction_from_text(*record.direction) : rr->direction();
            rr->restore_geometry(g);
        }
    } else if (type == "horizontal") {
        if (auto* line = dynamic_cast<HorizontalLine*>(&item)) {
            // The ordinary price edit: a locked line keeps its price.
            line->setValue(record.price);
        }
    } else if (type == "vertical") {
        if (auto* line = dynamic_cast<VerticalLine*>(&item)) {
            line->restore_geometry(VerticalLineGeometry{x_of(source, point(record, 0, "time"))});
        }
    }
}

bool remap_all(const DrawingTimeSource& source, DrawingScene& scene) {
    const DrawingSceneSnapshotPtr snapshot = scene.snapshot();
    if (snapshot->objects().empty()) {
        return false;
    }
    std::size_t kept = 0;
    for (const DrawingObjectPtr& item : snapshot->objects()) {
        try {
            remap_item(*item, source);
        } catch (const std::exception& error) {
            // The tools validate before they store, so the drawing is still
            // where it was; one damaged record must not stop the switch.
            ++kept;
            core::get_logger("ovt.drawing.persistence")
                ->warn("Drawing {} kept its position: its time anchors could not be projected: {}",
                          item->object_id(), error.what());
        }
    }
    if (kept > 0) {
        core::get_logger("ovt.drawing.persistence")->warn("{} drawings kept their positions after a remap", kept);
    }
    scene.mark_all_geometry_changed();
    return true;
}

}  // namespace tav::drawing
