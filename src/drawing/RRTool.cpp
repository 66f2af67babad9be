// drawing/RRTool.cpp
#include "drawing/RRTool.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/NumberText.hpp"
#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/RegionHitTester.hpp"
#include "drawing/SelectionManager.hpp"
#include "drawing/drawing_tool_values.hpp"

namespace tav::drawing {

namespace {

constexpr std::string_view RR_TOOL_NAME = "Risk/Reward";
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double HIT_TOLERANCE_PX = 7.0;

bool positive_finite(double value) { return std::isfinite(value) && value > 0.0; }

double checked_pip_size(double value) {
    if (!positive_finite(value)) {
        throw ValueError("pip_size must be a positive finite number");
    }
    return value;
}

double checked_increment(std::optional<double> value, double pip_size) {
    const double increment = value.value_or(pip_size / 10.0);
    if (!positive_finite(increment)) {
        throw ValueError("minimum_price_increment must be a positive finite number");
    }
    return increment;
}

bool flag(const core::Json& section, std::string_view key, bool fallback) {
    const core::Json* value = core::find_key(section, key);
    if (value == nullptr || value->is_null()) {
        return fallback;
    }
    if (!value->is_boolean()) {
        throw ValueError(std::string(key) + " must be true or false");
    }
    return value->get<bool>();
}

int clamp_precision(int value, int maximum) { return std::clamp(value, 0, maximum); }

// A stored precision of any kind: a drawing must still show, so nothing here
// refuses. Fractions are cut towards zero, as the property editor stores them.
int stored_precision(const core::Json& section, std::string_view key, int fallback, int maximum) {
    const core::Json* value = core::find_key(section, key);
    if (value == nullptr || !value->is_number()) {
        return fallback;
    }
    const double number = value->get<double>();
    if (!std::isfinite(number)) {
        return fallback;
    }
    return static_cast<int>(std::trunc(std::clamp(number, 0.0, static_cast<double>(maximum))));
}

// Fixed point with `digits` decimals, appended without a temporary string.
void append_fixed(std::string& out, double value, int digits) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    if (result.ec != std::errc{}) {
        out += core::format_fixed(value, digits);
        return;
    }
    out.append(buffer, result.ptr);
}

void trim(std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, first);
}

HitRegion handle(const char* id, double time, double price, int priority) {
    HitRegion region;
    region.id = id;
    region.kind = "handle";
    region.priority = priority;
    region.point = {time, price};
    return region;
}

std::optional<double> form_number(const core::Json& section, std::string_view key) {
    const core::Json* value = core::find_key(section, key);
    if (value == nullptr || value->is_null()) {
        return std::nullopt;
    }
    if (!value->is_number()) {
        throw ValueError(std::string(key) + " must be a number");
    }
    return value->get<double>();
}

RRDirection direction_of(const core::Json* value) {
    if (value == nullptr || value->is_null()) {
        return RRDirection::LONG;
    }
    if (!value->is_string()) {
        throw ValueError("RR direction must be 'long' or 'short'");
    }
    return rr_direction_from_text(value->get<std::string>());
}

DrawingObjectPtr build(const core::Json& values, bool preview) {
    constexpr std::string_view CALLABLE = "RRTool";
    drawing_values::refuse_unknown_names(values,
                                         {"entry_price", "stop_price", "target_price", "left_x", "right_x",
                                          "direction", "labels", "pip_size", "minimum_price_increment"},
                                         CALLABLE);
    const double entry = drawing_values::required_number(values, "entry_price", CALLABLE);
    const double stop = drawing_values::required_number(values, "stop_price", CALLABLE);
    const double target = drawing_values::required_number(values, "target_price", CALLABLE);
    const double left = drawing_values::required_number(values, "left_x", CALLABLE);
    const double right = drawing_values::required_number(values, "right_x", CALLABLE);
    RRToolOptions rr;
    rr.appearance = RRAppearance::from_json(drawing_form::section(values, "appearance"));
    rr.labels = RRLabelSettings::from_json(drawing_form::section(values, "labels"));
    rr.pip_size = drawing_values::optional_number(values, "pip_size", CALLABLE).value_or(RR_DEFAULT_PIP_SIZE);
    rr.minimum_price_increment = drawing_values::optional_number(values, "minimum_price_increment", CALLABLE);
    rr.preview = preview;
    const RRDirection direction = direction_of(core::find_key(values, "direction"));
    DrawingObjectOptions options = drawing_values::options(values, RR_TOOL_NAME);
    if (direction == RRDirection::SHORT) {
        return std::make_shared<ShortPositionTool>(entry, stop, target, left, right, std::move(options),
                                                   std::move(rr));
    }
    return std::make_shared<LongPositionTool>(entry, stop, target, left, right, std::move(options), std::move(rr));
}

}  // namespace

