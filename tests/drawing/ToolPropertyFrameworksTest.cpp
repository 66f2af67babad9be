// Tests of the seven per-tool property frameworks: their lists, the
// differences from the risk/reward protocol (upper-case rectangle colours,
// the read-only path geometry, each tool's geometry rule), and the
// Fibonacci levels text with its parse rules and the rule that an edit
// rewrites the levels only when it edits them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingErrors.hpp"
#include "drawing/FibonacciExtension.hpp"
#include "drawing/FibonacciExtensionPropertyFramework.hpp"
#include "drawing/FibonacciRetracement.hpp"
#include "drawing/FibonacciRetracementPropertyFramework.hpp"
#include "drawing/HorizontalLine.hpp"
#include "drawing/HorizontalLinePropertyFramework.hpp"
#include "drawing/PathPropertyFramework.hpp"
#include "drawing/PathTool.hpp"
#include "drawing/PropertyValidationError.hpp"
#include "drawing/Rectangle.hpp"
#include "drawing/RectanglePropertyFramework.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/TrendlinePropertyFramework.hpp"
#include "drawing/VerticalLine.hpp"
#include "drawing/VerticalLinePropertyFramework.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::drawing {
namespace {

using test_support::message_of;

class ToolPropertyFrameworksTest : public ::testing::Test {
protected:
    void SetUp() override { drawing_command_dispatcher().clear(); }
    void TearDown() override { drawing_command_dispatcher().clear(); }
};

PropertyValidationError::Errors tool_property_frameworks_errors_of(const PropertyFramework& fw, const DrawingObject& item,
                                          const PropertyValues& draft) {
    try {
        (void)fw.validate(item, draft);
    } catch (const PropertyValidationError& error) {
        return error.errors();
    }
    ADD_FAILURE() << "draft accepted";
    return {};
}

std::vector<std::string> tool_property_frameworks_keys_of(const PropertyValues& values) { return values.keys(); }

struct ToolCase {
    const PropertyFramework* fw;
    DrawingObjectPtr item;
    std::size_t descriptors;
    const char* label;
    const char* name;
};

std::vector<ToolCase> all_tools() {
    return {
        {&trendline_property_framework(), std::make_shared<TrendLine>(0, 1, 10, 2), 17, "Edit Trendline Properties",
         "Trendline"},
        {&horizontal_line_property_framework(), std::make_shared<HorizontalLine>(1.5), 14,
         "Edit Horizontal Line Properties", "Horizontal Line"},
        {&vertical_line_property_framework(), std::make_shared<VerticalLine>(12.0), 14,
         "Edit Vertical Line Properties", "Vertical Line"},
        {&rectangle_property_framework(), std::make_shared<Rectangle>(0, 1, 10, 0.5), 19,
         "Edit Rectangle Properties", "Rectangle"},
        {&path_property_framework(), std::make_shared<PathTool>(std::vector<PathAnchor>{{0, 1}, {5, 2}, {9, 1.5}}),
         14, "Edit Path Properties", "Path"},
        {&fibonacci_retracement_property_framework(), std::make_shared<FibonacciRetracement>(0, 1, 10, 2), 22,
         "Edit Fibonacci Properties", "Fibonacci Retracement"},
        {&fibonacci_extension_property_framework(), std::make_shared<FibonacciExtension>(0, 1, 5, 2, 8, 1.5), 24,
         "Edit Fibonacci Extension Properties", "Fibonacci Extension"},
    };
}

TEST_F(ToolPropertyFrameworksTest, ListsValuesAndTemplateKeysFollowTheBlocks) {
    for (const auto& tool : all_tools()) {
        SCOPED_TRACE(tool.label);
        const auto& schema = tool.fw->schema();
        ASSERT_EQ(schema.size(), tool.descriptors);
        EXPECT_EQ(tool.fw->default_label(), tool.label);
        EXPECT_EQ(schema[schema.size() - 9].key, "visibility.visible");
        EXPECT_EQ(schema.back().key, "metadata.updated_at");
        EXPECT_EQ(tool.fw->descriptor("metadata.name")->default_value, PropertyValue(tool.name));

        const PropertyValues values = tool.fw->values(*tool.item);
        ASSERT_EQ(values.size(), schema.size());
        for (std::size_t i = 0; i < schema.size(); ++i) {
            EXPECT_EQ(values.begin()[static_cast<std::ptrdiff_t>(i)].first, schema[i].key);
            EXPECT_FALSE(values.begin()[static_cast<std::ptrdiff_t>(i)].second.is_none()) << schema[i].key;
        }
        // Every tool's own record defaults equal its descriptor defaults.
        for (const auto& d : schema) {
            if (d.key.rfind("appearance.", 0) == 0 || d.key == "enabled_levels") {
                EXPECT_EQ(values.at(d.key), d.default_value) << d.key;
            }
        }
        const auto tmpl = tool_property_frameworks_keys_of(tool.fw->template_values(*tool.item));
        EXPECT_EQ(tmpl.back(), "visibility.timeframe_visibility");

        EXPECT_EQ(tool_property_frameworks_errors_of(*tool.fw, *tool.item, {{"appearance.line_style", "dash_dot"},
                                                    {"appearance.border_style", "dash_dot"}})
                      .at(0)
                      .second,
                  "choose one of solid, dash, dot");
    }
    EXPECT_EQ(tool_property_frameworks_keys_of(fibonacci_retracement_property_framework().template_values(*all_tools()[5].item)),
              (std::vector<std::string>{"appearance.line_color", "appearance.line_width", "appearance.line_style",
                                        "appearance.overall_opacity", "appearance.label_visible",
                                        "appearance.label_position", "appearance.fill_between_levels",
                                        "appearance.fill_opacity", "enabled_levels",
                                        "visibility.timeframe_visibility"}));
}

TEST_F(ToolPropertyFrameworksTest, GeometryRulesOfEachTool) {
    auto line = std::make_shared<TrendLine>(0, 1, 10, 2);
    EXPECT_EQ(tool_property_frameworks_errors_of(trendline_property_framework(), *line, {{"geometry.end_time", 0.0}, {"geometry.end_price", 1.0}}),
              (PropertyValidationError::Errors{{"geometry", "Trendline anchors must not be identical"}}));
    EXPECT_DOUBLE_EQ(line->x2(), 10.0);

    auto rect = std::make_shared<Rectangle>(0, 1, 10, 0.5);
    EXPECT_EQ(tool_property_frameworks_errors_of(rectangle_property_framework(), *rect, {{"geometry.x2", 0.0}}).at(0),
              (std::pair<std::string, std::string>{"geometry", "Rectangle width is too small"}));
    EXPECT_EQ(tool_property_frameworks_errors_of(rectangle_property_framework(), *rect, {{"geometry.y2", 1.000001}}).at(0).second,
              "Rectangle height is too small");
    auto preview = std::make_shared<Rectangle>(0, 1, 10, 0.5, DrawingObjectOptions{}, RectangleAppearance{}, true);
    EXPECT_TRUE(rectangle_property_framework().apply(*preview, {{"geometry.x2", 0.0}, {"geometry.y2", 1.000001}}));

    auto ext = std::make_shared<FibonacciExtension>(0, 1, 5, 2, 8, 1.5);
    EXPECT_EQ(tool_property_frameworks_errors_of(fibonacci_extension_property_framework(), *ext,
                        {{"geometry.anchor_a_time", 5.0}, {"geometry.anchor_a_price", 2.0}}),
              (PropertyValidationError::Errors{{"geometry", "Fibonacci Extension anchor A and B must not be identical"}}));
    EXPECT_TRUE(fibonacci_extension_property_framework().apply(
        *ext, {{"geometry.anchor_c_time", 0.0}, {"geometry.anchor_c_price", 1.0}}));  // C may sit on A

    auto fib = std::make_shared<FibonacciRetracement>(0, 1, 10, 2);
    EXPECT_EQ(tool_property_frameworks_errors_of(fibonacci_retracement_property_framework(), *fib,
                        {{"geometry.start_time", 10.0}, {"geometry.start_price", 2.0}})
                  .at(0)
                  .first,
              "geometry");
}

TEST_F(ToolPropertyFrameworksTest, RectangleColoursAreUpperCasedOthersKeptAsTyped) {
    auto rect = std::make_shared<Rectangle>(0, 1, 10, 0.5);
    ASSERT_TRUE(rectangle_property_framework().apply(*rect, {{"appearance.fill_color", "#ff8800"}}));
    EXPECT_EQ(rect->appearance().fill_color, "#FF8800");
    EXPECT_EQ(rect->property_overrides().at("appearance.fill_color"), "#FF8800");

    auto line = std::make_shared<TrendLine>(0, 1, 10, 2);
    ASSERT_TRUE(trendline_property_framework().apply(*line, {{"appearance.line_color", "#ff8800"}}));
    EXPECT_EQ(line->appearance().line_color, "#ff8800");
}

TEST_F(ToolPropertyFrameworksTest, LockedDrawingTakesGeometryAndStaysLocked) {
    auto h = std::make_shared<HorizontalLine>(1.5);
    h->locked = true;
    ASSERT_TRUE(horizontal_line_property_framework().apply(*h, {{"geometry.price", 1.75}}));
    EXPECT_DOUBLE_EQ(h->price(), 1.75);
    EXPECT_TRUE(h->locked);
    ASSERT_EQ(drawing_command_dispatcher().undo_stack().size(), 1u);
    EXPECT_EQ(drawing_command_dispatcher().undo_stack()[0]->command_label(), "Edit Horizontal Line Properties");
    ASSERT_TRUE(drawing_command_dispatcher().undo());
    EXPECT_DOUBLE_EQ(h->price(), 1.5);
}

TEST_F(ToolPropertyFrameworksTest, PathAnchorCountIsShownButNeverApplied) {
    auto path = std::make_shared<PathTool>(std::vector<PathAnchor>{{0, 1}, {5, 2}, {9, 1.5}});
    EXPECT_EQ(path_property_framework().values(*path).at("geometry.anchor_count"), PropertyValue(3));
    EXPECT_FALSE(path_property_framework().apply(*path, {{"geometry.anchor_count", 7}}));
    EXPECT_TRUE(drawing_command_dispatcher().undo_stack().empty());
    ASSERT_TRUE(path_property_framework().apply(*path, {{"geometry.anchor_count", 7}, {"appearance.line_width", 3}}));
    EXPECT_EQ(path->anchors().size(), 3u);
    EXPECT_DOUBLE_EQ(path->appearance().line_width, 3.0);
}

TEST(FibonacciLevelText, WritesPercentagesAndReadsThemBack) {
    EXPECT_EQ(levels_to_text({0, 0.236, 0.5, 4.236}), "0, 23.6, 50, 423.6");
    EXPECT_EQ(levels_to_text(DEFAULT_FIBONACCI_LEVELS), "0, 23.6, 38.2, 50, 61.8, 78.6, 100");
    EXPECT_EQ(levels_to_text(DEFAULT_FIBONACCI_EXTENSION_LEVELS), "100, 127.2, 161.8, 200, 261.8, 423.6");
    // A small level carries its "%" so that it reads back as itself.
    EXPECT_EQ(levels_to_text({-0.01, 0.015, 0.02, 0.025}), "-1%, 1.5%, 2%, 2.5");

    const auto levels = parse_levels("61.8; 50, 38.2%, 0.236, 100, 50", FibonacciLevelTool::RETRACEMENT);
    ASSERT_EQ(levels.size(), 5u);
    const double expected[] = {0.236, 0.382, 0.5, 0.618, 1.0};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(levels[i], expected[i], 1e-12);
    }
    EXPECT_EQ(levels_to_text(levels), "23.6, 38.2, 50, 61.8, 100");

