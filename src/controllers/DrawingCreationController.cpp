// controllers/DrawingCreationController.cpp
#include "controllers/DrawingCreationController.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>

#include "controllers/DrawingSnapManager.hpp"
#include "controllers/controller_guard.hpp"
#include "core/Log.hpp"
#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingObjectManager.hpp"
#include "drawing/DrawingPropertyModel.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/DrawingSceneCommand.hpp"
#include "drawing/DrawingTemplateStore.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/FibonacciExtension.hpp"
#include "drawing/FibonacciRetracement.hpp"
#include "drawing/HorizontalLine.hpp"
#include "drawing/PathTool.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/Rectangle.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/VerticalLine.hpp"
#include "drawing/drawing_persistence.hpp"

namespace tav::controllers {

using drawing::DrawingObjectPtr;
using core::Json;

namespace {

bool snapped_mode(std::string_view mode) {
    return mode == MODE_TRENDLINE || mode == MODE_PATH || mode == MODE_FIBONACCI_RETRACEMENT ||
           mode == MODE_FIBONACCI_EXTENSION;
}

Json two_point_geometry(const DrawingCreationPoint& a, const DrawingCreationPoint& b) {
    return Json{{"x1", a.x}, {"y1", a.y}, {"x2", b.x}, {"y2", b.y}};
}

Json three_point_geometry(const DrawingCreationPoint& a, const DrawingCreationPoint& b,
                          const DrawingCreationPoint& c) {
    return Json{{"x1", a.x}, {"y1", a.y}, {"x2", b.x}, {"y2", b.y}, {"x3", c.x}, {"y3", c.y}};
}

Json path_geometry(const std::vector<DrawingCreationPoint>& points) {
    Json anchors = Json::array();
    for (const DrawingCreationPoint& p : points) {
        anchors.push_back(Json::array({p.x, p.y}));
    }
    return Json{{"anchors", std::move(anchors)}};
}

Json rr_values(const RRPointerGeometry& g) {
    return Json{{"entry_price", g.entry_price},
                {"stop_price", g.stop_price},
                {"target_price", g.target_price},
                {"left_x", g.left_x},
                {"right_x", g.right_x}};
}

const std::string& activation_for_mode(std::string_view mode) {
    static const std::string none;
    if (mode == MODE_TRENDLINE) {
        return drawing::TRENDLINE_ACTIVATION;
    }
    if (mode == MODE_FIBONACCI_RETRACEMENT) {
        return drawing::FIBONACCI_RETRACEMENT_ACTIVATION;
    }
    if (mode == MODE_HORIZONTAL) {
        return drawing::HORIZONTAL_LINE_ACTIVATION;
    }
    if (mode == MODE_VERTICAL) {
        return drawing::VERTICAL_LINE_ACTIVATION;
    }
    return none;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

auto logger() { return core::get_logger(CONTROLLER_LOGGER); }

}  // namespace

DrawingCreationController::DrawingCreationController(Services services)
    : registry_(services.registry != nullptr ? services.registry : &drawing::drawing_tool_registry()),
      templates_(services.templates != nullptr ? services.templates : &drawing::drawing_template_store()),
      objects_(services.objects != nullptr ? services.objects : &drawing::object_manager()),
      dispatcher_(services.dispatcher != nullptr ? services.dispatcher : &drawing::drawing_command_dispatcher()),
      snap_(services.snap != nullptr ? services.snap : &drawing_snap_manager()),
      scene_(&drawing::drawing_scene()),
      scene_alive_(drawing::drawing_scene().lifetime()) {}

void DrawingCreationController::configure(const std::shared_ptr<DrawingControllerChart>& chart,
                                          drawing::DrawingScene* scene, CandleFrameProvider frame_provider,
                                          TimeDomainProvider time_provider) {
    chart_ = chart;
    scene_ = scene != nullptr ? scene : &drawing::drawing_scene();
    scene_alive_ = scene_->lifetime();
    dataframe_provider = std::move(frame_provider);
    time_domain_provider = std::move(time_provider);
}

drawing::DrawingScene* DrawingCreationController::scene() const noexcept {
    return scene_alive_.expired() ? nullptr : scene_;
}

const core::CandleSeries* DrawingCreationController::current_frame() const {
    return dataframe_provider ? dataframe_provider() : nullptr;
}

std::optional<drawing::DrawingTimeSource> DrawingCreationController::time_source() const {
    if (time_domain_provider) {
        return time_domain_provider();
    }
    if (const core::CandleSeries* frame = current_frame()) {
        return drawing::DrawingTimeSource::candle_table(*frame);
    }
    return std::nullopt;
}

// --- points ------------------------------------------------------------------------------------

DrawingCreationPoint DrawingCreationController::chart_space_point(double x, double y) {
    if (std::shared_ptr<DrawingControllerChart> target = chart_.lock()) {
        target->ensure_chart_space_for_x(x);
    }
    return DrawingCreationPoint{x, y};
}

DrawingCreationPoint DrawingCreationController::resolve_snap_point(double x, double y) const {
    std::shared_ptr<DrawingControllerChart> target = chart_.lock();
    const SnapResult result = snap_->resolve(x, y, current_frame(), target.get());
    return DrawingCreationPoint{result.x, result.y};
}

void DrawingCreationController::capture_anchor(drawing::DrawingObject* item) const {
    if (item == nullptr) {
        return;
    }
    std::optional<drawing::DrawingTimeSource> source = time_source();
    if (!source) {
        return;
    }
    try {
        drawing::capture_item(item, *source);
    } catch (const std::exception& error) {
        // The drawing stays where it was drawn; the next capture pass retries.
        logger()->warn("time anchors of {} not captured: {}", item->debug_repr(), error.what());
    }
}

void DrawingCreationController::invalidate_preview() const {
    if (std::shared_ptr<DrawingControllerChart> target = chart_.lock()) {
        if (!target->invalidate_drawing_preview()) {
            target->update();
        }
    }
}

// --- arming --------------------------------------------------------------------------------------

void DrawingCreationController::arm(std::string_view mode) {
    cancel_current_creation();
    drawing_mode = std::string(mode);
}

void DrawingCreationController::set_trendline() { arm(MODE_TRENDLINE); }
void DrawingCreationController::set_path() { arm(MODE_PATH); }
void DrawingCreationController::set_fibonacci_retracement() { arm(MODE_FIBONACCI_RETRACEMENT); }
void DrawingCreationController::set_fibonacci_extension() { arm(MODE_FIBONACCI_EXTENSION); }
void DrawingCreationController::set_horizontal() { arm(MODE_HORIZONTAL); }
void DrawingCreationController::set_vertical() { arm(MODE_VERTICAL); }
void DrawingCreationController::set_rectangle() { arm(MODE_RECTANGLE); }

void DrawingCreationController::set_rr(std::string_view trade_type) {
    const std::string& id = lower(trade_type) == "short" ? drawing::SHORT_RR_ACTIVATION : drawing::LONG_RR_ACTIVATION;
    const drawing::DrawingToolActivation& activation = registry_->activation(id);
    std::string direction = "long";
    if (const Json* given = core::find_key(activation.defaults(), "direction"); given != nullptr && given->is_string()) {
        direction = given->get<std::string>();
    }
    arm(MODE_RR);
    rr_activation_id = id;
    position_trade_type = std::move(direction);
}

void DrawingCreationController::set_cursor() {
    cancel_current_creation();
    drawing_mode.reset();
}

bool DrawingCreationController::activate_registered_tool(std::string_view tool_id) {
    const drawing::DrawingToolActivation& activation = registry_->activation(tool_id);
    const std::string& mode = activation.interaction_mode();
    if (mode == MODE_RR) {
        std::string direction = "long";
        if (const Json* given = core::find_key(activation.defaults(), "direction");
            given != nullptr && given->is_string()) {
            direction = given->get<std::string>();
        }
        set_rr(direction);
        return true;
    }
    if (mode == MODE_TRENDLINE || mode == MODE_PATH || mode == MODE_FIBONACCI_RETRACEMENT ||
        mode == MODE_FIBONACCI_EXTENSION || mode == MODE_HORIZONTAL || mode == MODE_VERTICAL ||
        mode == MODE_RECTANGLE) {
        arm(mode);
        return true;
    }
    return false;
}

// --- cancelling and Escape -----------------------------------------------------------------------

void DrawingCreationController::remove_preview(DrawingObjectPtr& preview) noexcept {
    if (!preview) {
        return;
    }
    DrawingObjectPtr item = std::move(preview);
    preview.reset();
    if (std::shared_ptr<DrawingControllerChart> target = chart_.lock()) {
        try {
            item->remove_from_chart(*target);
        } catch (const std::exception& error) {
            logger()->warn("preview {} not removed from the chart: {}", item->debug_repr(), error.what());
        }
    }
}

void DrawingCreationController::cancel_current_creation() noexcept {
    remove_preview(rr_preview);
    remove_preview(preview_line);
    remove_preview(preview_rectangle);
    remove_preview(preview_path);
    remove_preview(fib_extension_preview);
    click_point_1.reset();
    click_point_2.reset();
    rr_entry.reset();
    rr_stop.reset();
    rr_target.reset();
    path_points.clear();
    fib_extension_points.clear();
}

bool DrawingCreationController::creation_pending() const noexcept {
    return click_point_1 || click_point_2 || rr_entry || rr_stop || rr_preview || preview_line ||
           preview_rectangle || preview_path || fib_extension_preview || !path_points.empty() ||
           !fib_extension_points.empty();
}

bool DrawingCreationController::handle_escape() noexcept {
    if (creation_pending()) {
        cancel_current_creation();
        return true;
    }
    if (drawing_mode) {
        drawing_mode.reset();
        return true;
    }
    return false;
}

bool DrawingCreationController::finish_path_creation() noexcept {
    bool created = false;
    run_controller_guarded(
        "finishing a path", [&] { created = finish_path(); }, [this] { cancel_current_creation(); });
    return created;
}

bool DrawingCreationController::finish_path() {
    if (!mode_is(MODE_PATH)) {
        return false;
    }
    remove_preview(preview_path);
    if (path_points.size() < drawing::PATH_MIN_ANCHORS) {
        cancel_current_creation();
        if (!keep_drawing_mode) {
            drawing_mode.reset();
        }
        return false;
    }
    if (!commit(drawing::PATH_ACTIVATION, path_geometry(path_points), CREATE_PATH_LABEL, preview_path)) {
        return false;
    }
    path_points.clear();
    finish_commit();
    return true;
}

// --- templates and previews ------------------------------------------------------------------------

void DrawingCreationController::apply_default_template(drawing::DrawingObject& item) const {
    std::optional<drawing::DrawingTemplate> found = templates_->default_for(item.type_id());
    if (!found) {
        return;
    }
    const drawing::PropertyFramework* framework = drawing::drawing_property_model().framework_for(&item);
    if (framework == nullptr) {
        return;
    }
    try {
        framework->apply(item, found->values, std::nullopt, false);
    } catch (const std::exception& error) {
        // The framework refuses a draft before changing anything, so the
        // drawing keeps the tool's defaults; the tool stays usable.
        if (refused_templates_.insert(found->template_id).second) {
            logger()->warn("default template \"{}\" of {} not applied: {}", found->name, item.type_id(),
                              error.what());
        }
    }
}

DrawingObjectPtr DrawingCreationController::create_preview(const std::string& activation_id, const Json& geometry) {
    DrawingObjectPtr preview = registry_->create_preview(activation_id, geometry);
    apply_default_template(*preview);
    if (std::shared_ptr<DrawingControllerChart> target = chart_.lock()) {
        preview->add_to_chart(*target);
    }
    return preview;
}

void DrawingCreationController::update_preview(double x, double y) {
    if (!drawing_mode) {
        return;
    }
    const std::string& mode = *drawing_mode;
    if (mode == MODE_FIBONACCI_EXTENSION) {
        update_fibonacci_extension_preview(x, y);
        return;
    }
    if (mode == MODE_PATH) {
        update_path_preview(x, y);
        return;
    }
    if (mode == MODE_RR) {
        update_rr_preview(x, y);
        return;
    }
    if (mode == MODE_TRENDLINE || mode == MODE_FIBONACCI_RETRACEMENT) {
        if (!click_point_1) {
            return;
        }
        const DrawingCreationPoint raw = chart_space_point(x, y);
        const DrawingCreationPoint p = resolve_snap_point(raw.x, raw.y);
        if (p == *click_point_1) {
            return;
        }
        const DrawingCreationPoint& a = *click_point_1;
        if (!preview_line) {
            preview_line = create_preview(activation_for_mode(mode), two_point_geometry(a, p));
            return;
        }
        if (auto* line = dynamic_cast<drawing::TrendLine*>(preview_line.get())) {
            line->restore_geometry({a.x, a.y, p.x, p.y});
        } else if (auto* fib = dynamic_cast<drawing::FibonacciRetracement*>(preview_line.get())) {
            fib->restore_geometry({a.x, a.y, p.x, p.y});
        }
        invalidate_preview();
        return;
    }
    if (mode == MODE_RECTANGLE) {
        if (!click_point_1) {
            return;
        }
        const DrawingCreationPoint p = chart_space_point(x, y);
        const DrawingCreationPoint& a = *click_point_1;
        const double width = p.x - a.x;
        const double height = p.y - a.y;
        if (!preview_rectangle) {
            preview_rectangle = create_preview(drawing::RECTANGLE_ACTIVATION,
                                               Json{{"x", a.x}, {"y", a.y}, {"width", width}, {"height", height}});
            return;
        }
        if (auto* rect = dynamic_cast<drawing::Rectangle*>(preview_rectangle.get())) {
            rect->setRect(a.x, a.y, width, height);
        }
        invalidate_preview();
        return;
    }
    if (mode == MODE_HORIZONTAL || mode == MODE_VERTICAL) {
        const DrawingCreationPoint p = chart_space_point(x, y);
        const bool horizontal = mode == MODE_HORIZONTAL;
        if (!preview_line) {
            preview_line = create_preview(activation_for_mode(mode), horizontal ? Json{{"price", p.y}}
                                                                                : Json{{"time", p.x}});
            return;
        }
        if (auto* hline = dynamic_cast<drawing::HorizontalLine*>(preview_line.get()); hline != nullptr && horizontal) {
            hline->restore_geometry({p.y});
        } else if (auto* vline = dynamic_cast<drawing::VerticalLine*>(preview_line.get());
                   vline != nullptr && !horizontal) {
            vline->restore_geometry({p.x});
        }
        invalidate_preview();
    }
}

DrawingObjectPtr DrawingCreationController::update_fibonacci_extension_preview(double x, double y) {
    if (fib_extension_points.size() < 2) {
        return nullptr;
    }
    const DrawingCreationPoint raw = chart_space_point(x, y);
    const DrawingCreationPoint p = resolve_snap_point(raw.x, raw.y);
    if (p == fib_extension_points.back()) {
        return fib_extension_preview;
    }
    const DrawingCreationPoint& a = fib_extension_points[0];
    const DrawingCreationPoint& b = fib_extension_points[1];
    if (!fib_extension_preview) {
        fib_extension_preview = create_preview(drawing::FIBONACCI_EXTENSION_ACTIVATION, three_point_geometry(a, b, p));
        return fib_extension_preview;
    }
    if (auto* fib = dynamic_cast<drawing::FibonacciExtension*>(fib_extension_preview.get())) {
        fib->restore_geometry({a.x, a.y, b.x, b.y, p.x, p.y});
    }
    invalidate_preview();
    return fib_extension_preview;
}

DrawingObjectPtr DrawingCreationController::update_path_preview(double x, double y) {
    if (path_points.empty()) {
        return nullptr;
    }
    const DrawingCreationPoint raw = chart_space_point(x, y);
    const DrawingCreationPoint p = resolve_snap_point(raw.x, raw.y);
    if (p == path_points.back()) {
        return preview_path;
    }
    if (!preview_path) {
        std::vector<DrawingCreationPoint> points = path_points;
        points.push_back(p);
        preview_path = create_preview(drawing::PATH_ACTIVATION, path_geometry(points));
        return preview_path;
    }
    if (auto* path = dynamic_cast<drawing::PathTool*>(preview_path.get())) {
        // The collected anchors plus the pointer; the preview's own list is reused.
        drawing::PathGeometry geometry;
        geometry.anchors.reserve(path_points.size() + 1);
        for (const DrawingCreationPoint& point : path_points) {
            geometry.anchors.push_back({point.x, point.y});
        }
        geometry.anchors.push_back({p.x, p.y});
        path->restore_geometry(geometry);
    }
    invalidate_preview();
    return preview_path;
}

std::optional<RRPointerGeometry> DrawingCreationController::rr_geometry_from_pointer(double x, double y,
                                                                                     bool committed) const {
    if (!rr_entry) {
        return std::nullopt;
    }
    RRPointerGeometry g;
    g.entry_price = rr_entry->y;
    const double ratio = drawing::RRTool::default_creation_ratio;
    const double distance = std::abs(y - g.entry_price);
    const bool short_trade = lower(position_trade_type) == "short";
    const double towards_target = short_trade ? -1.0 : 1.0;
    // The pointer on the stop's side of the entry places the stop, the target following
    // at the creation ratio; on the other side it places the target, the stop at the
    // distance that keeps the ratio. The click places exactly the plan the preview shows.
    if ((y - g.entry_price) * towards_target < 0.0) {
        g.stop_price = y;
        g.target_price = g.entry_price + towards_target * distance * ratio;
    } else {
        g.target_price = y;
        g.stop_price = g.entry_price - towards_target * distance / ratio;
    }
    g.valid = distance > 0.0 && std::abs(x - rr_entry->x) >= drawing::RRTool::minimum_width;
    g.left_x = committed ? std::min(rr_entry->x, x) : rr_entry->x;
    g.right_x = committed ? std::max(rr_entry->x, x) : x;
    return g;
}

DrawingObjectPtr DrawingCreationController::update_rr_preview(double x, double y) {
    const DrawingCreationPoint p = chart_space_point(x, y);
    std::optional<RRPointerGeometry> g = rr_geometry_from_pointer(p.x, p.y, false);
    if (!g) {
        return nullptr;
    }
    rr_stop = DrawingCreationPoint{p.x, g->stop_price};
    rr_target = DrawingCreationPoint{p.x, g->target_price};
    if (!rr_preview) {
        rr_preview = create_preview(rr_activation_id, rr_creation_values(*g));
        return rr_preview;
    }
    if (auto* rr = dynamic_cast<drawing::RRTool*>(rr_preview.get())) {
        rr->restore_geometry({g->left_x, g->right_x, g->entry_price, g->stop_price, g->target_price, rr->direction()});
    }
    invalidate_preview();
    return rr_preview;
}

// --- clicks and commits ----------------------------------------------------------------------------

void DrawingCreationController::chart_clicked(double x, double y) noexcept {
    run_controller_guarded(
        "drawing click", [&] { handle_click(DrawingCreationPoint{x, y}); }, [this] { cancel_current_creation(); });
}

void DrawingCreationController::handle_click(DrawingCreationPoint point) {
    DrawingCreationPoint p = chart_space_point(point.x, point.y);
    if (drawing_mode && snapped_mode(*drawing_mode)) {
        p = resolve_snap_point(p.x, p.y);
    }
    if (!drawing_mode) {
        objects_->select_at(p.x, p.y);
        return;
    }
    const std::string mode = *drawing_mode;
    if (mode == MODE_RECTANGLE) {
        if (!click_point_1) {
            click_point_1 = p;
            return;
        }
        click_point_2 = p;
        const DrawingCreationPoint a = *click_point_1;
        const Json geometry{{"x", std::min(a.x, p.x)},
                            {"y", std::min(a.y, p.y)},
                            {"width", std::abs(p.x - a.x)},
                            {"height", std::abs(p.y - a.y)}};
        if (!commit(drawing::RECTANGLE_ACTIVATION, geometry, CREATE_RECTANGLE_LABEL, preview_rectangle)) {
            click_point_2.reset();
            return;
        }
        click_point_1.reset();
        click_point_2.reset();
        finish_commit();
        return;
    }
    if (mode == MODE_HORIZONTAL || mode == MODE_VERTICAL) {
        const bool horizontal = mode == MODE_HORIZONTAL;
        if (commit(activation_for_mode(mode), horizontal ? Json{{"price", p.y}} : Json{{"time", p.x}},
                   horizontal ? CREATE_HORIZONTAL_LINE_LABEL : CREATE_VERTICAL_LINE_LABEL, preview_line)) {
            finish_commit();
        }
        return;
    }
    if (mode == MODE_PATH) {
        if (!path_points.empty() && path_points.back() == p) {
            return;
        }
        path_points.push_back(p);
        remove_preview(preview_path);
        return;
    }
    if (mode == MODE_FIBONACCI_EXTENSION) {
        if (!fib_extension_points.empty() && fib_extension_points.back() == p) {
            return;
        }
        fib_extension_points.push_back(p);
        remove_preview(fib_extension_preview);
        if (fib_extension_points.size() < 3) {
            return;
        }
        const Json geometry =
            three_point_geometry(fib_extension_points[0], fib_extension_points[1], fib_extension_points[2]);
        if (!commit(drawing::FIBONACCI_EXTENSION_ACTIVATION, geometry, CREATE_FIBONACCI_EXTENSION_LABEL,
                    fib_extension_preview)) {
            // The third anchor is refused; A and B stay for another try.
            fib_extension_points.pop_back();
            return;
        }
        fib_extension_points.clear();
        finish_commit();
        return;
    }
    if (mode == MODE_RR) {
        if (!rr_entry) {
            rr_entry = p;
            return;
        }
        std::optional<RRPointerGeometry> g = rr_geometry_from_pointer(p.x, p.y, true);
        if (!g || !g->valid) {
            return;
        }
        if (!commit(rr_activation_id, rr_creation_values(*g), CREATE_RR_LABEL, rr_preview)) {
            return;
        }
        rr_entry.reset();
        rr_stop.reset();
        rr_target.reset();
        finish_commit();
        return;
    }
    if (mode == MODE_TRENDLINE || mode == MODE_FIBONACCI_RETRACEMENT) {
        if (!click_point_1) {
            click_point_1 = p;
            return;
        }
        if (p == *click_point_1) {
            return;
        }
        click_point_2 = p;
        const bool trend = mode == MODE_TRENDLINE;
        if (!commit(activation_for_mode(mode), two_point_geometry(*click_point_1, p),
                    trend ? CREATE_TRENDLINE_LABEL : CREATE_FIBONACCI_RETRACEMENT_LABEL, preview_line)) {
            click_point_2.reset();
            return;
        }
        click_point_1.reset();
        click_point_2.reset();
        finish_commit();
    }
}

bool DrawingCreationController::commit(const std::string& activation_id, const Json& geometry,
                                       const std::string& label, DrawingObjectPtr& preview) {
    remove_preview(preview);
    drawing::DrawingScene* target_scene = scene();
    if (target_scene == nullptr) {
        return false;
    }
    DrawingObjectPtr item;
    try {
        item = registry_->create(activation_id, geometry);
    } catch (const core::ValueError& refused) {
        // The tool's own rule refused the geometry (too small, too close to
        // the entry): nothing is created and the first anchor stays.
        logger()->debug("{} refused: {}", label, refused.what());
        return false;
    }
    apply_default_template(*item);
    target_scene->add(item);
    std::shared_ptr<DrawingControllerChart> target = chart_.lock();
    auto command = std::make_shared<drawing::DrawingSceneCommand>(item, *target_scene, false, true, label,
                                                                  drawing::chart_repaint_callback(target));
    dispatcher_->execute(command, true);
    objects_->select_item(item);
    capture_anchor(item.get());
    return true;
}

Json DrawingCreationController::rr_creation_values(const RRPointerGeometry& geometry) const {
    Json values = rr_values(geometry);
    return pip_size_provider ? pip_size_provider->creation_values(std::move(values)) : values;
}

void DrawingCreationController::finish_commit() {
    if (!keep_drawing_mode) {
        drawing_mode.reset();
    }
}

DrawingCreationController& drawing_controller() {
    static DrawingCreationController controller;
    return controller;
}

}  // namespace tav::controllers
