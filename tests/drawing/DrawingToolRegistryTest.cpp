// Tests of the drawing tool registry: record validation, registration order
// and refusals, discovery metadata, the catalogue sort and creation.
#include <gtest/gtest.h>

#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/TrendLine.hpp"

namespace tav::drawing {
namespace {

using core::Json;

std::string drawing_tool_registry_message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

DrawingToolDefinition definition(const std::string& type_id, const std::string& category = "Shapes",
                                 const std::string& icon = "#") {
    DrawingToolDefinitionFields f;
    f.type_id = type_id;
    f.display_name = type_id;
    f.factory = &TrendLine::create;
    f.category = category;
    f.icon = icon;
    return DrawingToolDefinition(std::move(f));
}

DrawingToolActivation activation(const std::string& id, const std::string& type_id, const std::string& name,
                                 const std::string& category = "", const std::string& icon = "") {
    DrawingToolActivationFields f;
    f.activation_id = id;
    f.type_id = type_id;
    f.display_name = name;
    f.category = category;
    f.icon = icon;
    return DrawingToolActivation(std::move(f));
}

TEST(DrawingToolRegistry, RecordValidationMessages) {
    EXPECT_EQ(drawing_tool_registry_message_of([] { definition(""); }), "drawing type_id must be a stable namespaced identifier");
    EXPECT_EQ(drawing_tool_registry_message_of([] { definition("nodot"); }), "drawing type_id must be a stable namespaced identifier");
    EXPECT_EQ(drawing_tool_registry_message_of([] { definition("a.b", " \t"); }), "drawing category is required");
    EXPECT_EQ(drawing_tool_registry_message_of([] { activation("", "a.b", "x"); }), "activation_id is required");
}

TEST(DrawingToolRegistry, RegistrationRefusalsLeaveTheRegistryAsItWas) {
    DrawingToolRegistry registry;
    registry.register_definition(definition("x.one"));
    registry.register_activation(activation("one", "x.one", "One"));
    EXPECT_EQ(drawing_tool_registry_message_of([&] { registry.register_definition(definition("x.one")); }),
              "drawing type already registered: x.one");
    // The duplicate check comes before the type check.
    EXPECT_EQ(drawing_tool_registry_message_of([&] { registry.register_activation(activation("one", "x.unknown", "Again")); }),
              "drawing activation already registered: one");
    EXPECT_THROW(registry.register_activation(activation("two", "x.unknown", "Two")), LookupError);
    EXPECT_EQ(drawing_tool_registry_message_of([&] { registry.register_activation(activation("two", "x.unknown", "Two")); }),
              "drawing type is not registered: x.unknown");
    EXPECT_EQ(drawing_tool_registry_message_of([&] { static_cast<void>(registry.definition("x.nope")); }), "unknown drawing type: x.nope");
    EXPECT_EQ(drawing_tool_registry_message_of([&] { static_cast<void>(registry.activation("nope")); }), "unknown drawing activation: nope");
    EXPECT_EQ(registry.definitions().size(), 1u);
    EXPECT_EQ(registry.activations().size(), 1u);
}

TEST(DrawingToolRegistry, DiscoveryMetadataFallsBackToTheDefinition) {
    DrawingToolRegistry registry;
    registry.register_definition(definition("x.one", "Shapes", "#"));
    registry.register_activation(activation("plain", "x.one", "Plain"));
    registry.register_activation(activation("own", "x.one", "Own", "Mine", "@"));
    EXPECT_EQ(core::dump_json(registry.discovery_metadata("plain")),
              R"({"tool_id": "plain", "type_id": "x.one", "display_name": "Plain", "category": "Shapes", )"
              R"("icon": "#", "available": true, "default_favorite": false, "interaction_mode": ""})");
    const Json own = registry.discovery_metadata("own");
    EXPECT_EQ(own["category"], "Mine");
    EXPECT_EQ(own["icon"], "@");
}

TEST(DrawingToolRegistry, CatalogueSortsCaseFoldedAndStably) {
    DrawingToolRegistry registry;
    DrawingToolDefinitionFields hidden;
    hidden.type_id = "x.hidden";
    hidden.factory = &TrendLine::create;
    hidden.available = false;
    registry.register_definition(DrawingToolDefinition(std::move(hidden)));
    registry.register_definition(definition("x.one", "lines"));
    registry.register_activation(activation("b", "x.one", "beta"));
    registry.register_activation(activation("a2", "x.one", "Alpha"));
    registry.register_activation(activation("a1", "x.one", "alpha"));
    registry.register_activation(activation("h", "x.hidden", "Aardvark", "Lines"));
    std::vector<std::string> order;
    for (const auto& entry : registry.catalogue()) {
        order.push_back(entry["tool_id"].get<std::string>());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"h", "a2", "a1", "b"}));
    EXPECT_EQ(registry.catalogue(false).size(), 3u);
}

TEST(DrawingToolRegistry, CreateOverlaysDefaultsAndPreviewsAreRefusedByTheScene) {
    DrawingToolRegistry registry;
    register_trendline_tool(registry);
    register_trendline_tool(registry);  // adds nothing the second time
    EXPECT_EQ(registry.definitions().size(), 1u);
    EXPECT_EQ(registry.activations().size(), 1u);
    const Json meta = registry.discovery_metadata("trendline");
    EXPECT_EQ(meta["category"], "Lines");
    EXPECT_EQ(meta["default_favorite"], true);
    EXPECT_EQ(meta["interaction_mode"], "trendline");

    DrawingToolActivationFields f;
    f.activation_id = "flat";
    f.type_id = TRENDLINE_TYPE_ID;
    f.defaults = Json{{"y1", 5.0}, {"y2", 5.0}, {"locked", true}};
    registry.register_activation(DrawingToolActivation(std::move(f)));
    auto made = std::dynamic_pointer_cast<TrendLine>(
        registry.create("flat", Json{{"x1", 0.0}, {"x2", 2.0}, {"y2", 6.0}}));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->geometry(), (TrendlineGeometry{0, 5, 2, 6}));
    EXPECT_TRUE(made->locked);
    EXPECT_FALSE(made->interactive_preview());
    EXPECT_THROW(static_cast<void>(registry.create("trendline", Json{{"x1", 1}})), TypeError);
    EXPECT_EQ(drawing_tool_registry_message_of([&] {
                  static_cast<void>(registry.create("trendline", Json{{"x1", 1}, {"y1", 1}, {"x2", 1}, {"y2", 1}}));
              }),
              "Trendline anchors must not be identical");

    auto preview = registry.create_preview("trendline", Json{{"x1", 0}, {"y1", 1}, {"x2", 2}, {"y2", 3}});
    EXPECT_TRUE(preview->interactive_preview());
    DrawingScene scene("s", std::nullopt, &registry);
    EXPECT_THROW(scene.add(preview), ValueError);
    scene.add(made);
    EXPECT_EQ(scene.by_capability("editable_geometry").size(), 1u);
}

TEST(DrawingToolRegistry, ProcessRegistryHoldsTheTrendLine) {
    EXPECT_EQ(drawing_tool_registry().definition(TRENDLINE_TYPE_ID).display_name(), "Trendline");
    EXPECT_EQ(drawing_tool_registry().definition(TRENDLINE_TYPE_ID).property_schema().size(), 8u);
}

}  // namespace
}  // namespace tav::drawing
