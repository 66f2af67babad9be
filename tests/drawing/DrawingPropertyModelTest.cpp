// Tests of the property model: which framework a drawing gets, the bar and
// dialog descriptor lists per tool, and the release policy's key filter.
#include <gtest/gtest.h>

#include <memory>

#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingPropertyModel.hpp"
#include "drawing/FibonacciExtension.hpp"
#include "drawing/FibonacciRetracement.hpp"
#include "drawing/HorizontalLine.hpp"
#include "drawing/PathTool.hpp"
#include "drawing/PropertyValidationError.hpp"
#include "drawing/RRPropertyFramework.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/Rectangle.hpp"
#include "drawing/RectanglePropertyFramework.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/TrendlinePropertyFramework.hpp"
#include "drawing/VerticalLine.hpp"
#include "drawing/drawing_v1_policy.hpp"

namespace tav::drawing {
namespace {

const DrawingPropertyModel& model() { return drawing_property_model(); }

std::vector<std::string> keys(const PropertyDescriptors& list) {
    std::vector<std::string> out;
    for (const auto& d : list) {
        out.push_back(d.key);
    }
    return out;
}

// A drawing of no built-in tool, with a chosen type id.
class ForeignDrawing final : public DrawingObject {
public:
    explicit ForeignDrawing(std::string type) : DrawingObject({}, "Foreign"), type_(std::move(type)) {}
    const std::string& type_id() const override { return type_; }
    std::vector<std::string> handle_ids() const override { return {}; }
    DrawingBounds bounds() const override { return {}; }
    bool move_by(double, double) override { return false; }
    bool resize(std::string_view, double, double) override { return false; }
    std::vector<HitRegion> hit_regions() const override { return {}; }
    core::Json render_model() const override { return core::Json::object(); }
    core::Json to_dict() const override { return envelope(core::Json::object(), core::Json::object()); }
    void restore_from_dict(const core::Json&) override {}

private:
    std::string type_;
};

const std::vector<std::string> LINE_BAR = {"appearance.line_color", "appearance.line_width", "appearance.line_style",
                                           "appearance.overall_opacity"};

TEST(DrawingPropertyModel, FindsFrameworksByTypeIdAndTheRectangleByClass) {
    const LongPositionTool long_rr(1.1, 1.095, 1.11, 10, 20);
    const ShortPositionTool short_rr(1.1, 1.105, 1.09, 10, 20);
    EXPECT_EQ(model().framework_for(&long_rr), &rr_property_framework());
    EXPECT_EQ(model().framework_for(&short_rr), &rr_property_framework());
    EXPECT_EQ(model().editable_descriptors(&long_rr).size(), 5u);
    EXPECT_EQ(keys(model().editable_descriptors(&short_rr)),
              (std::vector<std::string>{"appearance.reward_color", "appearance.risk_color", "appearance.line_width",
                                        "appearance.line_style", "appearance.overall_opacity"}));

    const Rectangle rect(0, 1, 10, 0.5);
    EXPECT_EQ(model().framework_for(&rect), &rectangle_property_framework());
    EXPECT_EQ(keys(model().editable_descriptors(&rect)),
              (std::vector<std::string>{"appearance.border_color", "appearance.border_width", "appearance.border_style",
                                        "appearance.overall_opacity"}));
    const TrendLine line(0, 1, 10, 2);
    EXPECT_EQ(model().framework_for(&line), &trendline_property_framework());
    EXPECT_EQ(keys(model().editable_descriptors(&line)), LINE_BAR);

    const ForeignDrawing pretend_rectangle("annotation.rectangle");
    const ForeignDrawing pretend_line("annotation.trend_line");
    EXPECT_EQ(model().framework_for(&pretend_rectangle), nullptr);
    EXPECT_EQ(model().framework_for(&pretend_line), &trendline_property_framework());
    EXPECT_EQ(model().framework_for(nullptr), nullptr);
}

TEST(DrawingPropertyModel, WithoutFrameworkEverythingIsEmpty) {
    drawing_command_dispatcher().clear();
    auto foreign = std::make_shared<ForeignDrawing>("annotation.note");
    EXPECT_TRUE(model().editable_descriptors(foreign.get()).empty());
    const auto pages = model().dialog_descriptors(foreign.get());
    ASSERT_EQ(pages.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i].first, DIALOG_CATEGORY_ORDER[i]);
        EXPECT_TRUE(pages[i].second.empty());
    }
    EXPECT_FALSE(model().name_descriptor(foreign.get()).has_value());
    EXPECT_TRUE(model().values(*foreign).empty());
    EXPECT_FALSE(model().apply(*foreign, {{"appearance.line_color", "#000000"}}));
    EXPECT_TRUE(drawing_command_dispatcher().undo_stack().empty());
}

