// Registry, definitions, configurations and the execution context.
#include <gtest/gtest.h>

#include <regex>

#include "EngineFixtures.hpp"
#include "indicator_engine_v2/IndicatorDependencyGraph.hpp"
#include "indicator_engine_v2/IndicatorOutputCache.hpp"
#include "indicator_engine_v2/IndicatorRegistry.hpp"
#include "indicator_engine_v2/SessionV2Indicator.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::indicator_engine_v2 {
namespace {

using test_support::message_of;

TEST(IndicatorRegistry, KeysDuplicatesAndLookups) {
    IndicatorRegistry registry;
    const IndicatorDefinition session = register_session_v2(registry);
    EXPECT_EQ(session.qualified_type(), "ovt:Session");
    EXPECT_EQ(&registry.get("ovt:Session", "other"), &registry.get("Session"));
    EXPECT_EQ(registry.maybe_get("Session", "custom"), nullptr);
    EXPECT_EQ(message_of<core::KeyError>([&] { (void)registry.get("Nope"); }), "Indicator not registered: ovt:Nope");

    EXPECT_EQ(message_of<core::ValueError>([&] { register_session_v2(registry); }),
              "Indicator already registered: ovt:Session");
    EXPECT_EQ(registry.size(), 1u);
    registry.replace(session_v2_definition());
    EXPECT_EQ(registry.size(), 1u);
    EXPECT_EQ(registry.get("Session"), session);  // the factory takes no part in equality

    auto a = test::scripted_definition("A", {});
    auto b = test::scripted_definition("B", {});
    auto c = test::scripted_definition("C", {});
    registry.register_definition(b);
    EXPECT_THROW(registry.register_many({a, b, c}), core::ValueError);
    EXPECT_NE(registry.maybe_get("A"), nullptr);
    EXPECT_EQ(registry.maybe_get("C"), nullptr);

    auto custom_b = b;
    custom_b.namespace_name = "aaa";
    registry.register_definition(custom_b);
    EXPECT_EQ(registry.types(), (std::vector<std::string>{"A", "B", "B", "Session"}));
    EXPECT_EQ(registry.qualified_types(), (std::vector<std::string>{"aaa:B", "ovt:A", "ovt:B", "ovt:Session"}));
    EXPECT_EQ(registry.catalogue().front().qualified_type(), "aaa:B");
}

TEST(IndicatorDefinition, DefaultsAndTheSessionDefinition) {
    IndicatorDefinition plain;
    plain.indicator_type = "X";
    EXPECT_TRUE(plain.properties.empty() && plain.dependencies.empty() && plain.tags.empty());
    EXPECT_EQ(plain.namespace_name, "ovt");
    EXPECT_EQ(plain.version, "1.0");
    EXPECT_EQ(plain.origin, IndicatorOrigin::BUILT_IN);
    EXPECT_FALSE(plain.supports_incremental);

    const IndicatorDefinition session = session_v2_definition();
    EXPECT_EQ(session.dependency_keys(), (std::set<std::string>{"replay_cursor", "time"}));
    EXPECT_EQ(session.version, "1.1");
    EXPECT_EQ(session.properties.size(), 8u);
    EXPECT_EQ(session.properties[4].key, "alpha");
    EXPECT_EQ(session.properties[4].maximum, 255.0);
    EXPECT_EQ(core::dump_json(session.execution_requirements),
              R"({"requires_dataframe": true, "requires_time": true, "math_source": "session_indicator.SessionIndicator", "output_category": "overlay"})");
    EXPECT_EQ(to_text(IndicatorPlacement::SESSION), "session");
    EXPECT_EQ(to_text(IndicatorOrigin::GENERATED), "generated");
}

TEST(IndicatorConfig, CreateCopiesSettingsAndMakesHexIds) {
    core::Json settings = {{"period", 14}};
    IndicatorConfig first = IndicatorConfig::create("EMA", "ovt", settings);
    settings["period"] = 99;
    EXPECT_EQ(first.settings["period"], 14);
    EXPECT_TRUE(std::regex_match(first.indicator_id, std::regex("[0-9a-f]{32}")));

    IndicatorConfig a = IndicatorConfig::create("EMA");
    IndicatorConfig b = IndicatorConfig::create("EMA");
    a.settings["x"] = 1;
    EXPECT_TRUE(b.settings.empty());
    EXPECT_NE(a.indicator_id, b.indicator_id);
}

TEST(IndicatorRuntimeContext, FieldsWinOverDataAndCountOnce) {
    SharedDataProviderCache shared;
    IndicatorOutputCache cache;
    IndicatorDependencyGraph graph;
    ContextData data{{"symbol", core::Json("from data")}, {"close", core::Json(1.5)},
                     {"dataframe", std::shared_ptr<const core::CandleSeries>(test::hourly_candles(2))}};
    const IndicatorRuntimeContext context(core::Json::array({3, "a"}), "manager", data, shared, cache, graph,
                                          std::string("EURUSD"));
    EXPECT_EQ(*context.value("symbol"), "EURUSD");
    EXPECT_EQ(*context.value("close"), 1.5);
    EXPECT_EQ(*context.value("timeframe"), nullptr);
    EXPECT_EQ(*context.value("source_revision"), core::Json::array({3, "a"}));
    EXPECT_EQ(context.keys(),
              (std::vector<std::string>{"symbol", "close", "dataframe", "timeframe", "execution_mode",
                                        "source_revision"}));
    EXPECT_EQ(context.size(), 6u);
    EXPECT_EQ(context.table("dataframe")->size(), 2u);
    EXPECT_EQ(message_of<core::KeyError>([&] { (void)context.at("missing"); }), "'missing'");
    EXPECT_EQ(std::get<core::Json>(context.get("missing", core::Json(7))), 7);

    const IndicatorRuntimeContext other = context.with_data({});
    EXPECT_EQ(other.size(), 4u);
    EXPECT_EQ(*other.value("symbol"), "EURUSD");
}

TEST(SharedDataProviderCache, ComputesOncePerRevision) {
    SharedDataProviderCache shared;
    IndicatorOutputCache cache;
    IndicatorDependencyGraph graph;
    const auto key = SharedDataKey::from_name("ROLLING_MEAN", {{"window", 5}, {"source", "close"}});
    EXPECT_EQ(key, SharedDataKey::from_name("ROLLING_MEAN", {{"source", "close"}, {"window", 5}}));
    EXPECT_EQ(standard_shared_data_keys().size(), 12u);
    int calls = 0;
    shared.register_provider(key, [&](const IndicatorRuntimeContext&) { return std::any(++calls); });
    const IndicatorRuntimeContext r1(1, "manager", {}, shared, cache, graph);
    const IndicatorRuntimeContext r2(2, "manager", {}, shared, cache, graph);
    EXPECT_EQ(std::any_cast<int>(r1.get_shared(key)), 1);
    EXPECT_EQ(std::any_cast<int>(r1.get_shared(key)), 1);
    EXPECT_EQ(std::any_cast<int>(r2.get_shared(key)), 2);
    shared.invalidate(key);
    EXPECT_EQ(std::any_cast<int>(r1.get_shared(key)), 3);
    EXPECT_THROW((void)r1.get_shared(standard_shared_data_key("HL2")), core::KeyError);
}

}  // namespace
}  // namespace tav::indicator_engine_v2
