// Tests of the risk/reward drawing: measurements and label texts, the full
// and preview rules, the single-handle edits, hit testing, the serialised
// form, stored label precisions, registration, and the price units a new
// drawing takes from the replay's instrument.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/Json.hpp"
#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/PipSizeProvider.hpp"
#include "drawing/RRTool.hpp"
#include "drawing/RegionHitTester.hpp"
#include "drawing/SelectionManager.hpp"
#include "instruments/ReplayInstrumentContext.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::drawing {
namespace {

using core::Json;
using test_support::message_of;

constexpr double RrToolTestNaN = std::numeric_limits<double>::quiet_NaN();

LongPositionTool example_long() { return LongPositionTool(1.10000, 1.09500, 1.11000, 10, 20); }

std::vector<std::string> rr_tool_test_keys_of(const Json& form) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : form.items()) {
        keys.push_back(key);
    }
    return keys;
}

TEST(RRTool, MeasuresAndLabelsTheExampleTrade) {
    const LongPositionTool rr = example_long();
    EXPECT_NEAR(rr.risk_pips(), 50.0, 1e-9);
    EXPECT_NEAR(rr.reward_pips(), 100.0, 1e-9);
    EXPECT_NEAR(rr.reward_risk(), 2.0, 1e-9);
    EXPECT_EQ(rr.label_texts(), (RRLabelTexts{"Entry 1.10000", "Stop 1.09500 -50.0 pips (-0.45%)",
                                              "Target 1.11000 +100.0 pips (+0.91%)", "Risk 50.0 pips",
                                              "Reward 100.0 pips", "R:R 2.00"}));
    EXPECT_EQ(rr.metadata().name, "Risk/Reward");
    EXPECT_EQ(rr.bounds(), (DrawingBounds{10, 20, 1.095, 1.11}));

    // A short drawing keeps the fixed signs: the stop side "-", the target "+".
    const ShortPositionTool short_rr(1.10000, 1.10500, 1.09000, 10, 20);
    EXPECT_EQ(short_rr.label_texts().stop, "Stop 1.10500 -50.0 pips (-0.45%)");
    EXPECT_EQ(short_rr.label_texts().target, "Target 1.09000 +100.0 pips (+0.91%)");
}

TEST(RRTool, LabelSwitches) {
    LongPositionTool rr = example_long();
    RRLabelSettings labels;
    labels.show_price = false;
    rr.set_labels(labels);
    EXPECT_EQ(rr.label_texts().entry, "Entry");
    EXPECT_EQ(rr.label_texts().stop, "Stop -50.0 pips (-0.45%)");
    EXPECT_EQ(rr.label_texts().target, "Target +100.0 pips (+0.91%)");

    labels = {};
    labels.show_pips = false;
    labels.show_percentage = false;
    rr.set_labels(labels);
    EXPECT_EQ(rr.label_texts().stop, "Stop 1.09500");
    EXPECT_EQ(rr.label_texts().target, "Target 1.11000");
    EXPECT_EQ(rr.label_texts().risk, "Risk 50.0 pips");
    EXPECT_EQ(rr.label_texts().reward, "Reward 100.0 pips");

    labels.show_price = false;
    rr.set_labels(labels);
    EXPECT_EQ(rr.label_texts().stop, "Stop");
}

TEST(RRTool, ZeroEntryAndZeroRisk) {
    const LongPositionTool at_zero(0.0, -0.005, 0.01, 0, 1);
    EXPECT_EQ(at_zero.risk_percent(), 0.0);
    EXPECT_EQ(at_zero.reward_percent(), 0.0);

    RRToolOptions preview;
    preview.preview = true;
    const RRTool flat(1.1, 1.1, 1.1, 5, 5, RRDirection::LONG, {}, preview);
    EXPECT_EQ(flat.label_texts().ratio, "R:R 0.00");
    EXPECT_EQ(flat.label_texts().stop, "Stop 1.10000 -0.0 pips (-0.00%)");
}

