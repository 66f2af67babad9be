// Tests of the rectangle: strict and preview validation, the legacy surface,
// the clamping resize and its floating-point stop at the minimum size, the
// older record form and registration.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/Json.hpp"
#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/Rectangle.hpp"
#include "drawing/SelectionManager.hpp"

namespace tav::drawing {
namespace {

using core::Json;

constexpr double RectangleNaN = std::numeric_limits<double>::quiet_NaN();

std::string rectangle_message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The strict rule holds for the rectangle's current corners.
void expect_strictly_valid(const Rectangle& r) {
    EXPECT_EQ(rectangle_message_of([&] { Rectangle::validate(r.geometry(), false); }), "");
}

TEST(Rectangle, BuildsFromOriginAndSize) {
    Rectangle r(10, 1.25, 5, 0.5);
    EXPECT_EQ(r.geometry(), (RectangleGeometry{10, 1.25, 15, 1.75}));
    EXPECT_EQ(r.bounds(), (DrawingBounds{10, 15, 1.25, 1.75}));
    EXPECT_TRUE(r.contains_point(15, 1.75));
    EXPECT_TRUE(r.contains_point(10, 1.25));
    EXPECT_FALSE(r.contains_point(15.01, 1.5));
    EXPECT_EQ(r.metadata().name, "Rectangle");
}

TEST(Rectangle, StrictAndPreviewValidation) {
    struct Case {
        double x, y, w, h;
        bool preview;
        const char* message;
    } cases[] = {
        {0, 0, 0, 0, false, "Rectangle width is too small"},
        {0, 0, 0, 0, true, ""},
        {0, 0, -3, -1, true, ""},
        {0, 0, 1, 0.000001, false, "Rectangle height is too small"},
        {0, 0, 1e-9, 1e-5, false, ""},
        {0, 0, -1, -1, false, ""},
        {RectangleNaN, 0, 1, 1, false, "Rectangle geometry values must be finite"},
        {0, RectangleNaN, 1, 1, true, "Rectangle preview geometry values must be finite"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rectangle_message_of([&] { Rectangle r(c.x, c.y, c.w, c.h, {}, {}, c.preview); }), c.message)
            << c.x << " " << c.w << " " << c.h << " preview " << c.preview;
    }
    Rectangle preview(0, 0, 0, 0, {}, {}, true);
    EXPECT_TRUE(preview.is_preview());
    preview.setRect(1, 1, 0, 0);
    EXPECT_EQ(preview.geometry(), (RectangleGeometry{1, 1, 1, 1}));

    Rectangle committed(0, 0, 1, 1);
    EXPECT_EQ(rectangle_message_of([&] { committed.setRect(1, 1, 0, 0); }), "Rectangle width is too small");
    EXPECT_EQ(committed.geometry(), (RectangleGeometry{0, 0, 1, 1}));
}

TEST(Rectangle, LegacySurfaceRebuildsOrderedGeometry) {
    Rectangle r(RectangleGeometry{15, 1.75, 10, 1.25});
    EXPECT_EQ(r.x(), 10);
    EXPECT_EQ(r.y(), 1.25);
    EXPECT_EQ(r.width(), 5);
    EXPECT_EQ(r.height(), 0.5);
    r.set_width(8);
    EXPECT_EQ(r.geometry(), (RectangleGeometry{10, 1.25, 18, 1.75}));
    r.set_x(2);
    EXPECT_EQ(r.geometry(), (RectangleGeometry{2, 1.25, 10, 1.75}));
    r.set_height(1);
    r.set_y(0);
    EXPECT_EQ(r.geometry(), (RectangleGeometry{2, 0, 10, 1}));

    r.set_line_width(3);
    r.set_line_color("#000000");
    EXPECT_EQ(r.appearance().border_width, 3);
    EXPECT_EQ(r.line_color(), "#000000");

    r.locked = true;  // the legacy setters are programmatic and ignore the lock
    r.set_x(5);
    EXPECT_EQ(r.x(), 5);
}

TEST(Rectangle, ResizeMovesNamedEdgesAndStopsAtTheMinimum) {
    Rectangle r(10, 1.25, 5, 0.5);
    EXPECT_TRUE(r.resize("bottom_right", 12, 1.5));
    EXPECT_EQ(r.bounds(), (DrawingBounds{10, 12, 1.25, 1.5}));

    Rectangle left(10, 1.25, 5, 0.5);
    EXPECT_TRUE(left.resize("left", 20, 99));
    EXPECT_NEAR(left.bounds().left, 15 - 1e-9, 1e-14);
    EXPECT_EQ(left.bounds().right, 15);
    EXPECT_EQ(left.bounds().bottom, 1.25);
    EXPECT_EQ(left.bounds().top, 1.75);
    expect_strictly_valid(left);

    Rectangle top(10, 1.25, 5, 0.5);  // "top" is the lower price
    EXPECT_TRUE(top.resize("top", 0, 5));
    EXPECT_NEAR(top.bounds().bottom, 1.75 - 1e-5, 1e-12);
    expect_strictly_valid(top);

    EXPECT_FALSE(top.resize("rectangle", 0, 0));  // no edge named
    top.locked = true;
    EXPECT_FALSE(top.resize("right", 30, 1));
}

TEST(Rectangle, StoppedEdgesPassStrictValidationAtAnyMagnitude) {
    // Subtracting the minimum from a large coordinate rounds to the
    // coordinate itself, which would leave a zero-width box.
    for (double x : {0.0, 1e-9, 0.1, 15.0, 123456.789, 1e9, 1e12, -1e12}) {
        Rectangle r(x, 1.0, 5, 1.0);
        const double right = r.bounds().right;
        ASSERT_TRUE(r.resize("left", right + 100, 1.0)) << x;
        expect_strictly_valid(r);
        EXPECT_LT(r.bounds().left, right);
        Rectangle w(x, 1.0, 5, 1.0);
        ASSERT_TRUE(w.resize("right", x - 100, 1.0)) << x;
        expect_strictly_valid(w);
        EXPECT_FALSE(w.resize("right", x - 100, 1.0));  // already stopped: unchanged

        Rectangle tall(0, x, 1, 1);
        ASSERT_TRUE(tall.resize("bottom", 0, x - 100)) << x;
        expect_strictly_valid(tall);
        ASSERT_TRUE(tall.resize("top_left", 50, x + 1e15)) << x;
        expect_strictly_valid(tall);

        // A box at its minimum moved into large coordinates stays valid.
        Rectangle minimal(RectangleGeometry{0, 0, RECTANGLE_MIN_WIDTH, RECTANGLE_MIN_HEIGHT});
        EXPECT_EQ(minimal.move_by(x, x), x != 0.0) << x;
        expect_strictly_valid(minimal);
    }
}

TEST(Rectangle, MoveRespectsLockButRestoreDoesNot) {
    Rectangle r(0, 0, 2, 1);
    DrawingMetadata stale = r.metadata();
    stale.updated_at = "2000-01-01T00:00:00.000000+00:00";
    r.set_metadata(stale);
    EXPECT_FALSE(r.move_by(0, 0));
    EXPECT_EQ(r.metadata().updated_at, stale.updated_at);
    EXPECT_TRUE(r.move_by(1, 0.5));
    EXPECT_EQ(r.geometry(), (RectangleGeometry{1, 0.5, 3, 1.5}));
    EXPECT_NE(r.metadata().updated_at, stale.updated_at);

    r.locked = true;
    EXPECT_FALSE(r.move_by(1, 1));
    EXPECT_FALSE(r.set_geometry({0, 0, 5, 5}));
    r.restore_geometry({4, 4, 6, 6});  // a timeframe remap moves a locked box
    EXPECT_EQ(r.geometry(), (RectangleGeometry{4, 4, 6, 6}));
}

TEST(Rectangle, ReadsCurrentAndOlderRecords) {
    struct Case {
        Json record;
        RectangleGeometry expected;
    } cases[] = {
        {Json{{"x", 3}, {"y", 1.0}, {"width", 4}, {"height", 0.5}}, {3, 1.0, 7, 1.5}},
        {Json{{"geometry", {{"x1", 9}, {"y1", 2.0}, {"x2", 4}, {"y2", 1.5}}}}, {4, 1.5, 9, 2.0}},
        {Json{{"type_id", "annotation.rectangle"}, {"x", 2}, {"y", 1}}, {2, 1, 2 + 1e-9, 1 + 1e-5}},
    };
    for (const auto& c : cases) {
        auto r = Rectangle::from_dict(c.record);
        EXPECT_EQ(r->geometry(), c.expected) << c.record;
    }
    auto swapped = Rectangle::from_dict(cases[1].record);
    EXPECT_EQ(swapped->x(), 4);
    EXPECT_EQ(swapped->y(), 1.5);
    EXPECT_EQ(swapped->width(), 5);
    EXPECT_EQ(swapped->height(), 0.5);

    // A degenerate record far from the origin is widened until it is valid.
    auto far = Rectangle::from_dict(Json{{"geometry", {{"x1", 1e12}, {"y1", 1e9}, {"x2", 1e12}, {"y2", 1e9}}}});
    expect_strictly_valid(*far);

    EXPECT_EQ(rectangle_message_of([] { static_cast<void>(Rectangle::from_dict(Json{{"type_id", "annotation.path"}})); }),
              "payload is not a Rectangle V2 drawing");
    EXPECT_THROW(static_cast<void>(Rectangle::from_dict(Json{{"appearance", {{"glow", 1}}}})), ValueError);

    DrawingObjectOptions options;
    options.property_overrides = Json{{"appearance.fill_color", "#FF8800"}};
    RectangleAppearance appearance;
    appearance.fill_opacity = 0.3;
    Rectangle original(RectangleGeometry{1, 2, 3, 4}, options, appearance);
    EXPECT_EQ(Rectangle::from_dict(original.to_dict())->to_dict(), original.to_dict());
    EXPECT_EQ(original.to_dict()["geometry"], (Json{{"x1", 1.0}, {"y1", 2.0}, {"x2", 3.0}, {"y2", 4.0}}));
}

TEST(Rectangle, RegionsRenderModelAndSelection) {
    Rectangle r(10, 1.25, 5, 0.5);
    const auto regions = r.hit_regions();
    ASSERT_EQ(regions.size(), 9u);
    const char* ids[] = {"top_left", "top_right", "bottom_left", "bottom_right", "left", "right", "top", "bottom",
                         "rectangle"};
    for (std::size_t i = 0; i < regions.size(); ++i) {
        EXPECT_EQ(regions[i].id, ids[i]);
        EXPECT_EQ(regions[i].priority, i < 4 ? 1 : i < 8 ? 2 : 5);
    }
    EXPECT_EQ(regions[0].point, (ChartPoint{10, 1.25}));
    EXPECT_EQ(regions[3].point, (ChartPoint{15, 1.75}));
    EXPECT_EQ(regions[8].kind, "body");
    const Json model = r.render_model();
    EXPECT_EQ(model["top"], 1.25);
    EXPECT_EQ(model["bottom"], 1.75);
    EXPECT_EQ(model["appearance"].size(), 6u);

    DrawingScene scene("rect-selection");
    selection_manager().bind_scene(&scene);
    auto item = std::make_shared<Rectangle>(0, 0, 1, 1);
    auto other = std::make_shared<Rectangle>(2, 2, 1, 1);
    scene.add(item);
    scene.add(other);
    other->set_selected(true);
    item->set_selected(true);
    EXPECT_TRUE(item->selected());
    EXPECT_FALSE(other->selected());
    item->set_selected(false);
    EXPECT_FALSE(item->selected());
    selection_manager().bind_scene(nullptr);
}

TEST(Rectangle, RegistersOnceWithAPreviewFactory) {
    DrawingToolRegistry registry;
    register_rectangle_tool(registry);
    register_rectangle_tool(registry);
    EXPECT_EQ(registry.definitions().size(), 1u);
    EXPECT_EQ(registry.activations().size(), 1u);
    EXPECT_EQ(registry.definition("annotation.rectangle").category(), "Shapes");
    const Json zero{{"x", 1}, {"y", 1}, {"width", 0}, {"height", 0}};
    auto preview = registry.create_preview("rectangle", zero);
    EXPECT_TRUE(preview->is_preview());
    EXPECT_EQ(rectangle_message_of([&] { static_cast<void>(registry.create("rectangle", zero)); }),
              "Rectangle width is too small");
    EXPECT_THROW(static_cast<void>(registry.create("rectangle", Json{{"x", 1}})), TypeError);
}

}  // namespace
}  // namespace tav::drawing