std::string_view rr_direction_text(RRDirection direction) noexcept {
    return direction == RRDirection::SHORT ? "short" : "long";
}

RRDirection rr_direction_from_text(std::string_view text) {
    if (text == "long") {
        return RRDirection::LONG;
    }
    if (text == "short") {
        return RRDirection::SHORT;
    }
    throw ValueError("RR direction must be 'long' or 'short': " + std::string(text));
}

// ---- records ---------------------------------------------------------------

core::Json RRAppearance::to_json() const {
    core::Json json = core::Json::object();
    json["reward_color"] = reward_color;
    json["risk_color"] = risk_color;
    json["entry_color"] = entry_color;
    json["border_color"] = border_color;
    json["label_text_color"] = label_text_color;
    json["label_background_color"] = label_background_color;
    json["reward_fill_opacity"] = reward_fill_opacity;
    json["risk_fill_opacity"] = risk_fill_opacity;
    json["line_width"] = line_width;
    json["line_style"] = line_style;
    json["border_width"] = border_width;
    json["overall_opacity"] = overall_opacity;
    json["background_placement"] = background_placement;
    return json;
}

RRAppearance RRAppearance::from_json(const core::Json& s) {
    drawing_form::refuse_unknown_fields(
        s,
        {"reward_color", "risk_color", "entry_color", "border_color", "label_text_color", "label_background_color",
         "reward_fill_opacity", "risk_fill_opacity", "line_width", "line_style", "border_width", "overall_opacity",
         "background_placement"},
        "RRAppearance");
    const RRAppearance d;
    RRAppearance a;
    a.reward_color = drawing_form::text_field(s, "reward_color", d.reward_color);
    a.risk_color = drawing_form::text_field(s, "risk_color", d.risk_color);
    a.entry_color = drawing_form::text_field(s, "entry_color", d.entry_color);
    a.border_color = drawing_form::text_field(s, "border_color", d.border_color);
    a.label_text_color = drawing_form::text_field(s, "label_text_color", d.label_text_color);
    a.label_background_color = drawing_form::text_field(s, "label_background_color", d.label_background_color);
    a.reward_fill_opacity = drawing_form::clamped_number(s, "reward_fill_opacity", d.reward_fill_opacity, 0.0, 1.0);
    a.risk_fill_opacity = drawing_form::clamped_number(s, "risk_fill_opacity", d.risk_fill_opacity, 0.0, 1.0);
    a.line_width =
        drawing_form::clamped_number(s, "line_width", d.line_width, DRAWING_MIN_LINE_WIDTH, DRAWING_MAX_LINE_WIDTH);
    a.line_style = drawing_form::text_field(s, "line_style", d.line_style);
    a.border_width = drawing_form::clamped_number(s, "border_width", d.border_width, DRAWING_MIN_LINE_WIDTH,
                                                  DRAWING_MAX_LINE_WIDTH);
    a.overall_opacity = drawing_form::clamped_number(s, "overall_opacity", d.overall_opacity, 0.0, 1.0);
    a.background_placement = flag(s, "background_placement", d.background_placement);
    return a;
}

core::Json RRLabelSettings::to_json() const {
    core::Json json = core::Json::object();
    json["show_entry"] = show_entry;
    json["show_stop"] = show_stop;
    json["show_target"] = show_target;
    json["show_risk"] = show_risk;
    json["show_reward"] = show_reward;
    json["show_ratio"] = show_ratio;
    json["show_pips"] = show_pips;
    json["show_percentage"] = show_percentage;
    json["show_price"] = show_price;
    json["show_price_axis_labels"] = show_price_axis_labels;
    json["stats_visibility"] = stats_visibility;
    json["compact_stats"] = compact_stats;
    json["price_precision"] = price_precision;
    json["pip_precision"] = pip_precision;
    json["percentage_precision"] = percentage_precision;
    json["ratio_precision"] = ratio_precision;
    return json;
}