    struct Case {
        const char* text;
        double level;
    };
    for (const Case& c : {Case{"1.5", 1.5}, Case{"0.015", 0.015}, Case{"1.5%", 0.015}, Case{"2", 2.0},
                          Case{"2.5", 0.025}, Case{"-2", -2.0}, Case{"-3", -0.03}, Case{" 150 , ", 1.5}}) {
        const auto parsed = parse_levels(c.text, FibonacciLevelTool::EXTENSION);
        ASSERT_EQ(parsed.size(), 1u) << c.text;
        EXPECT_NEAR(parsed[0], c.level, 1e-12) << c.text;
        // The written text reads back as the same level.
        EXPECT_NEAR(parse_levels(levels_to_text(parsed), FibonacciLevelTool::EXTENSION)[0], c.level, 1e-12) << c.text;
    }

    EXPECT_EQ(message_of<ValueError>([] { (void)parse_levels(" ,; ", FibonacciLevelTool::RETRACEMENT); }),
              "Fibonacci Retracement requires at least one enabled level");
    EXPECT_EQ(message_of<ValueError>([] { (void)parse_levels("", FibonacciLevelTool::EXTENSION); }),
              "Fibonacci Extension requires at least one enabled level");
    EXPECT_EQ(message_of<ValueError>([] { (void)parse_levels("50, nan", FibonacciLevelTool::EXTENSION); }),
              "Fibonacci levels must be finite");
    EXPECT_EQ(message_of<ValueError>([] { (void)parse_levels("50, half", FibonacciLevelTool::EXTENSION); }),
              "could not convert string to float: 'half'");
    EXPECT_EQ(parse_levels(std::vector<double>{0.5, 3.0, 0.5}, FibonacciLevelTool::RETRACEMENT),
              (std::vector<double>{0.5, 3.0}));
}

