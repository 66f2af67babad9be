// Tests of the property framework protocol on the risk/reward tool: the
// descriptor list, values, validation with its conversions, checks and
// error map, the all-or-nothing apply with its undo record, and resolve.
#include <gtest/gtest.h>

#include <memory>

#include "drawing/DrawingCommandDispatcher.hpp"
#include "drawing/DrawingErrors.hpp"
#include "drawing/PropertyValidationError.hpp"
#include "drawing/RRPropertyFramework.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/TrendLine.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::drawing {
namespace {

using test_support::message_of;

const RRPropertyFramework& fw() { return rr_property_framework(); }

class RRPropertyFrameworkTest : public ::testing::Test {
protected:
    void SetUp() override { drawing_command_dispatcher().clear(); }
    void TearDown() override { drawing_command_dispatcher().clear(); }

    std::shared_ptr<RRTool> rr = std::make_shared<LongPositionTool>(1.10000, 1.09500, 1.11000, 10, 20);
};

// The error map of a refused draft; fails the test when the draft passes.
PropertyValidationError::Errors errors_of(const DrawingObject& item, const PropertyValues& draft) {
    try {
        (void)fw().validate(item, draft);
    } catch (const PropertyValidationError& error) {
        return error.errors();
    }
    ADD_FAILURE() << "draft accepted";
    return {};
}

TEST_F(RRPropertyFrameworkTest, SchemaHasFiftyOneRowsAndValuesHoldExactlyItsKeys) {
    ASSERT_EQ(fw().schema().size(), 51u);
    EXPECT_EQ(fw().schema().front().key, "appearance.reward_color");
    EXPECT_EQ(fw().schema().back().key, "measurements.reward_risk");
    EXPECT_EQ(fw().descriptors("Labels").size(), 16u);
    EXPECT_EQ(fw().descriptors("Measurements").size(), 7u);

    const PropertyValues values = fw().values(*rr);
    ASSERT_EQ(values.size(), 51u);
    std::size_t i = 0;
    for (const auto& [key, value] : values) {
        EXPECT_EQ(key, fw().schema()[i++].key);
    }
    EXPECT_EQ(values.at("geometry.direction"), PropertyValue("long"));
    EXPECT_EQ(values.at("labels.price_precision"), PropertyValue(5));
    EXPECT_TRUE(values.at("metadata.name").is_text());
    EXPECT_NEAR(values.at("measurements.reward_risk").number(), 2.0, 1e-9);
    EXPECT_NEAR(values.at("measurements.risk_pips").number(), 50.0, 1e-6);

    const PropertyValues tmpl = fw().template_values(*rr);
    EXPECT_EQ(tmpl.size(), 29u);  // 13 appearance + 16 labels
    EXPECT_FALSE(tmpl.contains("visibility.timeframe_visibility"));
}

TEST_F(RRPropertyFrameworkTest, ValueChecksGiveTheirMessages) {
    struct Case {
        const char* key;
        PropertyValue value;
        const char* message;
    };
    const Case cases[] = {
        {"appearance.line_width", 9.0, "maximum is 8"},
        {"appearance.line_width", 0.4, "minimum is 0.5"},
        {"appearance.overall_opacity", -0.1, "minimum is 0"},
        {"labels.price_precision", 11, "maximum is 10"},
        {"appearance.reward_fill_opacity", 1.5, "maximum is 1"},
        {"appearance.entry_color", "#DDE3E", "use #RRGGBB"},
        {"appearance.entry_color", "DDE3EE0", "use #RRGGBB"},
        {"appearance.entry_color", "#GG0000", "use #RRGGBB"},
        {"appearance.line_style", "dash_dot", "choose one of solid, dash, dot"},
        {"appearance.line_style", "Solid", "choose one of solid, dash, dot"},
        {"labels.stats_visibility", "hover", "choose one of always, selection, never"},
        {"appearance.border_width", "inf", "must be finite"},
        {"appearance.border_width", "wide", "could not convert string to float: 'wide'"},
        {"labels.pip_precision", "2.5", "invalid literal for int() with base 10: '2.5'"},
    };
    for (const auto& c : cases) {
        const auto errors = errors_of(*rr, {{c.key, c.value}});
        ASSERT_EQ(errors.size(), 1u) << c.key;
        EXPECT_EQ(errors[0].first, c.key);
        EXPECT_EQ(errors[0].second, c.message) << c.key;
    }
}

TEST_F(RRPropertyFrameworkTest, ValidationConvertsAndSkipsReadOnlyAndUnknownKeys) {
    const PropertyValues clean = fw().validate(*rr, {{"labels.pip_precision", 2.9},
                                                     {"appearance.entry_color", "#ddE3ee"},
                                                     {"appearance.line_width", "2.5"},
                                                     {"appearance.background_placement", 1},
                                                     {"labels.show_pips", ""},
                                                     {"geometry.direction", "short"},
                                                     {"measurements.risk_pips", 3.0},
                                                     {"no.such_key", 1}});
    EXPECT_EQ(clean, (PropertyValues{{"labels.pip_precision", 2},
                                     {"appearance.entry_color", "#ddE3ee"},
                                     {"appearance.line_width", 2.5},
                                     {"appearance.background_placement", true},
                                     {"labels.show_pips", false}}));
    EXPECT_EQ(clean.at("labels.pip_precision").kind(), PropertyValue::Kind::INTEGER);
}

TEST_F(RRPropertyFrameworkTest, OneFailureRejectsTheWholeDraftAndGeometryComesLast) {
    const std::string before = rr->appearance().risk_color;
    const auto message = message_of<PropertyValidationError>([&] {
        fw().apply(*rr, {{"appearance.line_width", 9.0}, {"appearance.risk_color", "#000000"}});
    });
    EXPECT_EQ(message, "appearance.line_width: maximum is 8");
    EXPECT_EQ(rr->appearance().risk_color, before);
    EXPECT_TRUE(drawing_command_dispatcher().undo_stack().empty());

    const auto errors = errors_of(*rr, {{"geometry.stop_price", 1.2}, {"appearance.line_style", "x"}});
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].first, "appearance.line_style");
    EXPECT_EQ(errors[1], (std::pair<std::string, std::string>{"geometry", "Long RR Stop must be below Entry"}));

    // Within one minimum increment of the entry is not below it.
    EXPECT_EQ(errors_of(*rr, {{"geometry.stop_price", 1.099995}}).at(0).second, "Long RR Stop must be below Entry");
    EXPECT_EQ(errors_of(*rr, {{"geometry.right_time", 10.0}}).at(0).second,
              "RR right_time must be at least one chart unit after left_time");
    EXPECT_EQ(message_of<ValueError>([&] { (void)fw().validate(*rr, {{"appearance.line_width", 9.0}}); }),
              "appearance.line_width: maximum is 8");
}

