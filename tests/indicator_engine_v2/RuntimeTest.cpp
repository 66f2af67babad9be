// The runtime: order, dirtiness, calculation choices, cache, publication, lifecycle.
#include <gtest/gtest.h>

#include "EngineFixtures.hpp"
#include "indicator_engine_v2/IndicatorDependencyGraph.hpp"
#include "indicator_engine_v2/IndicatorRuntime.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::indicator_engine_v2 {
namespace {

using RuntimeTestState = IndicatorLifecycleState;
using test::ScriptedModel;
using test::scripted_definition;
using test::scripted_model;
using test_support::message_of;

struct Bench {
    IndicatorOutputCache cache;
    CalculationEngine engine{cache};
    IndicatorPublicationLayer publication{cache};
    IndicatorDependencyGraph graph;
    SharedDataProviderCache shared;
    IndicatorRuntime runtime{engine, publication};
    IndicatorRuntimeScheduler scheduler;
    int revision = 0;

    IndicatorRuntimeResult run(const ModelList& models, const IndicatorRuntimeJob& job) {
        const IndicatorRuntimeContext context(++revision, "manager", {}, shared, cache, graph);
        return runtime.execute(models, context, job);
    }
};

using RuntimeTestIds = std::vector<std::string>;

TEST(IndicatorRuntime, OrdersDependentsAfterTheirSourcesAndWidensDirtiness) {
    Bench bench;
    auto dependent = scripted_model(scripted_definition("Signal", {}, {IndicatorDependency{"EMA", "indicator", true}}));
    auto ema = scripted_model(scripted_definition("EMA", {IndicatorInput{"close", true}}));
    auto unrelated = scripted_model(scripted_definition("OBV", {IndicatorInput{"volume", true}}));
    for (auto* model : {dependent.get(), ema.get(), unrelated.get()}) bench.runtime.register_model(*model);

    const auto result = bench.run({dependent.get(), ema.get(), unrelated.get()},
                                  bench.scheduler.replay_update({"close"}, 10));
    EXPECT_EQ(result.execution_order, (RuntimeTestIds{ema->indicator_id(), dependent->indicator_id(), unrelated->indicator_id()}));
    EXPECT_EQ(result.dirty.affected_indicators, (RuntimeTestIds{ema->indicator_id(), dependent->indicator_id()}));
    EXPECT_TRUE(result.dirty.dirty_inputs.keys.contains("ovt:EMA"));
    EXPECT_EQ(result.calculation.calculated, (RuntimeTestIds{ema->indicator_id(), dependent->indicator_id()}));
    EXPECT_EQ(result.calculation.skipped, (RuntimeTestIds{unrelated->indicator_id()}));
    ASSERT_EQ(result.published.size(), 2u);
    EXPECT_EQ(result.published[0].outputs.size(), 1u) << "the non-primitive output is never published";
}

TEST(IndicatorRuntime, CyclesAndMissingDependenciesFailBeforeAnyStateChange) {
    Bench bench;
    auto a = scripted_model(scripted_definition("A", {}, {IndicatorDependency{"B", "indicator", true}}));
    auto b = scripted_model(scripted_definition("B", {}, {IndicatorDependency{"ovt:A", "indicator", true}}));
    bench.runtime.register_model(*a);
    bench.runtime.register_model(*b);
    EXPECT_EQ(message_of<core::ValueError>([&] { (void)bench.run({a.get(), b.get()}, bench.scheduler.historical_build()); }),
              "Indicator dependency cycle detected at ovt:A");
    EXPECT_EQ(bench.runtime.lifecycle().state(a->indicator_id()), RuntimeTestState::INITIALIZED);

    auto needs = scripted_model(scripted_definition("N", {}, {IndicatorDependency{"RSI", "indicator", true}}));
    auto wants = scripted_model(scripted_definition("W", {}, {IndicatorDependency{"RSI", "indicator", false}}));
    bench.runtime.register_model(*needs);
    bench.runtime.register_model(*wants);
    EXPECT_EQ(message_of<core::KeyError>([&] { (void)bench.run({needs.get()}, bench.scheduler.historical_build()); }),
              "Missing indicator dependency: RSI");
    EXPECT_EQ(bench.run({wants.get()}, bench.scheduler.historical_build()).calculation.calculated.size(), 1u);
}

TEST(IndicatorRuntime, ChoosesBetweenFullAndIncrementalCalculation) {
    Bench bench;
    auto model = scripted_model(scripted_definition("EMA", {IndicatorInput{"close", true}}, {}, true));
    auto disabled = scripted_model(scripted_definition("SMA", {IndicatorInput{"close", true}}), true, false);
    bench.runtime.register_model(*model);
    bench.runtime.register_model(*disabled);
    const ModelList models{model.get(), disabled.get()};

    auto first = bench.run(models, bench.scheduler.historical_build());
    EXPECT_EQ(first.dirty.affected_indicators.size(), 2u) << "a full rebuild lists disabled models as affected";
    EXPECT_EQ(first.calculation.skipped, (RuntimeTestIds{disabled->indicator_id()}));
    EXPECT_EQ(first.calculation.full_rebuilds, (RuntimeTestIds{model->indicator_id()}));

    auto incremental = bench.run(models, bench.scheduler.replay_update({"close"}, 5));
    EXPECT_EQ(incremental.calculation.incremental_updates, (RuntimeTestIds{model->indicator_id()}));
    EXPECT_TRUE(incremental.calculation.full_rebuilds.empty());
    EXPECT_EQ(model->last_changed_from, 5);

    auto without_bar = bench.run(models, bench.scheduler.replay_update({"close"}, std::nullopt));
    EXPECT_EQ(without_bar.calculation.full_rebuilds, (RuntimeTestIds{model->indicator_id()}));
    EXPECT_EQ(model->incremental_calls, 1);

    model->answer_incremental = false;
    auto declined = bench.run(models, bench.scheduler.replay_update({"close"}, 5));
    EXPECT_EQ(declined.calculation.full_rebuilds, (RuntimeTestIds{model->indicator_id()}));
    EXPECT_TRUE(declined.calculation.incremental_updates.empty());

    auto none = bench.run({}, bench.scheduler.visibility_change());
    EXPECT_TRUE(none.calculation.calculated.empty() && none.execution_order.empty());
    EXPECT_EQ(none.published.size(), 1u) << "the cache's visible entries are still published";
}

TEST(IndicatorOutputCache, RevisionsPlacesAndPublication) {
    IndicatorOutputCache cache;
    IndicatorPublicationLayer publication(cache);
    auto line = [](bool visible) {
        IndicatorOutputMap outputs;
        outputs.set("line", IndicatorPrimitive{LinePrimitive{"line", visible, {1.0}}});
        return outputs;
    };
    EXPECT_EQ(cache.set("a", line(true), true).revision, 1);
    cache.set("b", line(true), true);
    EXPECT_EQ(cache.set("a", line(true), true).revision, 3);
    EXPECT_EQ(cache.values().front().indicator_id, "a") << "stored again keeps its place";
    cache.set_visible("a", false);
    EXPECT_EQ(cache.get("a")->revision, 3);
    EXPECT_EQ(publication.publish_visible().size(), 1u);
    cache.set_visible("a", true);

    cache.remove("a");
    cache.set("a", line(true), true);
    auto published = publication.publish_visible();
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[1].indicator_id, "a");
    EXPECT_EQ(published[1].revision, 4);