TEST(RRTool, FullRuleInOrderAndPreviewRule) {
    struct Case {
        double entry, stop, target, left, right;
        RRDirection direction;
        const char* message;
    } cases[] = {
        {1.1, 1.095, 1.11, 0, 1, RRDirection::LONG, ""},
        {1.1, RrToolTestNaN, 1.11, 0, 1, RRDirection::LONG, "RR geometry values must be finite"},
        {1.1, 1.095, 1.11, 1, 1, RRDirection::LONG, "RR right_time must be at least one chart unit after left_time"},
        {1.1, 1.095, 1.11, 2, 1, RRDirection::LONG, "RR right_time must be at least one chart unit after left_time"},
        {1.1, 1.105, 1.11, 0, 1, RRDirection::LONG, "Long RR Stop must be below Entry"},
        {1.1, 1.105, 1.09, 0, 1, RRDirection::LONG, "Long RR Stop must be below Entry"},
        {1.1, 1.095, 1.100001, 0, 1, RRDirection::LONG, "Long RR Target must be above Entry"},
        {1.1, 1.095, 1.09, 0, 1, RRDirection::SHORT, "Short RR Stop must be above Entry"},
        {1.1, 1.105, 1.11, 0, 1, RRDirection::SHORT, "Short RR Target must be below Entry"},
        {1.1, 1.105, 1.09, 0, 1, RRDirection::SHORT, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message_of<ValueError>([&] {
                      RRTool(c.entry, c.stop, c.target, c.left, c.right, c.direction);
                      throw ValueError("");
                  }),
                  c.message)
            << c.entry << " " << c.stop << " " << c.target << " " << c.left << " " << c.right;
    }
    RRToolOptions preview;
    preview.preview = true;
    EXPECT_NO_THROW(RRTool(1.1, 1.2, 1.0, 5, 1, RRDirection::LONG, {}, preview));
    EXPECT_EQ(message_of<ValueError>([&] { RRTool(1.1, RrToolTestNaN, 1.0, 5, 1, RRDirection::LONG, {}, preview); }),
              "RR preview geometry values must be finite");

    RRToolOptions bad;
    bad.pip_size = 0.0;
    EXPECT_EQ(message_of<ValueError>([&] { RRTool(1.1, 1.095, 1.11, 0, 1, RRDirection::LONG, {}, bad); }),
              "pip_size must be a positive finite number");
    bad.pip_size = 0.01;
    bad.minimum_price_increment = -1.0;
    EXPECT_EQ(message_of<ValueError>([&] { RRTool(1.1, 1.095, 1.11, 0, 1, RRDirection::LONG, {}, bad); }),
              "minimum_price_increment must be a positive finite number");
    bad.minimum_price_increment.reset();
    EXPECT_DOUBLE_EQ(RRTool(1.1, 1.09, 1.12, 0, 1, RRDirection::LONG, {}, bad).minimum_price_increment(), 0.001);
}

TEST(RRTool, SingleHandleEditsNeverRaise) {
    LongPositionTool rr = example_long();
    EXPECT_FALSE(rr.set_stop(1.2));  // across the entry
    EXPECT_EQ(rr.stop(), 1.095);
    EXPECT_FALSE(rr.resize("stop_level", 0, RrToolTestNaN));
    EXPECT_TRUE(rr.resize("rr_stop", 0, 1.09));
    EXPECT_EQ(rr.stop(), 1.09);

    // Moving the entry carries both distances along.
    ASSERT_TRUE(rr.set_entry(1.2));
    EXPECT_NEAR(rr.entry() - rr.stop(), 0.01, 1e-12);
    EXPECT_NEAR(rr.target() - rr.entry(), 0.01, 1e-12);

    // The left edge dragged past the right edge stops just before it.
    EXPECT_TRUE(rr.resize("left_width", 50, 0));
    EXPECT_NEAR(rr.left_time(), 20 - RRTool::minimum_width, 1e-12);
    EXPECT_GE(rr.right_time() - rr.left_time(), RRTool::minimum_width);
    EXPECT_NO_THROW(rr.resize("right_width", -100, 0));
    EXPECT_GE(rr.right_time() - rr.left_time(), RRTool::minimum_width);

    // Far from zero the minimum width is below one step of the coordinate.
    LongPositionTool far(1.1, 1.095, 1.11, 1e6, 1e6 + 10);
    EXPECT_TRUE(far.set_left_time(2e6));
    EXPECT_GE(far.right_time() - far.left_time(), RRTool::minimum_width);
    EXPECT_LT(far.left_time(), far.right_time());

    EXPECT_EQ(message_of<ValueError>([&] { rr.resize("body", 0, 0); }), "unknown RR handle: body");

    rr.locked = true;
    EXPECT_FALSE(rr.set_target(1.3));
    EXPECT_FALSE(rr.move_by(1, 0));
    EXPECT_THROW(rr.restore_geometry({0, 1, 1.1, 1.2, 1.0, RRDirection::LONG}), ValueError);
}