TEST_F(RRPropertyFrameworkTest, PreviewTakesAnyFiniteGeometry) {
    auto preview = std::dynamic_pointer_cast<RRTool>(RRTool::create_preview(
        core::Json{{"entry_price", 1.1}, {"stop_price", 1.09}, {"target_price", 1.12}, {"left_x", 0}, {"right_x", 5}}));
    ASSERT_TRUE(preview);
    EXPECT_NO_THROW((void)fw().validate(*preview, {{"geometry.stop_price", 1.2}}));
}

TEST_F(RRPropertyFrameworkTest, DraftsWithNothingToApplyChangeNothing) {
    const core::Json before = rr->to_dict();
    for (const PropertyValues& draft :
         {PropertyValues{}, PropertyValues{{"geometry.direction", "short"}},
          PropertyValues{{"metadata.created_at", "x"}}, PropertyValues{{"measurements.risk_pips", 1.0}},
          PropertyValues{{"unknown", 1}}}) {
        EXPECT_FALSE(fw().apply(*rr, draft));
    }
    EXPECT_EQ(rr->to_dict(), before);
    EXPECT_TRUE(drawing_command_dispatcher().undo_stack().empty());
}

TEST_F(RRPropertyFrameworkTest, ApplyWritesMergedValuesRecordsOneUndoAndKeepsTheLock) {
    rr->locked = true;
    const core::Json original = rr->to_dict();
    ASSERT_TRUE(fw().apply(*rr, {{"geometry.entry_price", 1.101},
                                 {"labels.pip_precision", 2.9},
                                 {"metadata.tags", " a, ,b ,, c"},
                                 {"visibility.timeframe_visibility", "M5, H1,"}}));
    EXPECT_DOUBLE_EQ(rr->entry(), 1.101);
    EXPECT_TRUE(rr->locked);
    EXPECT_EQ(rr->labels().pip_precision, 2);
    EXPECT_EQ(rr->metadata().tags, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(fw().values(*rr).at("metadata.tags"), PropertyValue("a, b, c"));
    EXPECT_EQ(rr->timeframe_visibility, (std::vector<std::string>{"M5", "H1"}));
    EXPECT_EQ(rr->property_overrides().at("labels.pip_precision"), 2);
    EXPECT_EQ(rr->metadata().created_at, original["metadata"]["created_at"].get<std::string>());

    const auto& stack = drawing_command_dispatcher().undo_stack();
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack[0]->command_label(), "Edit RR Properties");

    ASSERT_TRUE(fw().apply(*rr, {{"visibility.locked", false}}));
    EXPECT_FALSE(rr->locked);
    ASSERT_TRUE(drawing_command_dispatcher().undo());
    EXPECT_TRUE(rr->locked);
    ASSERT_TRUE(drawing_command_dispatcher().undo());
    EXPECT_TRUE(drawing_forms_equal(rr->to_dict(), original));
}

