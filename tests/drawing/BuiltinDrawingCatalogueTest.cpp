// Tests of the built-in catalogue: registration order, idempotence, the
// catalogue order menus show, the default favourites and shortcuts.
#include <gtest/gtest.h>

#include "core/Json.hpp"
#include "drawing/DrawingErrors.hpp"
#include "drawing/DrawingScene.hpp"
#include "drawing/DrawingToolRegistry.hpp"
#include "drawing/TrendLine.hpp"
#include "drawing/builtin_drawing_catalogue.hpp"

namespace tav::drawing {
namespace {

using core::Json;

const std::vector<std::string> CATALOGUE_ORDER = {"fib_extension", "fib_retracement", "horizontal_line",
                                                  "path",          "trendline",       "vertical_line",
                                                  "long_rr",       "short_rr",        "rectangle"};

TEST(BuiltinDrawingCatalogue, RegistersEveryFamilyOnce) {
    DrawingToolRegistry registry;
    EXPECT_EQ(&register_builtin_drawing_tools(registry), &registry);
    register_builtin_drawing_tools(registry);
    ASSERT_EQ(registry.definitions().size(), 8u);
    ASSERT_EQ(registry.activations().size(), 9u);
    std::vector<std::string> types;
    for (const auto& d : registry.definitions()) {
        types.push_back(d.type_id());
    }
    EXPECT_EQ(types, (std::vector<std::string>{"annotation.risk_reward", "annotation.trend_line", "annotation.path",
                                               "annotation.fibonacci_retracement", "annotation.fibonacci_extension",
                                               "annotation.horizontal_line", "annotation.vertical_line",
                                               "annotation.rectangle"}));

    for (bool include_unavailable : {true, false}) {
        std::vector<std::string> ids;
        std::vector<std::string> favourites;
        for (const Json& entry : registry.catalogue(include_unavailable)) {
            ids.push_back(entry["tool_id"].get<std::string>());
            if (entry["default_favorite"].get<bool>()) {
                favourites.push_back(ids.back());
            }
        }
        EXPECT_EQ(ids, CATALOGUE_ORDER);
        EXPECT_EQ(favourites, (std::vector<std::string>{"horizontal_line", "trendline", "vertical_line", "long_rr",
                                                        "short_rr", "rectangle"}));
    }
    for (const auto& id : CATALOGUE_ORDER) {
        EXPECT_FALSE(builtin_drawing_shortcut(id).empty()) << id;
    }
    EXPECT_EQ(builtin_drawing_shortcut("fib_retracement"), "Alt+F");
    EXPECT_EQ(builtin_drawing_shortcut("unknown"), "");
}

TEST(BuiltinDrawingCatalogue, ProcessRegistryHoldsTheCatalogue) {
    EXPECT_EQ(drawing_tool_registry().activations().size(), 9u);
    auto preview = drawing_tool_registry().create_preview("trendline", Json{{"x1", 0}, {"y1", 1}, {"x2", 1}, {"y2", 2}});
    EXPECT_TRUE(preview->interactive_preview());
    DrawingScene scene;
    EXPECT_THROW(scene.add(preview), ValueError);
}

TEST(BuiltinDrawingCatalogue, IfAbsentHelpers) {
    DrawingToolRegistry registry;
    register_builtin_drawing_tools(registry);
    DrawingToolDefinitionFields d;
    d.type_id = TRENDLINE_TYPE_ID;
    d.category = "Lines";
    EXPECT_FALSE(register_definition_if_absent(registry, DrawingToolDefinition(d)));
    d.type_id = "custom.marker";
    EXPECT_TRUE(register_definition_if_absent(registry, DrawingToolDefinition(d)));
    DrawingToolActivationFields a;
    a.activation_id = "marker";
    a.type_id = "custom.marker";
    EXPECT_TRUE(register_activation_if_absent(registry, DrawingToolActivation(a)));
    EXPECT_FALSE(register_activation_if_absent(registry, DrawingToolActivation(a)));
    EXPECT_EQ(registry.activations().size(), 10u);
}

}  // namespace
}  // namespace tav::drawing