TEST(RRTool, HitTest) {
    DrawingScene scene;
    auto rr = std::make_shared<LongPositionTool>(1.10000, 1.09500, 1.11000, 10, 20);
    scene.add(rr);
    SelectionManager selection;
    selection.bind_scene(&scene);
    // 1000 px over 100 x units and 0.1 price units: 7 px = 0.7 x units, 0.0007 price.
    const DrawingView chart{0, 100, 1.05, 1.15, 1000, 1000};
    struct Case {
        double x, y;
        const char* expected;  // nullptr: nothing
    } unselected[] = {
        {15, 1.10, "rr"},        {9.5, 1.095, "rr"},     {20.5, 1.11, "rr"},   {21, 1.10, nullptr},
        {10.5, 1.103, "rr"},     {15, 1.103, "rr_body"}, {10.2, 1.0945, "rr"}, {10.2, 1.094, nullptr},
        {15, 1.12, nullptr},
    };
    for (const auto& c : unselected) {
        const auto hit = rr->hit_test(c.x, c.y, chart, &selection);
        EXPECT_EQ(hit, c.expected ? std::optional<std::string>(c.expected) : std::nullopt) << c.x << " " << c.y;
    }
    selection.select_only(rr->object_id());
    EXPECT_EQ(rr->hit_test(15, 1.1, chart, &selection), std::optional<std::string>("entry_level"));
    EXPECT_EQ(rr->hit_test(15, 1.1105, chart, &selection), std::optional<std::string>("target_level"));
    EXPECT_EQ(rr->hit_test(20, 1.1, chart, &selection), std::optional<std::string>("right_width"));
    rr->locked = true;
    EXPECT_EQ(rr->hit_test(15, 1.1, chart, &selection), std::optional<std::string>("rr"));
    rr->visible = false;
    EXPECT_EQ(rr->hit_test(15, 1.1, chart, &selection), std::nullopt);

    // The generic tester finds the handles and the soft body.
    rr->visible = true;
    rr->locked = false;
    RegionHitTester tester(chart, &selection);
    EXPECT_EQ(tester.hit_test(*rr, 15, 1.0951), std::optional<std::string>("stop_level"));
    EXPECT_EQ(tester.hit_test(*rr, 12, 1.104), std::optional<std::string>("rr_body"));
}

