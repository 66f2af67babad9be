// drawing/RRTool.cpp
#include "drawing/RRTool.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/NumberText.hpp"
#include "drawing/DrawingErrors.hpp"
#include "drawing/RegionHitTester.hpp"
#include "drawing/SelectionManager.hpp"
#include "drawing/drawing_tool_values.hpp"

namespace tav::drawing {

namespace {

constexpr std::string_view RR_TOOL_NAME = "Risk/Reward";
constexpr double RR_INF = std::numeric_limits<double>::infinity();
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

int clamp_precision(int value, int maximum) { return std::clamp(value, 0, maximum); }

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

RRDirection direction_of(const core::Json* value) {
    if (value == nullptr || value->is_null()) {
        return RRDirection::LONG;
    }
    if (!value->is_string()) {
        throw ValueError("RR direction must be 'long' or 'short'");
    }
    return rr_direction_from_text(value->get<std::string>());
}

DrawingObjectPtr build_rr_tool(const core::Json& values, bool preview) {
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

const DrawingToolNames RRTool::NAMES{RR_TYPE_ID, RR_OBJECT_VERSION, "RRTool", RR_TOOL_NAME};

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

const property_fields::Fields<RRGeometry>& RRGeometry::fields() {
    static const property_fields::Fields<RRGeometry> table = {{"left_time", &RRGeometry::left_time},
                                                              {"right_time", &RRGeometry::right_time},
                                                              {"entry_price", &RRGeometry::entry_price},
                                                              {"stop_price", &RRGeometry::stop_price},
                                                              {"target_price", &RRGeometry::target_price}};
    return table;
}

const property_fields::Fields<RRAppearance>& RRAppearance::fields() {
    using A = RRAppearance;
    static const property_fields::Fields<A> table = {
        {"reward_color", &A::reward_color},
        {"risk_color", &A::risk_color},
        {"entry_color", &A::entry_color},
        {"border_color", &A::border_color},
        {"label_text_color", &A::label_text_color},
        {"label_background_color", &A::label_background_color},
        {"reward_fill_opacity", &A::reward_fill_opacity, 0.0, 1.0},
        {"risk_fill_opacity", &A::risk_fill_opacity, 0.0, 1.0},
        {"line_width", &A::line_width, DRAWING_MIN_LINE_WIDTH, DRAWING_MAX_LINE_WIDTH},
        {"line_style", &A::line_style},
        {"border_width", &A::border_width, DRAWING_MIN_LINE_WIDTH, DRAWING_MAX_LINE_WIDTH},
        {"overall_opacity", &A::overall_opacity, 0.0, 1.0},
        {"background_placement", &A::background_placement}};
    return table;
}

core::Json RRAppearance::to_json() const { return drawing_values::record_json(*this, fields()); }

RRAppearance RRAppearance::from_json(const core::Json& section) {
    return drawing_values::read_record(section, fields(), "RRAppearance");
}

const property_fields::Fields<RRLabelSettings>& RRLabelSettings::fields() {
    using L = RRLabelSettings;
    // A stored precision of any kind still lets the drawing show: it is read
    // leniently and kept within its range (drawing_form::whole_number).
    static const property_fields::Fields<L> table = {
        {"show_entry", &L::show_entry},
        {"show_stop", &L::show_stop},
        {"show_target", &L::show_target},
        {"show_risk", &L::show_risk},
        {"show_reward", &L::show_reward},
        {"show_ratio", &L::show_ratio},
        {"show_pips", &L::show_pips},
        {"show_percentage", &L::show_percentage},
        {"show_price", &L::show_price},
        {"show_price_axis_labels", &L::show_price_axis_labels},
        {"stats_visibility", &L::stats_visibility},
        {"compact_stats", &L::compact_stats},
        {"price_precision", &L::price_precision, 0.0, RR_MAX_PRICE_PRECISION},
        {"pip_precision", &L::pip_precision, 0.0, RR_MAX_STAT_PRECISION},
        {"percentage_precision", &L::percentage_precision, 0.0, RR_MAX_STAT_PRECISION},
        {"ratio_precision", &L::ratio_precision, 0.0, RR_MAX_STAT_PRECISION}};
    return table;
}

core::Json RRLabelSettings::to_json() const { return drawing_values::record_json(*this, fields()); }

RRLabelSettings RRLabelSettings::from_json(const core::Json& section) {
    return drawing_values::read_record(section, fields(), "RRLabelSettings");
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
    : DrawingTool(std::move(options), std::move(rr.appearance)),
      labels_(rr.labels.sanitized()),
      pip_size_(checked_pip_size(rr.pip_size)),
      minimum_price_increment_(checked_increment(rr.minimum_price_increment, pip_size_)),
      preview_(rr.preview) {
    restore_geometry({left_x, right_x, entry_price, stop_price, target_price, direction});
}

LongPositionTool::LongPositionTool(double entry_price, double stop_price, double target_price, double left_x,
                                   double right_x, DrawingObjectOptions options, RRToolOptions rr)
    : RRTool(entry_price, stop_price, target_price, left_x, right_x, RRDirection::LONG, std::move(options), std::move(rr)) {}

ShortPositionTool::ShortPositionTool(double entry_price, double stop_price, double target_price, double left_x,
                                     double right_x, DrawingObjectOptions options, RRToolOptions rr)
    : RRTool(entry_price, stop_price, target_price, left_x, right_x, RRDirection::SHORT, std::move(options), std::move(rr)) {}

void RRTool::validate(const RRGeometry& g, double increment, bool preview) {
    drawing_values::require_finite_geometry({g.left_time, g.right_time, g.entry_price, g.stop_price, g.target_price},
                                            "RR", preview);
    if (preview) {
        return;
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
    const auto side_text = [&](std::string& out, const char* name, double price, char sign, double pips,
                               double percent) {
        out.reserve(48);
        out = name;
        price_part(out, price);
        if (l.show_pips) {
            out += ' ';
            out += sign;
            append_fixed(out, pips, l.pip_precision);
            out += " pips";
        }
        if (l.show_percentage) {
            out += " (";
            out += sign;
            append_fixed(out, percent, l.percentage_precision);
            out += "%)";
        }
        trim(out);
    };
    side_text(texts.stop, "Stop", stop(), '-', risk_pips(), risk_percent());
    side_text(texts.target, "Target", target(), '+', reward_pips(), reward_percent());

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

bool RRTool::move_by(double dx, double dy) {
    RRGeometry g = geometry();
    g.left_time += dx;
    g.right_time += dx;
    g.entry_price += dy;
    g.stop_price += dy;
    g.target_price += dy;
    return set_geometry(g);
}

bool RRTool::set_entry(double price) {
    const double shift = price - entry();
    RRGeometry g = geometry();
    g.entry_price = price;
    g.stop_price += shift;
    g.target_price += shift;
    return try_set_geometry(g);
}

bool RRTool::set_stop(double price) {
    RRGeometry g = geometry();
    g.stop_price = price;
    return try_set_geometry(g);
}

bool RRTool::set_target(double price) {
    RRGeometry g = geometry();
    g.target_price = price;
    return try_set_geometry(g);
}

bool RRTool::set_left_time(double x) {
    RRGeometry g = geometry();
    g.left_time = std::min(x, g.right_time - minimum_width);
    // Far from zero, right - minimum_width can round back to within the
    // minimum of the right edge; step the stopped edge clear of it.
    while (std::isfinite(g.left_time) && g.right_time - g.left_time < minimum_width) {
        g.left_time = std::nextafter(g.left_time, -RR_INF);
    }
    return try_set_geometry(g);
}

bool RRTool::set_right_time(double x) {
    RRGeometry g = geometry();
    g.right_time = std::max(x, g.left_time + minimum_width);
    while (std::isfinite(g.right_time) && g.right_time - g.left_time < minimum_width) {
        g.right_time = std::nextafter(g.right_time, RR_INF);
    }
    return try_set_geometry(g);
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
    regions.push_back(handle_region("entry_level", centre, entry(), 1));
    regions.push_back(handle_region("stop_level", centre, stop(), 1));
    regions.push_back(handle_region("target_level", centre, target(), 1));
    regions.push_back(handle_region("left_width", left_time(), entry(), 2));
    regions.push_back(handle_region("right_width", right_time(), entry(), 2));
    regions.push_back(area_region("rr", "move_region", 5, HitRegion::Shape::NONE, b));
    regions.push_back(area_region("rr_body", "body", 10, HitRegion::Shape::AREA, b));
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
    model["appearance"] = appearance().to_json();
    return model;
}

core::Json RRTool::geometry_json() const {
    core::Json geometry = drawing_values::record_json(this->geometry(), RRGeometry::fields());
    geometry["direction"] = rr_direction_text(direction());
    return geometry;
}

core::Json RRTool::to_dict() const {
    const core::Json base = DrawingTool::to_dict();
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
    drawing_values::require_stated_type(payload, RR_TYPE_ID, "payload is not an RR drawing");
    const core::Json& section = drawing_form::section(payload, "geometry");
    const RRDirection direction = direction_of(core::find_key(section, "direction"));
    const RRGeometry g = drawing_values::read_required_numbers(section, RRGeometry::fields());
    const core::Json& formatting = drawing_form::section(payload, "formatting");
    RRToolOptions rr;
    rr.appearance = RRAppearance::from_json(drawing_form::section(payload, "appearance"));
    rr.labels = RRLabelSettings::from_json(drawing_form::section(payload, "labels"));
    // An older record without an increment measured to 0.00001 whatever its
    // pip; keep that rather than pip ÷ 10.
    rr.pip_size = drawing_values::form_number(formatting, "pip_size").value_or(RR_DEFAULT_PIP_SIZE);
    rr.minimum_price_increment =
        drawing_values::form_number(formatting, "minimum_price_increment").value_or(RR_DEFAULT_MINIMUM_PRICE_INCREMENT);
    DrawingObjectOptions options = drawing_form::read_options(payload, RR_TOOL_NAME);
    if (direction == RRDirection::SHORT) {
        return std::make_shared<ShortPositionTool>(g.entry_price, g.stop_price, g.target_price, g.left_time,
                                                   g.right_time, std::move(options), std::move(rr));
    }
    return std::make_shared<LongPositionTool>(g.entry_price, g.stop_price, g.target_price, g.left_time, g.right_time,
                                              std::move(options), std::move(rr));
}

void RRTool::restore_own_fields(const RRTool& source) {
    labels_ = source.labels_;
    pip_size_ = source.pip_size_;
    minimum_price_increment_ = source.minimum_price_increment_;
}

DrawingObjectPtr RRTool::create(const core::Json& values) { return build_rr_tool(values, false); }

DrawingObjectPtr RRTool::create_preview(const core::Json& values) { return build_rr_tool(values, true); }

void register_rr_tools(DrawingToolRegistry& registry) {
    const auto activation = [](const std::string& id, std::string name, RRDirection direction, std::string icon) {
        return DrawingToolActivationRow{id, "rr", true, std::move(name), std::move(icon),
                                        core::Json{{"direction", rr_direction_text(direction)}}};
    };
    register_drawing_tool<RRTool>(
        registry, {2, "Measurement", "R:R",
                   {"fill", "border", "labels", "stroke", "locking", "movable", "geometry", "rendering", "resizable",
                    "measurable", "visibility", "serialization", "editable_geometry"},
                   {"entry_level", "stop_level", "target_level", "left_width", "right_width"}, rr_property_schema(),
                   {activation(LONG_RR_ACTIVATION, "Long RR", RRDirection::LONG, "L"),
                    activation(SHORT_RR_ACTIVATION, "Short RR", RRDirection::SHORT, "S")},
                   &RRTool::create_preview});
}

}  // namespace tav::drawing
