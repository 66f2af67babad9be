// Tests of the two Fibonacci tools: level keys and labels, level and geometry
// validation, the derived levels and bounds, the edits and their refusals,
// the serialised forms and registration.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/Json.hpp"
#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/FibonacciExtension.hpp"
#include "drawing/FibonacciRetracement.hpp"
#include "drawing/RegionHitTester.hpp"
#include "drawing/fibonacci_levels.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::drawing {
namespace {

using core::Json;
using test_support::message_of;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

std::vector<std::string> keys_of(const std::vector<DerivedLevel>& levels) {
    std::vector<std::string> keys;
    for (const auto& level : levels) {
        keys.push_back(level.key);
    }
    return keys;
}

std::vector<std::string> ids_of(const std::vector<HitRegion>& regions) {
    std::vector<std::string> ids;
    for (const auto& region : regions) {
        ids.push_back(region.id);
    }
    return ids;
}

std::vector<std::string> keys_of(const Json& form) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : form.items()) {
        keys.push_back(key);
    }
    return keys;
}

TEST(FibonacciLevels, KeysAndLabels) {
    struct Case {
        double ratio;
        const char* key;
        const char* label;
    } cases[] = {
        {0.0, "0", "0%"},           {0.236, "0_236", "23.6%"},       {0.5, "0_5", "50%"},
        {1.0, "1", "100%"},         {1.618, "1_618", "161.8%"},      {4.236, "4_236", "423.6%"},
        {-0.272, "neg0_272", "-27.2%"}, {10.0, "10", "1000%"},       {10000.0, "10000", "1e+06%"},
        {5e-7, "0", "5e-05%"},      {0.1234567, "0_123457", "12.3457%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fibonacci_levels::level_key(c.ratio), c.key) << c.ratio;
        EXPECT_EQ(fibonacci_levels::level_label(c.ratio), c.label) << c.ratio;
    }
}

TEST(FibonacciLevels, ValidationDropsRepeatsSortsAndRefuses) {
    EXPECT_EQ(FibonacciRetracement::validated_levels({0.5, 0.5, 0.236}), (std::vector<double>{0.236, 0.5}));
    EXPECT_EQ(FibonacciRetracement::validated_levels({2.0, -0.272, 0.0}), (std::vector<double>{-0.272, 0.0, 2.0}));
    EXPECT_EQ(message_of<ValueError>([] { (void)FibonacciRetracement::validated_levels({0.5, NaN}); }),
              "Fibonacci levels must be finite");
    EXPECT_EQ(message_of<ValueError>([] { (void)FibonacciRetracement::validated_levels({}); }),
              "Fibonacci Retracement requires at least one enabled level");
    EXPECT_EQ(message_of<ValueError>([] { (void)FibonacciExtension::validated_levels({}); }),
              "Fibonacci Extension requires at least one enabled level");
}

TEST(FibonacciRetracement, DefaultLevelsFromStartToEnd) {
    FibonacciRetracement fib(0, 1.0, 10, 2.0);
    const auto levels = fib.derived_levels();
    EXPECT_EQ(keys_of(levels), (std::vector<std::string>{"0", "0_236", "0_382", "0_5", "0_618", "0_786", "1"}));
    EXPECT_EQ(levels.front().price, 1.0);
    EXPECT_EQ(levels.back().price, 2.0);
    EXPECT_DOUBLE_EQ(levels[4].price, 1.618);
    EXPECT_EQ(levels[4].label, "61.8%");
    EXPECT_TRUE(levels[4].visible);
    EXPECT_EQ(fib.bounds(), (DrawingBounds{0, 10, 1.0, 2.0}));
    EXPECT_EQ(fib.metadata().name, "Fibonacci Retracement");
    EXPECT_EQ(fib.metadata().created_at, fib.metadata().updated_at);

    // A start above the end: 0% stays on the start, the list stays in
    // ascending ratio, so the prices descend.
    FibonacciRetracement down(10, 2.0, 0, 1.0);
    const auto falling = down.derived_levels();
    EXPECT_EQ(falling.front().price, 2.0);
    EXPECT_EQ(falling.back().price, 1.0);
    EXPECT_GT(falling[1].price, falling[2].price);
    EXPECT_EQ(down.bounds(), (DrawingBounds{0, 10, 1.0, 2.0}));
}

TEST(FibonacciRetracement, BoundsFollowTheEnabledLevelsOnly) {
    FibonacciRetracement fib(0, 1.0, 10, 2.0, {0.382, 0.618});
    const DrawingBounds b = fib.bounds();
    EXPECT_DOUBLE_EQ(b.bottom, 1.382);
    EXPECT_DOUBLE_EQ(b.top, 1.618);

    FibonacciRetracement flat(0, 1.5, 10, 1.5);  // same price, different times
    EXPECT_EQ(flat.bounds().bottom, flat.bounds().top);
    FibonacciRetracement upright(5, 1.0, 5, 2.0);  // same time, different prices
    EXPECT_EQ(upright.bounds().left, upright.bounds().right);

    FibonacciRetracement wide(0, 1.0, 10, 2.0, {-0.272, 0.0, 5e-7, 1.618});
    EXPECT_EQ(keys_of(wide.derived_levels()), (std::vector<std::string>{"neg0_272", "0", "0", "1_618"}));
    EXPECT_EQ(ids_of(wide.hit_regions()), (std::vector<std::string>{"start_anchor", "end_anchor", "level_neg0_272",
                                                                     "level_0", "level_0", "level_1_618"}));
}

TEST(FibonacciRetracement, ConstructionRefusals) {
    EXPECT_EQ(message_of<ValueError>([] { FibonacciRetracement(1, 1.5, 1, 1.5); }),
              "Fibonacci Retracement anchors must not be identical");
    EXPECT_EQ(message_of<ValueError>([] { FibonacciRetracement(NaN, 1.5, 1, 1.5); }),
              "Fibonacci Retracement geometry values must be finite");
    // The levels are checked before the geometry.
    EXPECT_EQ(message_of<ValueError>([] { FibonacciRetracement(NaN, 1.5, 1, 1.5, {}); }),
              "Fibonacci Retracement requires at least one enabled level");
}

TEST(FibonacciRetracement, EditsAndTheirRefusals) {
    FibonacciRetracement fib(0, 1.0, 10, 2.0);
    EXPECT_FALSE(fib.resize("start_anchor", 10, 2.0));  // onto the end anchor
    EXPECT_EQ(fib.geometry(), (FibonacciRetracementGeometry{0, 1.0, 10, 2.0}));
    EXPECT_TRUE(fib.resize("point_b", 12, 3.0));
    EXPECT_EQ(fib.geometry(), (FibonacciRetracementGeometry{0, 1.0, 12, 3.0}));
    EXPECT_FALSE(fib.resize("end_anchor", 12, 3.0));  // unchanged
    EXPECT_EQ(message_of<ValueError>([&] { fib.resize("level_0", 1, 1); }),
              "unknown Fibonacci Retracement handle: level_0");
    EXPECT_EQ(message_of<ValueError>([&] { fib.set_geometry({0, NaN, 1, 1}); }),
              "Fibonacci Retracement geometry values must be finite");

    EXPECT_TRUE(fib.move_by(1, 0.5));
    EXPECT_EQ(fib.geometry(), (FibonacciRetracementGeometry{1, 1.5, 13, 3.5}));

    fib.locked = true;
    EXPECT_FALSE(fib.move_by(1, 1));
    EXPECT_FALSE(fib.resize("start_anchor", 0, 0));
    fib.restore_geometry({0, 1, 2, 2});
    EXPECT_EQ(fib.geometry(), (FibonacciRetracementGeometry{0, 1, 2, 2}));
    // The level list is not a geometry edit and ignores the lock.
    EXPECT_TRUE(fib.set_enabled_levels({0.5, 0.0}));
    EXPECT_EQ(fib.enabled_levels(), (std::vector<double>{0.0, 0.5}));
    EXPECT_FALSE(fib.set_enabled_levels({0.0, 0.5, 0.5}));
    EXPECT_THROW(fib.set_enabled_levels({}), ValueError);
    EXPECT_EQ(fib.enabled_levels(), (std::vector<double>{0.0, 0.5}));
}

TEST(FibonacciRetracement, SerialisedFormRoundTrips) {
    FibonacciRetracementAppearance look;
    look.line_color = "#123456";
    look.fill_between_levels = true;
    FibonacciRetracement fib(1, 1.1, 9, 1.3, {0.0, 0.5, 1.618}, {}, look);
    fib.set_property_override("appearance.line_color", "#123456");
    const Json form = fib.to_dict();
    EXPECT_EQ(keys_of(form), (std::vector<std::string>{"type_id", "object_version", "object_id", "geometry",
                                                       "enabled_levels", "appearance", "metadata", "visibility",
                                                       "extensions"}));
    EXPECT_EQ(keys_of(form["geometry"]),
              (std::vector<std::string>{"start_time", "start_price", "end_time", "end_price"}));
    EXPECT_EQ(form["appearance"].size(), 8u);
    EXPECT_EQ(form["extensions"]["_property_overrides"]["appearance.line_color"], "#123456");

    auto copy = FibonacciRetracement::from_dict(form);
    EXPECT_EQ(copy->to_dict(), form);

    Json no_levels = form;
    no_levels["enabled_levels"] = Json::array();
    EXPECT_EQ(FibonacciRetracement::from_dict(no_levels)->enabled_levels(), DEFAULT_FIBONACCI_LEVELS);
    no_levels.erase("enabled_levels");
    EXPECT_EQ(FibonacciRetracement::from_dict(no_levels)->enabled_levels(), DEFAULT_FIBONACCI_LEVELS);

    Json odd = form;
    odd["appearance"]["glow"] = true;
    EXPECT_THROW((void)FibonacciRetracement::from_dict(odd), ValueError);
    Json other = form;
    other["type_id"] = "annotation.trend_line";
    EXPECT_EQ(message_of<ValueError>([&] { (void)FibonacciRetracement::from_dict(other); }),
              "payload is not a Fibonacci Retracement V2 drawing");
    Json partial = form;
    partial["geometry"].erase("end_price");
    EXPECT_EQ(message_of<LookupError>([&] { (void)FibonacciRetracement::from_dict(partial); }), "end_price");

    FibonacciRetracement target(0, 0, 1, 1);
    const std::string id = target.object_id();
    target.restore_from_dict(form);
    EXPECT_EQ(target.object_id(), id);
    EXPECT_EQ(target.geometry(), fib.geometry());
    EXPECT_EQ(target.enabled_levels(), fib.enabled_levels());
    EXPECT_EQ(target.appearance(), look);
}

TEST(FibonacciRetracement, LevelsAreHitThroughTheRegionTester) {
    FibonacciRetracement fib(0, 1.0, 10, 2.0);
    RegionHitTester tester(DrawingView{0, 20, 0.0, 4.0, 200, 4000});
    EXPECT_EQ(tester.hit_test(fib, 5, 1.5), std::optional<std::string>("level_0_5"));
    EXPECT_EQ(tester.hit_test(fib, 5, 1.45), std::nullopt);
    EXPECT_EQ(tester.hit_test(fib, 15, 1.5), std::nullopt);  // beyond the anchors
}

TEST(FibonacciExtension, ProjectsTheSwingFromC) {
    FibonacciExtension ext(0, 1.1, 10, 1.2, 20, 1.15);
    const auto levels = ext.derived_levels();
    const double expected[] = {1.25, 1.2772, 1.3118, 1.35, 1.4118, 1.5736};
    ASSERT_EQ(levels.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(levels[i].price, expected[i], 1e-12) << i;
    }
    EXPECT_EQ(keys_of(levels), (std::vector<std::string>{"1", "1_272", "1_618", "2", "2_618", "4_236"}));
    EXPECT_EQ(levels[1].label, "127.2%");
    const DrawingBounds b = ext.bounds();
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.right, 20);
    EXPECT_NEAR(b.bottom, 1.25, 1e-12);
    EXPECT_NEAR(b.top, 1.5736, 1e-12);
    EXPECT_EQ(ids_of(ext.hit_regions())[2], "anchor_c");
    EXPECT_EQ(ext.render_model()["kind"], "fibonacci_extension");

    ASSERT_TRUE(ext.set_enabled_levels({0.0, 1.0}));
    EXPECT_EQ(ext.derived_levels().front().price, 1.15);
    EXPECT_EQ(ext.derived_levels().front().label, "0%");

    FibonacciExtension falling(0, 1.2, 10, 1.1, 20, 1.15);
    const auto down = falling.derived_levels();
    EXPECT_LT(down.front().price, 1.15);
    EXPECT_GT(down[0].price, down[1].price);

    FibonacciExtension flat(0, 1.1, 10, 1.1, 20, 1.15);
    for (const auto& level : flat.derived_levels()) {
        EXPECT_EQ(level.price, 1.15);
    }
}