TEST(RRTool, SerialisedForm) {
    ShortPositionTool rr(1.10000, 1.10500, 1.09000, 10, 20);
    const Json form = rr.to_dict();
    EXPECT_EQ(rr_tool_test_keys_of(form),
              (std::vector<std::string>{"type_id", "object_version", "object_id", "geometry", "appearance", "labels",
                                        "metadata", "visibility", "formatting", "extensions"}));
    EXPECT_EQ(form["geometry"]["direction"], "short");
    EXPECT_EQ(form["appearance"].size(), 13u);
    EXPECT_EQ(form["labels"].size(), 16u);
    EXPECT_EQ(RRTool::from_dict(form)->to_dict(), form);

    auto restored = RRTool::from_dict(form);
    EXPECT_NE(dynamic_cast<ShortPositionTool*>(restored.get()), nullptr);
    EXPECT_FALSE(restored->is_preview());

    LongPositionTool target = example_long();
    const std::string id = target.object_id();
    target.restore_from_dict(form);
    EXPECT_EQ(target.direction(), RRDirection::SHORT);
    EXPECT_EQ(target.object_id(), id);

    Json older = form;
    older.erase("formatting");
    auto defaults = RRTool::from_dict(older);
    EXPECT_EQ(defaults->pip_size(), 0.0001);
    EXPECT_EQ(defaults->minimum_price_increment(), 0.00001);
    older["formatting"] = Json{{"pip_size", 0.01}};
    EXPECT_EQ(RRTool::from_dict(older)->minimum_price_increment(), 0.00001);

    Json odd = form;
    odd["labels"]["show_volume"] = true;
    EXPECT_THROW((void)RRTool::from_dict(odd), ValueError);
    Json wrong = form;
    wrong["geometry"]["target_price"] = 1.2;
    EXPECT_EQ(message_of<ValueError>([&] { (void)RRTool::from_dict(wrong); }), "Short RR Target must be below Entry");
    wrong["geometry"]["stop_price"] = 1.0;
    EXPECT_EQ(message_of<ValueError>([&] { (void)RRTool::from_dict(wrong); }), "Short RR Stop must be above Entry");
    Json sideways = form;
    sideways["geometry"]["direction"] = "flat";
    EXPECT_THROW((void)RRTool::from_dict(sideways), ValueError);
    Json missing = form;
    missing["geometry"].erase("entry_price");
    EXPECT_EQ(message_of<LookupError>([&] { (void)RRTool::from_dict(missing); }), "entry_price");
    Json other = form;
    other["type_id"] = "annotation.rectangle";
    EXPECT_EQ(message_of<ValueError>([&] { (void)RRTool::from_dict(other); }), "payload is not an RR drawing");
}

TEST(RRTool, StoredPrecisionsAreKeptInRange) {
    Json form = example_long().to_dict();
    struct Case {
        Json stored;
        int price, pip;
    } cases[] = {
        {Json{{"price_precision", -3}, {"pip_precision", 2.9}}, 0, 2},
        {Json{{"price_precision", 11}, {"pip_precision", 1e9}}, 10, 6},
        {Json{{"price_precision", "five"}, {"pip_precision", nullptr}}, 5, 1},
    };
    for (const auto& c : cases) {
        form["labels"] = c.stored;
        auto rr = RRTool::from_dict(form);
        EXPECT_EQ(rr->labels().price_precision, c.price);
        EXPECT_EQ(rr->labels().pip_precision, c.pip);
        EXPECT_NO_THROW((void)rr->label_texts());
    }
    form["labels"] = Json{{"price_precision", -3}, {"pip_precision", 0}};
    EXPECT_EQ(RRTool::from_dict(form)->label_texts().stop, "Stop 1 -50 pips (-0.45%)");

    LongPositionTool rr = example_long();
    RRLabelSettings wild;
    wild.percentage_precision = -1;
    wild.ratio_precision = 400;
    rr.set_labels(wild);
    EXPECT_EQ(rr.labels().percentage_precision, 0);
    EXPECT_EQ(rr.label_texts().ratio, "R:R 2.000000");
}

