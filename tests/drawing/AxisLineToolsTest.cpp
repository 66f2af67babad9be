// Tests of the horizontal and vertical lines: construction with either name,
// the ignored axis of move and resize, handle ids, the lock, the older
// serialised forms, registration and the generic hit test across the chart.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "core/Json.hpp"
#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/HorizontalLine.hpp"
#include "drawing/RegionHitTester.hpp"
#include "drawing/SelectionManager.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/VerticalLine.hpp"

namespace tav::drawing {
namespace {

using core::Json;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

const char* const STALE = "2000-01-01T00:00:00.000000+00:00";

template <class Line>
void make_stale(Line& line) {
    DrawingMetadata metadata = line.metadata();
    metadata.updated_at = STALE;
    line.set_metadata(metadata);
}

TEST(HorizontalLine, ConstructionAndValidation) {
    EXPECT_EQ(HorizontalLine(std::nullopt, 1.5).price(), 1.5);
    EXPECT_EQ(HorizontalLine(2.0, 9.0).price(), 2.0);
    EXPECT_EQ(message_of([] { HorizontalLine line(std::nullopt); }), "HorizontalLine price is required");
    EXPECT_EQ(message_of([] { HorizontalLine line(INF); }), "Horizontal Line price must be finite");
    HorizontalLine line(1.25);
    EXPECT_EQ(line.bounds(), (DrawingBounds{0.0, 0.0, 1.25, 1.25}));
    EXPECT_EQ(line.metadata().name, "Horizontal Line");
    EXPECT_EQ(line.appearance().line_color, "#FFD700");
    for (const auto& edit : std::vector<std::function<void()>>{[&] { line.set_price(NaN); },
                                                               [&] { line.setValue(INF); },
                                                               [&] { line.resize("line", 0, NaN); },
                                                               [&] { line.set_y(NaN); }}) {
        EXPECT_EQ(message_of(edit), "Horizontal Line price must be finite");
    }
    EXPECT_EQ(line.price(), 1.25);
    EXPECT_EQ(message_of([&] { line.resize("time_handle", 0, 1); }), "unknown Horizontal Line handle: time_handle");
}

TEST(HorizontalLine, EditsIgnoreTimeAndRespectLock) {
    HorizontalLine line(1.0);
    make_stale(line);
    EXPECT_FALSE(line.move_by(5, 0));
    EXPECT_EQ(line.metadata().updated_at, STALE);
    EXPECT_TRUE(line.move_by(0, 0.5));
    EXPECT_EQ(line.price(), 1.5);
    EXPECT_NE(line.metadata().updated_at, STALE);
    for (const char* handle : {"price_handle", "line", "hline"}) {
        EXPECT_TRUE(line.resize(handle, 3, line.price() + 0.25)) << handle;
    }
    EXPECT_EQ(line.price(), 2.25);
    EXPECT_TRUE(line.resize("hline", 3, 1.2));
    EXPECT_EQ(line.get_y(), 1.2);

    line.locked = true;
    make_stale(line);
    EXPECT_FALSE(line.resize("hline", 3, 1.3));
    EXPECT_FALSE(line.move_by(0, 1));
    EXPECT_FALSE(line.setValue(7));
    line.set_y(1.4);  // the programmatic path ignores the lock and leaves the metadata
    EXPECT_EQ(line.value(), 1.4);
    EXPECT_EQ(line.metadata().updated_at, STALE);
}

TEST(HorizontalLine, SerialisedFormsAndRegions) {
    DrawingObjectOptions options;
    options.object_id = "h-1";
    options.property_overrides = Json{{"appearance.line_width", 3.0}};
    HorizontalLine line(1.25, std::nullopt, options);
    const Json form = line.to_dict();
    EXPECT_EQ(form["type_id"], "annotation.horizontal_line");
    EXPECT_EQ(form["geometry"], (Json{{"price", 1.25}}));
    EXPECT_EQ(HorizontalLine::from_dict(form)->to_dict(), form);

    auto bare = HorizontalLine::from_dict(Json{{"price", 1.1}});
    EXPECT_EQ(bare->price(), 1.1);
    EXPECT_EQ(bare->appearance(), HorizontalLineAppearance{});
    EXPECT_EQ(bare->metadata().name, "Horizontal Line");
    EXPECT_EQ(bare->object_id().size(), 36u);

    EXPECT_EQ(message_of([] { static_cast<void>(HorizontalLine::from_dict(TrendLine(0, 1, 2, 3).to_dict())); }),
              "payload is not a Horizontal Line V2 drawing");
    EXPECT_EQ(message_of([] { static_cast<void>(HorizontalLine::from_dict(Json{{"geometry", Json::object()}})); }),
              "HorizontalLine price is required");

    const auto regions = line.hit_regions();
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].id, "price_handle");
    EXPECT_EQ(regions[0].kind, "handle");
    EXPECT_EQ(regions[0].priority, 1);
    EXPECT_EQ(regions[1].id, "line");
    EXPECT_EQ(regions[1].kind, "horizontal_line");
    EXPECT_EQ(regions[1].priority, 5);
    EXPECT_EQ(core::dump_json(line.render_model()),
              R"({"kind": "horizontal_line", "price": 1.25, "appearance": {"line_color": "#FFD700", )"
              R"("line_width": 2.0, "line_style": "solid", "overall_opacity": 1.0}})");
}