TEST(FibonacciExtension, AnchorRulesAndEdits) {
    EXPECT_EQ(message_of<ValueError>([] { FibonacciExtension(1, 1, 1, 1, 2, 2); }),
              "Fibonacci Extension anchor A and B must not be identical");
    EXPECT_EQ(message_of<ValueError>([] { FibonacciExtension(0, 1, 1, 1, 2, NaN); }),
              "Fibonacci Extension geometry values must be finite");
    EXPECT_NO_THROW(FibonacciExtension(0, 1, 1, 2, 0, 1));  // C on A

    FibonacciExtension ext(0, 1.1, 10, 1.2, 20, 1.15);
    EXPECT_FALSE(ext.resize("anchor_b", 0, 1.1));
    EXPECT_EQ(ext.x2(), 10);
    EXPECT_TRUE(ext.resize("point_c", 0, 1.1));
    EXPECT_EQ(ext.geometry(), (FibonacciExtensionGeometry{0, 1.1, 10, 1.2, 0, 1.1}));
    EXPECT_EQ(message_of<ValueError>([&] { ext.resize("anchor_d", 0, 0); }),
              "unknown Fibonacci Extension handle: anchor_d");
    EXPECT_TRUE(ext.move_by(1, 0));
    EXPECT_EQ(ext.geometry(), (FibonacciExtensionGeometry{1, 1.1, 11, 1.2, 1, 1.1}));
}