RRLabelSettings RRLabelSettings::from_json(const core::Json& s) {
    drawing_form::refuse_unknown_fields(
        s,
        {"show_entry", "show_stop", "show_target", "show_risk", "show_reward", "show_ratio", "show_pips",
         "show_percentage", "show_price", "show_price_axis_labels", "stats_visibility", "compact_stats",
         "price_precision", "pip_precision", "percentage_precision", "ratio_precision"},
        "RRLabelSettings");
    const RRLabelSettings d;
    RRLabelSettings l;
    l.show_entry = flag(s, "show_entry", d.show_entry);
    l.show_stop = flag(s, "show_stop", d.show_stop);
    l.show_target = flag(s, "show_target", d.show_target);
    l.show_risk = flag(s, "show_risk", d.show_risk);
    l.show_reward = flag(s, "show_reward", d.show_reward);
    l.show_ratio = flag(s, "show_ratio", d.show_ratio);
    l.show_pips = flag(s, "show_pips", d.show_pips);
    l.show_percentage = flag(s, "show_percentage", d.show_percentage);
    l.show_price = flag(s, "show_price", d.show_price);
    l.show_price_axis_labels = flag(s, "show_price_axis_labels", d.show_price_axis_labels);
    l.stats_visibility = drawing_form::text_field(s, "stats_visibility", d.stats_visibility);
    l.compact_stats = flag(s, "compact_stats", d.compact_stats);
    l.price_precision = stored_precision(s, "price_precision", d.price_precision, RR_MAX_PRICE_PRECISION);
    l.pip_precision = stored_precision(s, "pip_precision", d.pip_precision, RR_MAX_STAT_PRECISION);
    l.percentage_precision =
        stored_precision(s, "percentage_precision", d.percentage_precision, RR_MAX_STAT_PRECISION);
    l.ratio_precision = stored_precision(s, "ratio_precision", d.ratio_precision, RR_MAX_STAT_PRECISION);
    return l;
}

RRLabelSettings RRLabelSettings::sanitized() const {
    RRLabelSettings l = *this;
    l.price_precision = clamp_precision(price_precision, RR_MAX_PRICE_PRECISION);
    l.pip_precision = clamp_precision(pip_precision, RR_MAX_STAT_PRECISION);
    l.percentage_precision = clamp_precision(percentage_precision, RR_MAX_STAT_PRECISION);
    l.ratio_precision = clamp_precision(ratio_precision, RR_MAX_STAT_PRECISION);
    return l;
}

core::Json RRLabelTexts::to_json() const {
    core::Json json = core::Json::object();
    json["entry"] = entry;
    json["stop"] = stop;
    json["target"] = target;
    json["risk"] = risk;
    json["reward"] = reward;
    json["ratio"] = ratio;
    return json;
}

const core::Json& rr_property_schema() {
    static const core::Json schema = [] {
        core::Json s = drawing_values::editable_schema({{"geometry.left_time", "Geometry"},
                                                        {"geometry.right_time", "Geometry"},
                                                        {"geometry.entry_price", "Geometry"},
                                                        {"geometry.stop_price", "Geometry"},
                                                        {"geometry.target_price", "Geometry"}});
        s["geometry.direction"] = core::Json{{"category", "Geometry"}, {"read_only", true}};
        s["rr.default_creation_ratio"] = core::Json{{"category", "Templates & Defaults"}, {"editable", true}};
        return s;
    }();
    return schema;
}

// ---- the drawing -----------------------------------------------------------

RRTool::RRTool(double entry_price, double stop_price, double target_price, double left_x, double right_x,
               RRDirection direction, DrawingObjectOptions options, RRToolOptions rr)
    : DrawingObject(std::move(options), RR_TOOL_NAME),
      appearance_(std::move(rr.appearance)),
      labels_(rr.labels.sanitized()),
      pip_size_(checked_pip_size(rr.pip_size)),
      minimum_price_increment_(checked_increment(rr.minimum_price_increment, pip_size_)),
      preview_(rr.preview),
      geometry_{left_x, right_x, entry_price, stop_price, target_price, direction} {
    validate(geometry_, minimum_price_increment_, preview_);
}