TEST(VerticalLine, ConstructionEditsAndLock) {
    EXPECT_EQ(VerticalLine(std::nullopt, 12.5).time(), 12.5);
    EXPECT_EQ(message_of([] { VerticalLine line(std::nullopt); }), "VerticalLine time is required");
    EXPECT_EQ(message_of([] { VerticalLine line(NaN); }), "Vertical Line time must be finite");

    VerticalLine line(10);
    EXPECT_EQ(line.bounds(), (DrawingBounds{10, 10, 0.0, 0.0}));
    EXPECT_TRUE(line.move_by(3, 100));
    EXPECT_EQ(line.geometry(), (VerticalLineGeometry{13}));
    EXPECT_TRUE(line.resize("vline", 7, 1.5));
    EXPECT_EQ(line.x(), 7);
    EXPECT_EQ(message_of([&] { line.resize("price_handle", 1, 1); }), "unknown Vertical Line handle: price_handle");
    EXPECT_EQ(message_of([&] { line.resize("time_handle", INF, 1); }), "Vertical Line time must be finite");
    EXPECT_EQ(line.get_x(), 7);

    make_stale(line);
    EXPECT_FALSE(line.set_time(7));
    EXPECT_EQ(line.metadata().updated_at, STALE);

    line.locked = true;
    EXPECT_FALSE(line.set_time(8));
    EXPECT_FALSE(line.setValue(8));
    EXPECT_FALSE(line.move_by(1, 0));
    EXPECT_FALSE(line.resize("line", 9, 0));
    line.set_x(20);
    EXPECT_EQ(line.value(), 20);
    EXPECT_EQ(line.metadata().updated_at, STALE);
}

TEST(VerticalLine, SerialisedForms) {
    VerticalLine line(4.5);
    const Json form = line.to_dict();
    EXPECT_EQ(form["geometry"], (Json{{"time", 4.5}}));
    EXPECT_FALSE(form["extensions"].contains("_property_overrides"));
    auto copy = VerticalLine::from_dict(form);
    EXPECT_EQ(copy->to_dict(), form);
    EXPECT_EQ(copy->metadata(), line.metadata());

    EXPECT_EQ(VerticalLine::from_dict(Json{{"x", 42}})->time(), 42);
    EXPECT_EQ(VerticalLine::from_dict(Json{{"time", 3}, {"x", 42}})->time(), 3);
    EXPECT_THROW(static_cast<void>(VerticalLine::from_dict(Json{{"geometry", Json::object()}})), TypeError);
    EXPECT_EQ(message_of([] {
                  static_cast<void>(VerticalLine::from_dict(Json{{"type_id", "annotation.horizontal_line"}, {"x", 1}}));
              }),
              "payload is not a Vertical Line V2 drawing");

    VerticalLine other(1);
    const std::string own = other.object_id();
    other.restore_from_dict(form);
    EXPECT_EQ(other.object_id(), own);
    EXPECT_EQ(other.time(), 4.5);
}

TEST(AxisLines, RegisteredOnceWithTheirActivations) {
    DrawingToolRegistry registry;
    register_horizontal_line_tool(registry);
    register_vertical_line_tool(registry);
    register_horizontal_line_tool(registry);
    register_vertical_line_tool(registry);
    EXPECT_EQ(registry.definitions().size(), 2u);
    EXPECT_EQ(registry.activations().size(), 2u);
    const auto& h = registry.definition("annotation.horizontal_line");
    EXPECT_EQ(h.creation().required_anchors, 1);
    EXPECT_FALSE(h.capabilities().contains("resizable"));
    EXPECT_EQ(h.icon(), "H");
    EXPECT_EQ(registry.discovery_metadata("vertical_line")["interaction_mode"], "vertical");
    EXPECT_EQ(registry.discovery_metadata("horizontal_line")["interaction_mode"], "horizontal");

    auto made = registry.create("horizontal_line", Json{{"price", 1.5}});
    EXPECT_EQ(dynamic_cast<HorizontalLine&>(*made).price(), 1.5);
    auto by_x = registry.create("vertical_line", Json{{"x", 3}, {"locked", true}});
    EXPECT_TRUE(by_x->locked);
    EXPECT_THROW(static_cast<void>(registry.create("vertical_line", Json{{"price", 1}})), TypeError);

    // The shared registry holds them from its first use.
    EXPECT_NE(drawing_tool_registry().find_activation("horizontal_line"), nullptr);
    EXPECT_NE(drawing_tool_registry().find_activation("vertical_line"), nullptr);
}

TEST(AxisLines, GenericHitTestReachesAcrossTheChart) {
    DrawingScene scene("axis-lines");
    SelectionManager selection;
    selection.bind_scene(&scene);
    auto hline = std::make_shared<HorizontalLine>(1.5);
    auto vline = std::make_shared<VerticalLine>(500.0);
    scene.add(hline);
    scene.add(vline);
    // 1000 x units and 1 price unit over 1000 x 1000 px: 8 px = 8 x units or 0.008 in price.
    const RegionHitTester tester({0.0, 1000.0, 1.0, 2.0, 1000.0, 1000.0}, &selection);

    EXPECT_EQ(tester.hit_test(*hline, 900.0, 1.505), "line");
    EXPECT_EQ(tester.hit_test(*hline, 900.0, 1.51), std::nullopt);
    EXPECT_EQ(tester.hit_test(*hline, 500.0, 1.5), "line");  // handle only while selected
    selection.select_only(hline->object_id());
    EXPECT_EQ(tester.hit_test(*hline, 502.0, 1.5), "price_handle");
    EXPECT_EQ(tester.hit_test(*hline, 900.0, 1.5), "line");

    EXPECT_EQ(tester.hit_test(*vline, 505.0, 1.9), "line");
    EXPECT_EQ(tester.hit_test(*vline, 510.0, 1.9), std::nullopt);
    selection.select_only(vline->object_id());
    EXPECT_EQ(tester.hit_test(*vline, 500.0, 1.5), "time_handle");
    vline->locked = true;
    EXPECT_EQ(tester.hit_test(*vline, 500.0, 1.5), "line");
}

}  // namespace
}  // namespace tav::drawing
