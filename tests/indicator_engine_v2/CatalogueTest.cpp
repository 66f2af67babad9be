// The planned catalogue, the migration plan, settings templates and panes.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "indicator_engine_v2/IndicatorEngineV2Manager.hpp"
#include "indicator_engine_v2/IndicatorPaneLayout.hpp"
#include "indicator_engine_v2/IndicatorTemplateStore.hpp"
#include "indicator_engine_v2/LegacyIndicatorAdapters.hpp"
#include "indicator_engine_v2/planned_catalogue.hpp"

namespace tav::indicator_engine_v2 {
namespace {

TEST(PlannedCatalogue, FourteenMetadataOnlyDefinitions) {
    const std::vector<IndicatorDefinition> planned = planned_indicator_definitions();
    std::vector<std::string> types;
    for (const IndicatorDefinition& definition : planned) {
        types.push_back(definition.indicator_type);
        EXPECT_FALSE(definition.factory) << definition.indicator_type;
        EXPECT_TRUE(definition.supports_incremental);
        EXPECT_TRUE(definition.dependencies.empty());
        EXPECT_EQ(definition.namespace_name, "ovt");
        EXPECT_EQ(definition.version, "1.0");
        EXPECT_TRUE(definition.style_defaults.empty());
        EXPECT_TRUE(definition.execution_requirements.empty());
        std::set<std::string> inputs;
        for (const IndicatorInput& input : definition.inputs) inputs.insert(input.key);
        EXPECT_EQ(definition.dependency_keys(), inputs) << definition.indicator_type;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"EMA", "SMA", "WMA", "VWMA", "RSI", "MACD", "STOCHASTIC", "ATR",
                                               "BOLLINGER_BANDS", "ADX", "ICHIMOKU", "LONDON_SESSION",
                                               "NEW_YORK_SESSION", "ASIAN_SESSION"}));
    const IndicatorDefinition& vwma = planned[3];
    ASSERT_EQ(vwma.inputs.size(), 5u);
    EXPECT_FALSE(vwma.inputs[4].required) << "volume is optional";
    EXPECT_EQ(planned[5].properties.size(), 0u) << "MACD has no period";
    EXPECT_EQ(planned[4].properties[0], (IndicatorProperty{"period", "Period", "int", 14, 1.0, 500.0, {}}));
    EXPECT_EQ(planned[11].placement, IndicatorPlacement::SESSION);
    EXPECT_EQ(planned[11].outputs[0], (IndicatorOutput{"session", "region", true}));
    EXPECT_EQ(planned[8].outputs[1], (IndicatorOutput{"band", "band", true}));
}

TEST(PlannedCatalogue, PlannedTypesCannotBeCreatedAndCollideWithAdapters) {
    IndicatorRegistry registry;
    registry.register_many(planned_indicator_definitions());
    IndicatorEngineV2Manager manager(registry);
    try {
        (void)manager.create("LONDON_SESSION");
        FAIL() << "a planned definition has no factory";
    } catch (const core::ValueError& error) {
        EXPECT_STREQ(error.what(), "Indicator has no V2 factory yet: LONDON_SESSION");
    }
    EXPECT_TRUE(manager.configs().empty());
    EXPECT_THROW((void)register_ema_v2(registry), core::ValueError);
}

TEST(MigrationPlan, TwentyStepsInOrder) {
    ASSERT_EQ(LEGACY_INDICATOR_MIGRATION_PLAN.size(), 20u);
    const LegacyIndicatorMigrationStep& first = LEGACY_INDICATOR_MIGRATION_PLAN.front();
    EXPECT_EQ(first.legacy_type, "EMA");
    EXPECT_EQ(first.legacy_module, "ema_indicator.cpp");
    EXPECT_EQ(first.parity_requirements.size(), 4u);
    const LegacyIndicatorMigrationStep& last = LEGACY_INDICATOR_MIGRATION_PLAN.back();
    EXPECT_EQ(last.legacy_type, "London Session");
    EXPECT_EQ(last.target_v2_type, "LONDON_SESSION");
    EXPECT_EQ(last.migration_phase, "Session overlay adapter after EMA/RSI/ATR stabilize");
    std::set<std::string> targets;
    for (const LegacyIndicatorMigrationStep& step : LEGACY_INDICATOR_MIGRATION_PLAN) {
        EXPECT_EQ(step.rollback, "Keep legacy indicator active and disable V2 adapter.");
        EXPECT_FALSE(step.parity_requirements.empty()) << step.legacy_type;
        targets.insert(step.target_v2_type);
    }
    EXPECT_EQ(targets.size(), 20u);
    EXPECT_EQ(LEGACY_INDICATOR_MIGRATION_PLAN[4].target_v2_type, "STOCHASTIC");
    EXPECT_EQ(LEGACY_INDICATOR_MIGRATION_PLAN[18].migration_phase, "Phase 177 projected cloud adapter");
}

TEST(IndicatorTemplates, StoreReplacesAndListsByName) {
    IndicatorTemplateStore store;
    store.save({"b", "EMA", {{"period", 9}}});
    store.save({"a", "EMA"});
    store.save({"c", "RSI"});
    std::vector<std::string> names;
    for (const IndicatorTemplate& t : store.list_for_type("EMA")) names.push_back(t.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(store.list_for_type("MACD").empty());

    store.save({"b", "EMA", {{"period", 50}}, false});
    ASSERT_TRUE(store.get("EMA", "b").has_value());
    EXPECT_EQ(store.get("EMA", "b")->settings["period"], 50);
    EXPECT_FALSE(store.get("EMA", "b")->visible);
    EXPECT_EQ(store.list_for_type("EMA").size(), 2u);
    EXPECT_FALSE(store.get("RSI", "b").has_value());
    EXPECT_TRUE(IndicatorTemplate{}.settings.is_object());
}

TEST(IndicatorPanes, EnsureKeepsTheFirstAndPanesSortStably) {
    IndicatorPaneLayout layout;
    layout.ensure({"p1", "RSI"});
    layout.ensure({"p1", "MACD"});
    ASSERT_EQ(layout.panes().size(), 1u);
    EXPECT_EQ(layout.panes()[0].title, "RSI");

    IndicatorPaneLayout ordered;
    ordered.ensure({"a", "A", 2});
    ordered.ensure({"b", "B", 0});
    ordered.ensure({"c", "C", 1});
    ordered.ensure({"d", "D", 0});
    auto ids = [&ordered] {
        std::string text;
        for (const IndicatorPane& pane : ordered.panes()) text += pane.pane_id;
        return text;
    };
    EXPECT_EQ(ids(), "bdca");
    ordered.remove("b");
    ordered.remove("missing");
    ordered.ensure({"b", "B", 0});
    EXPECT_EQ(ids(), "dbca");
    EXPECT_EQ(ordered.panes()[0].height_weight, 1.0);
}

}  // namespace
}  // namespace tav::indicator_engine_v2