void RRTool::validate(const RRGeometry& g, double increment, bool preview) {
    const bool finite = std::isfinite(g.left_time) && std::isfinite(g.right_time) && std::isfinite(g.entry_price) &&
                        std::isfinite(g.stop_price) && std::isfinite(g.target_price);
    if (preview) {
        if (!finite) {
            throw ValueError("RR preview geometry values must be finite");
        }
        return;
    }
    if (!finite) {
        throw ValueError("RR geometry values must be finite");
    }
    if (g.right_time - g.left_time < minimum_width) {
        throw ValueError("RR right_time must be at least one chart unit after left_time");
    }
    if (g.direction == RRDirection::LONG) {
        if (g.entry_price - g.stop_price < increment) {
            throw ValueError("Long RR Stop must be below Entry");
        }
        if (g.target_price - g.entry_price < increment) {
            throw ValueError("Long RR Target must be above Entry");
        }
    } else {
        if (g.stop_price - g.entry_price < increment) {
            throw ValueError("Short RR Stop must be above Entry");
        }
        if (g.entry_price - g.target_price < increment) {
            throw ValueError("Short RR Target must be below Entry");
        }
    }
}

std::vector<std::string> RRTool::handle_ids() const {
    return {"entry_level", "stop_level", "target_level", "left_width", "right_width"};
}

std::string RRTool::debug_repr() const {
    return "RRTool(object_id='" + object_id() + "', direction='" + std::string(rr_direction_text(direction())) +
           "')";
}

double RRTool::risk_price() const noexcept { return std::abs(entry() - stop()); }
double RRTool::reward_price() const noexcept { return std::abs(target() - entry()); }
double RRTool::risk_pips() const noexcept { return risk_price() / pip_size_; }
double RRTool::reward_pips() const noexcept { return reward_price() / pip_size_; }

double RRTool::risk_percent() const noexcept {
    return entry() == 0.0 ? 0.0 : risk_price() / std::abs(entry()) * 100.0;
}

double RRTool::reward_percent() const noexcept {
    return entry() == 0.0 ? 0.0 : reward_price() / std::abs(entry()) * 100.0;
}

double RRTool::reward_risk() const noexcept {
    const double risk = risk_price();
    return risk == 0.0 ? 0.0 : reward_price() / risk;
}

RRLabelTexts RRTool::label_texts() const {
    const RRLabelSettings& l = labels_;
    RRLabelTexts texts;
    const auto price_part = [&](std::string& out, double value) {
        if (l.show_price) {
            out += ' ';
            append_fixed(out, value, l.price_precision);
        }
    };

    texts.entry = "Entry";
    price_part(texts.entry, entry());

    // The signs are fixed texts: the stop side loses, the target side gains,
    // whichever way the trade points.
    texts.stop.reserve(48);
    texts.stop = "Stop";
    price_part(texts.stop, stop());
    if (l.show_pips) {
        texts.stop += " -";
        append_fixed(texts.stop, risk_pips(), l.pip_precision);
        texts.stop += " pips";
    }
    if (l.show_percentage) {
        texts.stop += " (-";
        append_fixed(texts.stop, risk_percent(), l.percentage_precision);
        texts.stop += "%)";
    }
    trim(texts.stop);

    texts.target.reserve(48);
    texts.target = "Target";
    price_part(texts.target, target());
    if (l.show_pips) {
        texts.target += " +";
        append_fixed(texts.target, reward_pips(), l.pip_precision);
        texts.target += " pips";
    }
    if (l.show_percentage) {
        texts.target += " (+";
        append_fixed(texts.target, reward_percent(), l.percentage_precision);
        texts.target += "%)";
    }
    trim(texts.target);

    texts.risk = "Risk ";
    append_fixed(texts.risk, risk_pips(), l.pip_precision);
    texts.risk += " pips";

    texts.reward = "Reward ";
    append_fixed(texts.reward, reward_pips(), l.pip_precision);
    texts.reward += " pips";

    texts.ratio = "R:R ";
    append_fixed(texts.ratio, reward_risk(), l.ratio_precision);
    return texts;
}