TEST(RRTool, RegistryFactoriesAndActivations) {
    DrawingToolRegistry registry;
    register_rr_tools(registry);
    register_rr_tools(registry);
    EXPECT_EQ(registry.activations().size(), 2u);
    EXPECT_EQ(registry.activations()[0].activation_id(), "long_rr");
    const Json values{{"entry_price", 1.1}, {"stop_price", 1.105}, {"target_price", 1.09}, {"left_x", 0},
                      {"right_x", 1}};
    EXPECT_EQ(message_of<ValueError>([&] { (void)registry.create("long_rr", values); }),
              "Long RR Stop must be below Entry");
    auto short_rr = std::dynamic_pointer_cast<RRTool>(registry.create("short_rr", values));
    EXPECT_EQ(short_rr->direction(), RRDirection::SHORT);
    Json own = values;
    own["direction"] = "short";
    EXPECT_EQ(std::dynamic_pointer_cast<RRTool>(registry.create("long_rr", own))->direction(), RRDirection::SHORT);

    auto preview = std::dynamic_pointer_cast<RRTool>(registry.create_preview("long_rr", values));
    EXPECT_TRUE(preview->is_preview());
    EXPECT_TRUE(preview->interactive_preview());
    EXPECT_EQ(registry.definition(RR_TYPE_ID).property_schema()["geometry.direction"]["read_only"], true);
}

// ---- price units from the replay instrument ----

instruments::ReplayInstrumentContext context(std::string symbol, core::InstrumentType type,
                                             std::optional<double> tick, std::optional<int> precision,
                                             Json metadata = Json::object()) {
    instruments::ReplayInstrumentContextFields fields;
    fields.instrument_id = symbol;
    fields.display_symbol = symbol;
    fields.instrument_type = type;
    fields.tick_size = tick;
    fields.price_precision = precision;
    fields.metadata = std::move(metadata);
    return instruments::ReplayInstrumentContext(std::move(fields));
}

TEST(RRPriceUnits, FollowTheReplayInstrument) {
    using core::InstrumentType;
    struct Case {
        instruments::ReplayInstrumentContext context;
        double pip, increment;
    } cases[] = {
        {instruments::ReplayInstrumentContext::legacy_forex("EURUSD"), 0.0001, 0.00001},
        {instruments::ReplayInstrumentContext::legacy_forex("USDJPY"), 0.01, 0.001},
        {context("CADJPY", InstrumentType::CURRENCY_PAIR, 0.001, 3), 0.01, 0.001},
        {context("USA500IDXUSD", InstrumentType::INDEX, 0.01, 2), 0.1, 0.01},
        {context("NIFTY 50", InstrumentType::INDEX, 0.05, 2), 0.05, 0.05},
        {context("ACME", InstrumentType::EQUITY, std::nullopt, 2), 0.01, 0.01},
        {context("ACME", InstrumentType::EQUITY, 0.01, 2, Json{{"pip_size", 0.1}}), 0.1, 0.01},
        {context("MYSTERY", InstrumentType::UNKNOWN, std::nullopt, std::nullopt), 0.0001, 0.00001},
    };
    for (const auto& c : cases) {
        const RRPriceUnits units = rr_price_units_for(c.context);
        EXPECT_DOUBLE_EQ(units.pip_size, c.pip) << c.context.instrument_id();
        EXPECT_DOUBLE_EQ(units.minimum_price_increment, c.increment) << c.context.instrument_id();
    }
}

TEST(RRPriceUnits, ProviderFeedsTheCreationValues) {
    const auto jpy = instruments::ReplayInstrumentContext::legacy_forex("USDJPY");
    const instruments::ReplayInstrumentContext* current = &jpy;
    ReplayContextPipSizeProvider provider([&] { return current; });
    const Json values = provider.creation_values(Json{{"entry_price", 150.0}, {"stop_price", 149.5},
                                                      {"target_price", 151.0}, {"left_x", 0}, {"right_x", 5}});
    auto rr = std::dynamic_pointer_cast<RRTool>(drawing_tool_registry().create("long_rr", values));
    EXPECT_EQ(rr->label_texts().risk, "Risk 50.0 pips");  // not 5000.0
    EXPECT_DOUBLE_EQ(rr->minimum_price_increment(), 0.001);

    EXPECT_EQ(provider.creation_values(Json{{"pip_size", 1.0}})["pip_size"], 1.0);
    current = nullptr;
    EXPECT_EQ(provider.price_units(), RRPriceUnits{});
    EXPECT_EQ(FixedPipSizeProvider().price_units(), (RRPriceUnits{0.0001, 0.00001}));
}

}  // namespace
}  // namespace tav::drawing