TEST(FibonacciExtension, SerialisedFormRoundTrips) {
    FibonacciExtension ext(0, 1.1, 10, 1.2, 20, 1.15, {1.0, 1.618});
    const Json form = ext.to_dict();
    EXPECT_EQ(keys_of(form["geometry"]),
              (std::vector<std::string>{"anchor_a_time", "anchor_a_price", "anchor_b_time", "anchor_b_price",
                                        "anchor_c_time", "anchor_c_price"}));
    EXPECT_EQ(keys_of(form)[4], "enabled_levels");
    EXPECT_EQ(FibonacciExtension::from_dict(form)->to_dict(), form);
    Json empty = form;
    empty["enabled_levels"] = Json::array();
    EXPECT_EQ(FibonacciExtension::from_dict(empty)->enabled_levels(), DEFAULT_FIBONACCI_EXTENSION_LEVELS);
    Json other = form;
    other["type_id"] = FIBONACCI_RETRACEMENT_TYPE_ID;
    EXPECT_EQ(message_of<ValueError>([&] { (void)FibonacciExtension::from_dict(other); }),
              "payload is not a Fibonacci Extension V2 drawing");
}

TEST(FibonacciTools, RegistryFactories) {
    DrawingToolRegistry registry;
    register_fibonacci_retracement_tool(registry);
    register_fibonacci_extension_tool(registry);
    register_fibonacci_retracement_tool(registry);
    EXPECT_EQ(registry.definitions().size(), 2u);
    EXPECT_EQ(registry.definition(FIBONACCI_EXTENSION_TYPE_ID).creation().required_anchors, 3);
    EXPECT_EQ(registry.definition(FIBONACCI_RETRACEMENT_TYPE_ID).property_schema().size(), 9u);

    auto fib = registry.create("fib_retracement", Json{{"x1", 0}, {"y1", 1.0}, {"x2", 5}, {"y2", 2.0}});
    EXPECT_EQ(fib->type_id(), FIBONACCI_RETRACEMENT_TYPE_ID);
    auto preview = registry.create_preview("fib_extension",
                                           Json{{"x1", 0}, {"y1", 1.0}, {"x2", 5}, {"y2", 2.0}, {"x3", 6}, {"y3", 1.5}});
    EXPECT_TRUE(preview->counts_as_interactive_preview());
    EXPECT_EQ(message_of<TypeError>([&] {
                  (void)registry.create("fib_retracement", Json{{"x1", 0}, {"y1", 1.0}, {"x2", 5}, {"y2", 2.0},
                                                                {"x3", 1}});
              }),
              "FibonacciRetracement() got an unexpected keyword argument 'x3'");
    EXPECT_EQ(message_of<TypeError>([&] { (void)registry.create("fib_extension", Json{{"x1", 0}}); }),
              "FibonacciExtension() missing required argument: 'y1'");
}

}  // namespace
}  // namespace tav::drawing