DrawingBounds RRTool::bounds() const {
    return {left_time(), right_time(), std::min({entry(), stop(), target()}), std::max({entry(), stop(), target()})};
}

bool RRTool::set_geometry(const RRGeometry& geometry) {
    if (locked) {
        return false;
    }
    validate(geometry, minimum_price_increment_, preview_);
    if (geometry == geometry_) {
        return false;
    }
    geometry_ = geometry;
    touch_metadata();
    return true;
}

void RRTool::restore_geometry(const RRGeometry& geometry) {
    validate(geometry, minimum_price_increment_, preview_);
    geometry_ = geometry;
}

bool RRTool::try_geometry(const RRGeometry& candidate) {
    try {
        return set_geometry(candidate);
    } catch (const ValueError&) {
        return false;
    }
}

bool RRTool::move_by(double dx, double dy) {
    RRGeometry g = geometry_;
    g.left_time += dx;
    g.right_time += dx;
    g.entry_price += dy;
    g.stop_price += dy;
    g.target_price += dy;
    return set_geometry(g);
}

bool RRTool::set_entry(double price) {
    const double shift = price - entry();
    RRGeometry g = geometry_;
    g.entry_price = price;
    g.stop_price += shift;
    g.target_price += shift;
    return try_geometry(g);
}

bool RRTool::set_stop(double price) {
    RRGeometry g = geometry_;
    g.stop_price = price;
    return try_geometry(g);
}

bool RRTool::set_target(double price) {
    RRGeometry g = geometry_;
    g.target_price = price;
    return try_geometry(g);
}

bool RRTool::set_left_time(double x) {
    RRGeometry g = geometry_;
    g.left_time = std::min(x, g.right_time - minimum_width);
    // Far from zero, right - minimum_width can round back to within the
    // minimum of the right edge; step the stopped edge clear of it.
    while (std::isfinite(g.left_time) && g.right_time - g.left_time < minimum_width) {
        g.left_time = std::nextafter(g.left_time, -INF);
    }
    return try_geometry(g);
}

bool RRTool::set_right_time(double x) {
    RRGeometry g = geometry_;
    g.right_time = std::max(x, g.left_time + minimum_width);
    while (std::isfinite(g.right_time) && g.right_time - g.left_time < minimum_width) {
        g.right_time = std::nextafter(g.right_time, INF);
    }
    return try_geometry(g);
}

bool RRTool::resize(std::string_view handle_id, double x, double y) {
    if (handle_id == "entry_level" || handle_id == "rr_entry") {
        return set_entry(y);
    }
    if (handle_id == "stop_level" || handle_id == "rr_stop") {
        return set_stop(y);
    }
    if (handle_id == "target_level" || handle_id == "rr_target") {
        return set_target(y);
    }
    if (handle_id == "left_width" || handle_id == "rr_left") {
        return set_left_time(x);
    }
    if (handle_id == "right_width" || handle_id == "rr_right") {
        return set_right_time(x);
    }
    throw ValueError("unknown RR handle: " + std::string(handle_id));
}

std::vector<HitRegion> RRTool::hit_regions() const {
    const double centre = (left_time() + right_time()) / 2.0;
    const DrawingBounds b = bounds();
    std::vector<HitRegion> regions;
    regions.reserve(7);
    regions.push_back(handle("entry_level", centre, entry(), 1));
    regions.push_back(handle("stop_level", centre, stop(), 1));
    regions.push_back(handle("target_level", centre, target(), 1));
    regions.push_back(handle("left_width", left_time(), entry(), 2));
    regions.push_back(handle("right_width", right_time(), entry(), 2));
    HitRegion move;
    move.id = "rr";
    move.kind = "move_region";
    move.priority = 5;
    move.shape = HitRegion::Shape::NONE;
    move.area = b;
    regions.push_back(std::move(move));
    HitRegion body;
    body.id = "rr_body";
    body.kind = "body";
    body.priority = 10;
    body.shape = HitRegion::Shape::AREA;
    body.area = b;
    regions.push_back(std::move(body));
    return regions;
}