TEST(DrawingPropertyModel, DialogPagesPerTool) {
    struct Case {
        DrawingObjectPtr item;
        std::size_t appearance;
        std::vector<std::string> coordinates;
    };
    const std::vector<Case> cases = {
        {std::make_shared<LongPositionTool>(1.1, 1.095, 1.11, 10, 20), 29,
         {"geometry.left_time", "geometry.right_time", "geometry.entry_price", "geometry.stop_price",
          "geometry.target_price", "geometry.direction"}},
        {std::make_shared<TrendLine>(0, 1, 10, 2), 4,
         {"geometry.start_time", "geometry.start_price", "geometry.end_time", "geometry.end_price"}},
        {std::make_shared<HorizontalLine>(1.5), 4, {"geometry.price"}},
        {std::make_shared<VerticalLine>(3.0), 4, {"geometry.time"}},
        {std::make_shared<Rectangle>(0, 1, 10, 0.5), 6, {"geometry.x1", "geometry.y1", "geometry.x2", "geometry.y2"}},
        {std::make_shared<PathTool>(std::vector<PathAnchor>{{0, 1}, {5, 2}}), 4, {"geometry.anchor_count"}},
        {std::make_shared<FibonacciRetracement>(0, 1, 10, 2), 9,
         {"geometry.start_time", "geometry.start_price", "geometry.end_time", "geometry.end_price"}},
        {std::make_shared<FibonacciExtension>(0, 1, 5, 2, 8, 1.5), 9,
         {"geometry.anchor_a_time", "geometry.anchor_a_price", "geometry.anchor_b_time", "geometry.anchor_b_price",
          "geometry.anchor_c_time", "geometry.anchor_c_price"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item->type_id());
        const auto pages = model().dialog_descriptors(c.item.get());
        ASSERT_EQ(pages.size(), 3u);
        EXPECT_EQ(pages[0].first, "Appearance");
        EXPECT_EQ(pages[1].first, "Coordinates");
        EXPECT_EQ(pages[2].first, "General");
        EXPECT_EQ(pages[0].second.size(), c.appearance);
        EXPECT_EQ(keys(pages[1].second), c.coordinates);
        EXPECT_EQ(keys(pages[2].second), (std::vector<std::string>{"visibility.visible", "visibility.locked"}));
        for (const auto& [page, list] : pages) {
            for (const auto& d : list) {
                EXPECT_FALSE(is_disabled_scope_key(d.key)) << d.key;
                EXPECT_NE(d.key.rfind("metadata.", 0), 0u) << d.key;
                EXPECT_NE(d.key.rfind("measurements.", 0), 0u) << d.key;
            }
        }
        ASSERT_TRUE(model().name_descriptor(c.item.get()).has_value());
        EXPECT_EQ(model().name_descriptor(c.item.get())->key, "metadata.name");
        EXPECT_EQ(model().values(*c.item).size(), model().framework_for(c.item.get())->schema().size());
    }
    const auto fib_pages = model().dialog_descriptors(cases[6].item.get());
    EXPECT_EQ(fib_pages[0].second.back().key, "enabled_levels");
    const auto path_pages = model().dialog_descriptors(cases[5].item.get());
    EXPECT_TRUE(path_pages[1].second[0].read_only);
}

TEST(DrawingPropertyModel, ApplyGoesThroughTheFrameworkWithItsLabel) {
    drawing_command_dispatcher().clear();
    auto line = std::make_shared<TrendLine>(0, 1, 10, 2);
    EXPECT_THROW(model().apply(*line, {{"appearance.line_width", 9}}), PropertyValidationError);
    ASSERT_TRUE(model().apply(*line, {{"appearance.line_width", 3}}));
    ASSERT_EQ(drawing_command_dispatcher().undo_stack().size(), 1u);
    EXPECT_EQ(drawing_command_dispatcher().undo_stack()[0]->command_label(), "Edit Trendline Properties");
    drawing_command_dispatcher().clear();
}

TEST(DrawingV1Policy, TemplatesLoseTheScopeKeys) {
    EXPECT_EQ(without_disabled_scope({{"appearance.line_color", "#FFD700"},
                                      {"visibility.timeframe_visibility", "H1"},
                                      {"visibility.symbol_scope", "EURUSD"},
                                      {"appearance.line_width", 2}}),
              (PropertyValues{{"appearance.line_color", "#FFD700"}, {"appearance.line_width", 2}}));
    EXPECT_TRUE(without_disabled_scope({}).empty());

    // A template taken from a line shown only on H1 leaves another line's
    // timeframe visibility as it was.
    drawing_command_dispatcher().clear();
    auto source = std::make_shared<TrendLine>(0, 1, 10, 2);
    source->timeframe_visibility = {"H1"};
    auto target = std::make_shared<TrendLine>(0, 1, 10, 3);
    target->timeframe_visibility = {"M5"};
    const PropertyValues tmpl = without_disabled_scope(trendline_property_framework().template_values(*source));
    EXPECT_FALSE(tmpl.contains("visibility.timeframe_visibility"));
    ASSERT_TRUE(trendline_property_framework().apply(*target, tmpl, "Apply Drawing Template", false));
    EXPECT_EQ(target->timeframe_visibility, (std::vector<std::string>{"M5"}));
    for (const auto& [key, value] : tmpl) {
        EXPECT_TRUE(target->property_overrides().contains(key)) << key;
    }
}

}  // namespace
}  // namespace tav::drawing