    cache.set("b", line(false), true);
    published = publication.publish_visible();
    ASSERT_EQ(published.size(), 1u) << "an entry whose primitives are all invisible is not published";
    cache.clear();
    EXPECT_EQ(cache.set("c", line(true), true).revision, 6);
}

TEST(IndicatorLifecycle, MarksFollowTheTypicalRoad) {
    Bench bench;
    auto model = scripted_model(scripted_definition("EMA", {IndicatorInput{"close", true}}));
    const std::string id = model->indicator_id();
    bench.runtime.register_model(*model);
    (void)bench.run({model.get()}, bench.scheduler.historical_build());
    (void)bench.run({model.get()}, bench.scheduler.replay_update({"close"}, 3));

    std::vector<std::string> road;
    for (const auto& step : bench.runtime.lifecycle().history()) {
        road.push_back(std::string(to_text(step.to_state)) + "/" + step.reason);
    }
    EXPECT_EQ(road, (std::vector<std::string>{"created/create", "initialized/initialize",
                                              "historical_build/historical_build",
                                              "publication_ready/calculation_complete",
                                              "incremental_updates/replay_update",
                                              "publication_ready/calculation_complete"}));

    // Hidden stays hidden through replay updates; a historical build passes through and returns.
    model->set_config([&] { auto c = model->config(); c.visible = false; return c; }());
    bench.runtime.lifecycle().transition(id, RuntimeTestState::HIDDEN, "visibility_change");
    (void)bench.run({model.get()}, bench.scheduler.replay_update({"close"}, 3));
    EXPECT_EQ(bench.runtime.lifecycle().state(id), RuntimeTestState::HIDDEN);
    const auto before = bench.runtime.lifecycle().transition_count();
    (void)bench.run({model.get()}, bench.scheduler.historical_build());
    EXPECT_EQ(bench.runtime.lifecycle().state(id), RuntimeTestState::HIDDEN);
    EXPECT_EQ(bench.runtime.lifecycle().transition_count(), before + 2);
}