std::optional<std::string> RRTool::hit_test(double x, double y, const DrawingView& chart,
                                            const SelectionManager* selection) const {
    if (!visible) {
        return std::nullopt;
    }
    const double x_tol = (chart.x_max - chart.x_min) / std::max(chart.width, 1.0) * HIT_TOLERANCE_PX;
    const double y_tol = (chart.price_max - chart.price_min) / std::max(chart.height, 1.0) * HIT_TOLERANCE_PX;
    const bool is_selected = selection != nullptr ? selected(*selection) : selected();
    if (is_selected && !locked) {
        const double centre = (left_time() + right_time()) / 2.0;
        const struct {
            const char* id;
            double time;
            double price;
        } handles[] = {{"entry_level", centre, entry()},
                       {"stop_level", centre, stop()},
                       {"target_level", centre, target()},
                       {"left_width", left_time(), entry()},
                       {"right_width", right_time(), entry()}};
        for (const auto& h : handles) {
            if (std::abs(x - h.time) <= x_tol && std::abs(y - h.price) <= y_tol) {
                return std::string(h.id);
            }
        }
    }
    const DrawingBounds b = bounds();
    if (x >= b.left - x_tol && x <= b.right + x_tol &&
        (std::abs(y - entry()) <= y_tol || std::abs(y - stop()) <= y_tol || std::abs(y - target()) <= y_tol)) {
        return std::string("rr");
    }
    if (y >= b.bottom - y_tol && y <= b.top + y_tol &&
        (std::abs(x - b.left) <= x_tol || std::abs(x - b.right) <= x_tol)) {
        return std::string("rr");
    }
    if (x >= b.left && x <= b.right && y >= b.bottom && y <= b.top) {
        return std::string("rr_body");
    }
    return std::nullopt;
}

core::Json RRTool::render_model() const {
    const DrawingBounds b = bounds();
    core::Json bounds_json = core::Json::array({b.left, b.right, b.bottom, b.top});
    core::Json reward = core::Json::object();
    reward["role"] = "reward";
    reward["left_time"] = left_time();
    reward["right_time"] = right_time();
    reward["low_price"] = std::min(entry(), target());
    reward["high_price"] = std::max(entry(), target());
    core::Json risk = core::Json::object();
    risk["role"] = "risk";
    risk["left_time"] = left_time();
    risk["right_time"] = right_time();
    risk["low_price"] = std::min(entry(), stop());
    risk["high_price"] = std::max(entry(), stop());
    core::Json model = core::Json::object();
    model["bounds"] = std::move(bounds_json);
    model["zones"] = core::Json::array({std::move(reward), std::move(risk)});
    model["levels"] = core::Json::array({core::Json{{"role", "entry"}, {"price", entry()}},
                                         core::Json{{"role", "stop"}, {"price", stop()}},
                                         core::Json{{"role", "target"}, {"price", target()}}});
    model["labels"] = label_texts().to_json();
    model["appearance"] = appearance_.to_json();
    return model;
}

core::Json RRTool::to_dict() const {
    core::Json geometry = core::Json::object();
    geometry["left_time"] = geometry_.left_time;
    geometry["right_time"] = geometry_.right_time;
    geometry["entry_price"] = geometry_.entry_price;
    geometry["stop_price"] = geometry_.stop_price;
    geometry["target_price"] = geometry_.target_price;
    geometry["direction"] = rr_direction_text(geometry_.direction);
    const core::Json base = envelope(std::move(geometry), appearance_.to_json());
    // The labels follow the appearance; the formatting precedes the extensions.
    core::Json form = core::Json::object();
    for (const auto& [key, value] : base.items()) {
        if (key == "extensions") {
            form["formatting"] =
                core::Json{{"pip_size", pip_size_}, {"minimum_price_increment", minimum_price_increment_}};
        }
        form[key] = value;
        if (key == "appearance") {
            form["labels"] = labels_.to_json();
        }
    }
    return form;
}