TEST_F(ToolPropertyFrameworksTest, FibonacciDraftLevelsAreNormalisedAndErrorsFiled) {
    auto fib = std::make_shared<FibonacciRetracement>(0, 1, 10, 2);
    const auto& fw = fibonacci_retracement_property_framework();
    EXPECT_EQ(fw.validate(*fib, {{"enabled_levels", "61.8; 50, 38.2%, 0.236, 100, 50"}}),
              (PropertyValues{{"enabled_levels", "23.6, 38.2, 50, 61.8, 100"}}));
    EXPECT_EQ(tool_property_frameworks_errors_of(fw, *fib, {{"enabled_levels", ""}}),
              (PropertyValidationError::Errors{
                  {"enabled_levels", "Fibonacci Retracement requires at least one enabled level"}}));
    auto ext = std::make_shared<FibonacciExtension>(0, 1, 5, 2, 8, 1.5);
    EXPECT_EQ(tool_property_frameworks_errors_of(fibonacci_extension_property_framework(), *ext, {{"enabled_levels", " , "}}).at(0).second,
              "Fibonacci Extension requires at least one enabled level");

    ASSERT_TRUE(fw.apply(*fib, {{"enabled_levels", "61.8; 50, 38.2%, 0.236, 100, 50"}}));
    EXPECT_EQ(fw.values(*fib).at("enabled_levels"), PropertyValue("23.6, 38.2, 50, 61.8, 100"));
    EXPECT_EQ(fib->enabled_levels().size(), 5u);
}