TEST(IndicatorLifecycle, RefusedTransitionsAndDestroy) {
    IndicatorLifecycleTracker tracker;
    EXPECT_EQ(tracker.state("x"), std::nullopt);
    EXPECT_EQ(tracker.destroy("x").from_state, RuntimeTestState::REGISTERED);
    EXPECT_EQ(message_of<core::ValueError>([&] { tracker.destroy("x"); }),
              "Invalid indicator lifecycle transition: destroyed -> destroyed");
    EXPECT_EQ(tracker.history().size(), 1u);

    struct Case { RuntimeTestState from; RuntimeTestState to; bool allowed; };
    for (const Case& c : {Case{RuntimeTestState::INCREMENTAL_UPDATES, RuntimeTestState::INCREMENTAL_UPDATES, true},
                          Case{RuntimeTestState::PUBLICATION_READY, RuntimeTestState::PUBLICATION_READY, false},
                          Case{RuntimeTestState::DISABLED, RuntimeTestState::HIDDEN, false}, Case{RuntimeTestState::DISABLED, RuntimeTestState::INITIALIZED, true},
                          Case{RuntimeTestState::CREATED, RuntimeTestState::HISTORICAL_BUILD, false},
                          Case{RuntimeTestState::HIDDEN, RuntimeTestState::PUBLICATION_READY, true}}) {
        EXPECT_EQ(transition_allowed(c.from, c.to), c.allowed) << to_text(c.from) << " -> " << to_text(c.to);
    }

    Bench bench;
    auto stranger = scripted_model(scripted_definition("EMA", {IndicatorInput{"close", true}}));
    EXPECT_EQ(message_of<core::ValueError>([&] { (void)bench.run({stranger.get()}, bench.scheduler.historical_build()); }),
              "Invalid indicator lifecycle transition: registered -> historical_build");
}

TEST(IndicatorLifecycle, HistoryIsABoundedRingWhileStatesStayWhole) {
    IndicatorLifecycleTracker tracker(4);
    for (int i = 0; i < 3; ++i) {
        const std::string id = "id" + std::to_string(i);
        tracker.transition(id, RuntimeTestState::CREATED, "create");
        tracker.transition(id, RuntimeTestState::INITIALIZED, "initialize");
    }
    const auto history = tracker.history();
    ASSERT_EQ(history.size(), 4u);
    EXPECT_EQ(history.front().indicator_id, "id1");
    EXPECT_EQ(history.front().to_state, RuntimeTestState::CREATED);
    EXPECT_EQ(history.back().indicator_id, "id2");
    EXPECT_EQ(tracker.transition_count(), 6u);
    EXPECT_EQ(tracker.dropped_transition_count(), 2u);
    EXPECT_EQ(tracker.state("id0"), RuntimeTestState::INITIALIZED);
    EXPECT_EQ(IndicatorLifecycleTracker().history_capacity(), 4096u);
}

}  // namespace
}  // namespace tav::indicator_engine_v2