std::shared_ptr<RRTool> RRTool::from_dict(const core::Json& payload) {
    const core::Json* type = payload.is_object() ? core::find_key(payload, "type_id") : nullptr;
    if (type == nullptr || !type->is_string() || type->get<std::string>() != RR_TYPE_ID) {
        throw ValueError("payload is not an RR drawing");
    }
    const core::Json& g = drawing_form::section(payload, "geometry");
    const RRDirection direction = direction_of(core::find_key(g, "direction"));
    const double left = drawing_form::required_number(g, "left_time");
    const double right = drawing_form::required_number(g, "right_time");
    const double entry = drawing_form::required_number(g, "entry_price");
    const double stop = drawing_form::required_number(g, "stop_price");
    const double target = drawing_form::required_number(g, "target_price");
    const core::Json& formatting = drawing_form::section(payload, "formatting");
    RRToolOptions rr;
    rr.appearance = RRAppearance::from_json(drawing_form::section(payload, "appearance"));
    rr.labels = RRLabelSettings::from_json(drawing_form::section(payload, "labels"));
    // An older record without an increment measured to 0.00001 whatever its
    // pip; keep that rather than pip ÷ 10.
    rr.pip_size = form_number(formatting, "pip_size").value_or(RR_DEFAULT_PIP_SIZE);
    rr.minimum_price_increment =
        form_number(formatting, "minimum_price_increment").value_or(RR_DEFAULT_MINIMUM_PRICE_INCREMENT);
    DrawingObjectOptions options = drawing_form::read_options(payload, RR_TOOL_NAME);
    if (direction == RRDirection::SHORT) {
        return std::make_shared<ShortPositionTool>(entry, stop, target, left, right, std::move(options),
                                                   std::move(rr));
    }
    return std::make_shared<LongPositionTool>(entry, stop, target, left, right, std::move(options), std::move(rr));
}

void RRTool::restore_from_dict(const core::Json& payload) {
    std::shared_ptr<RRTool> source = from_dict(payload);
    geometry_ = source->geometry_;
    appearance_ = source->appearance_;
    labels_ = source->labels_;
    pip_size_ = source->pip_size_;
    minimum_price_increment_ = source->minimum_price_increment_;
    copy_common_from(*source);
}

DrawingObjectPtr RRTool::create(const core::Json& values) { return build(values, false); }

DrawingObjectPtr RRTool::create_preview(const core::Json& values) { return build(values, true); }

void register_rr_tools(DrawingToolRegistry& registry) {
    if (registry.find_definition(RR_TYPE_ID) == nullptr) {
        DrawingToolDefinitionFields d;
        d.type_id = RR_TYPE_ID;
        d.display_name = "Risk/Reward";
        d.factory = &RRTool::create;
        d.creation = DrawingCreationDescriptor{2, true, true};
        d.capabilities = {"fill",      "border",   "labels",     "stroke",        "locking",
                          "movable",   "geometry", "rendering",  "resizable",     "measurable",
                          "visibility", "serialization", "editable_geometry"};
        d.handle_ids = {"entry_level", "stop_level", "target_level", "left_width", "right_width"};
        d.property_schema = rr_property_schema();
        d.geometry_behavior = [](const DrawingObject& item) {
            const auto& g = dynamic_cast<const RRTool&>(item).geometry();
            return core::Json{{"left_time", g.left_time},       {"right_time", g.right_time},
                              {"entry_price", g.entry_price},   {"stop_price", g.stop_price},
                              {"target_price", g.target_price}, {"direction", rr_direction_text(g.direction)}};
        };
        set_object_services(d);
        d.preview_factory = &RRTool::create_preview;
        d.category = "Measurement";
        d.icon = "R:R";
        registry.register_definition(DrawingToolDefinition(std::move(d)));
    }
    const struct {
        const std::string& id;
        const char* name;
        RRDirection direction;
        const char* icon;
    } activations[] = {{LONG_RR_ACTIVATION, "Long RR", RRDirection::LONG, "L"},
                       {SHORT_RR_ACTIVATION, "Short RR", RRDirection::SHORT, "S"}};
    for (const auto& entry : activations) {
        if (registry.find_activation(entry.id) != nullptr) {
            continue;
        }
        DrawingToolActivationFields a;
        a.activation_id = entry.id;
        a.display_name = entry.name;
        a.type_id = RR_TYPE_ID;
        a.defaults = core::Json{{"direction", rr_direction_text(entry.direction)}};
        a.category = "Measurement";
        a.icon = entry.icon;
        a.default_favorite = true;
        a.interaction_mode = "rr";
        registry.register_activation(DrawingToolActivation(std::move(a)));
    }
}

}  // namespace tav::drawing