TEST_F(RRPropertyFrameworkTest, RepeatingCurrentValueStillRecordsAndLabelsAndRecordingFollowTheCaller) {
    ASSERT_TRUE(fw().apply(*rr, {{"appearance.line_width", 1.5}}));
    const std::string first_update = rr->metadata().updated_at;
    ASSERT_TRUE(fw().apply(*rr, {{"appearance.line_width", 1.5}}, "Apply Drawing Template"));
    EXPECT_NE(rr->metadata().updated_at, first_update);
    const auto& stack = drawing_command_dispatcher().undo_stack();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[1]->command_label(), "Apply Drawing Template");

    ASSERT_TRUE(fw().apply(*rr, {{"appearance.risk_color", "#101010"}}, std::nullopt, false));
    EXPECT_EQ(stack.size(), 2u);
    EXPECT_EQ(rr->property_overrides().at("appearance.risk_color"), "#101010");
}

TEST_F(RRPropertyFrameworkTest, ResolveLayersDefaultsObjectValuesAndOverrides) {
    PropertyLayers layers;
    layers.template_values = PropertyValues{{"appearance.line_width", 3.0}};
    layers.theme = PropertyValues{{"appearance.line_width", 2.5}};
    layers.tool = PropertyValues{};  // empty layers count as absent
    EXPECT_EQ(fw().resolve(*rr, "appearance.line_width", layers), (ResolvedProperty{3.0, "template"}));
    EXPECT_EQ(fw().resolve(*rr, "appearance.line_width"), (ResolvedProperty{1.5, "engine"}));

    RRAppearance wider = rr->appearance();
    wider.line_width = 2.0;
    rr->set_appearance(wider);
    EXPECT_EQ(fw().resolve(*rr, "appearance.line_width", layers), (ResolvedProperty{2.0, "object"}));

    ASSERT_TRUE(fw().apply(*rr, {{"appearance.line_width", 1.5}}, std::nullopt, false));
    EXPECT_EQ(fw().resolve(*rr, "appearance.line_width", layers), (ResolvedProperty{1.5, "object"}));

    EXPECT_EQ(message_of<LookupError>([&] { (void)fw().resolve(*rr, "appearance.nope"); }),
              "unknown property key: appearance.nope");
}

TEST_F(RRPropertyFrameworkTest, ShortDrawingsKeepTheirDirectionAndForeignDrawingsAreRefused) {
    auto short_rr = std::make_shared<ShortPositionTool>(1.1, 1.105, 1.09, 0, 10);
    EXPECT_EQ(errors_of(*short_rr, {{"geometry.target_price", 1.2}}).at(0).second, "Short RR Target must be below Entry");
    ASSERT_TRUE(fw().apply(*short_rr, {{"geometry.target_price", 1.08}}));
    EXPECT_EQ(short_rr->direction(), RRDirection::SHORT);

    const TrendLine line(0, 1, 5, 2);
    EXPECT_THROW((void)fw().values(line), TypeError);
}

}  // namespace
}  // namespace tav::drawing