TEST_F(ToolPropertyFrameworksTest, EditingAnotherPropertyNeverRewritesTheLevels) {
    // Levels that the text form cannot carry exactly: a 1% level and one
    // with more than six significant digits in percent.
    const std::vector<double> levels = {0.01, 0.123456789, 1.0};
    auto fib = std::make_shared<FibonacciRetracement>(0, 1, 10, 2, levels);
    auto ext = std::make_shared<FibonacciExtension>(0, 1, 5, 2, 8, 1.5, levels);
    ASSERT_TRUE(fibonacci_retracement_property_framework().apply(*fib, {{"appearance.line_color", "#123456"}}));
    ASSERT_TRUE(fibonacci_extension_property_framework().apply(*ext, {{"geometry.anchor_c_price", 1.75}}));
    EXPECT_EQ(fib->enabled_levels(), levels);
    EXPECT_EQ(ext->enabled_levels(), levels);

    // Sending the shown text back unchanged keeps the small level where it is.
    const PropertyValues shown = fibonacci_retracement_property_framework().values(*fib);
    EXPECT_EQ(shown.at("enabled_levels"), PropertyValue("1%, 12.3457, 100"));
    ASSERT_TRUE(fibonacci_retracement_property_framework().apply(*fib, {{"enabled_levels", shown.at("enabled_levels")}}));
    EXPECT_NEAR(fib->enabled_levels()[0], 0.01, 1e-15);
    EXPECT_NEAR(fib->enabled_levels()[1], 0.123457, 1e-15);
}

}  // namespace
}  // namespace tav::drawing
