// The simulation runtime registry: refusals by name, the lifecycle, and a
// reset that either swaps every given reference or none of them; the
// workspace's floating tools closed once each, newest first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Errors.hpp"
#include "replay/ReplayOwnedFloatingTools.hpp"
#include "replay/SimulationRuntime.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::replay {
namespace {

using test_support::message_of;

struct Service {
    std::string name;
};
struct PositionManager {};
struct AccountManager {
    int id = 0;
};
struct TradeAdapter {
    void set_managers(PositionManager& positions, AccountManager& accounts) {
        bound.emplace_back(&positions, &accounts);
    }
    std::vector<std::pair<PositionManager*, AccountManager*>> bound;
};

struct Services {
    Services() {
        for (std::size_t k = 0; k < others.size(); ++k) {
            others[k].name = std::string(REQUIRED_REFERENCES[k]);
        }
    }

    SimulationRuntimeReferences all() {
        SimulationRuntimeReferences refs;
        for (std::size_t k = 0; k < REQUIRED_REFERENCES.size(); ++k) {
            refs[std::string(REQUIRED_REFERENCES[k])] = SimulationRuntimeReference::of(&others[k]);
        }
        refs["trade_engine_adapter"] =
            SimulationRuntimeReference::trade_engine_adapter<PositionManager, AccountManager>(&adapter);
        refs["position_manager"] = SimulationRuntimeReference::of(&positions);
        refs["account_manager"] = SimulationRuntimeReference::of(&accounts);
        return refs;
    }

    std::array<Service, 13> others;
    TradeAdapter adapter;
    PositionManager positions;
    AccountManager accounts;
};

TEST(SimulationRuntime, CreateRefusesUnknownNamesFirstThenMissingOnes) {
    Services services;
    auto refs = services.all();
    refs.erase("drawing_scene");
    refs["zeta"] = SimulationRuntimeReference::of(&services.others[0]);
    refs["alpha"] = SimulationRuntimeReference{};
    EXPECT_EQ(message_of<SimulationRuntimeError>([&] { (void)SimulationRuntime::create(refs); }),
              "Unknown SimulationRuntime reference(s): alpha, zeta.");

    refs = services.all();
    refs.erase("drawing_scene");
    refs["replay_manager"] = SimulationRuntimeReference{};
    EXPECT_EQ(message_of<SimulationRuntimeError>([&] { (void)SimulationRuntime::create(refs); }),
              "Missing SimulationRuntime reference(s): replay_manager, drawing_scene.");

    // The optional ones may be absent and read none; nothing is bound before initialize.
    auto runtime = SimulationRuntime::create(services.all());
    EXPECT_EQ(runtime.state(), SimulationRuntimeState::CREATED);
    EXPECT_EQ(runtime.generation(), 1);
    EXPECT_TRUE(runtime.reference("replay_engine").is_none());
    EXPECT_TRUE(runtime.reference("navigation_scheduler").is_none());
    EXPECT_TRUE(services.adapter.bound.empty());
    const auto listed = runtime.references();
    ASSERT_EQ(listed.size(), 15U);
    for (std::size_t k = 0; k < listed.size(); ++k) {
        EXPECT_EQ(listed[k].first, REFERENCE_NAMES[k]);
    }
    EXPECT_EQ(runtime.get<Service>("news_engine"), &services.others[10]);
    EXPECT_EQ(runtime.get<AccountManager>("news_engine"), nullptr) << "another type reads as null";
    EXPECT_EQ(message_of<core::KeyError>([&] { (void)runtime.reference("nope"); }),
              "Unknown SimulationRuntime reference: nope");
}

TEST(SimulationRuntime, InitializeBindsTheTradeManagersOnce) {
    Services services;
    auto runtime = SimulationRuntime::create(services.all());
    runtime.initialize().initialize();
    EXPECT_TRUE(runtime.initialized());
    ASSERT_EQ(services.adapter.bound.size(), 1U);
    EXPECT_EQ(services.adapter.bound[0], std::make_pair(&services.positions, &services.accounts));

    auto refs = services.all();
    refs["trade_engine_adapter"] = SimulationRuntimeReference::of(&services.adapter);  // offers no binding
    auto plain = SimulationRuntime::create(refs);
    EXPECT_EQ(message_of<SimulationRuntimeError>([&] { plain.initialize(); }),
              "TradeEngineAdapter must expose set_managers(position_manager, account_manager).");
    EXPECT_EQ(plain.state(), SimulationRuntimeState::CREATED);
}

TEST(SimulationRuntime, ResetSwapsReferencesOrRollsBackWhole) {
    Services services;
    auto runtime = SimulationRuntime::create(services.all());
    runtime.initialize();

    // Identical references after shutdown: initialised again, same generation.
    runtime.shutdown();
    EXPECT_EQ(runtime.state(), SimulationRuntimeState::SHUTDOWN);
    runtime.reset(services.all());
    EXPECT_EQ(runtime.state(), SimulationRuntimeState::INITIALIZED);
    EXPECT_EQ(runtime.generation(), 1);

    // Only the news engine: generation +1, the managers are not bound again.
    const auto binds = services.adapter.bound.size();
    Service news{"news 2"};
    runtime.reset({{"news_engine", SimulationRuntimeReference::of(&news)}});
    EXPECT_EQ(runtime.generation(), 2);
    EXPECT_EQ(runtime.get<Service>("news_engine"), &news);
    EXPECT_EQ(services.adapter.bound.size(), binds);

    // A new account manager: bound with the current position manager.
    AccountManager accounts{2};
    runtime.reset({{"account_manager", SimulationRuntimeReference::of(&accounts)}});
    EXPECT_EQ(runtime.generation(), 3);
    EXPECT_EQ(services.adapter.bound.back(), std::make_pair(&services.positions, &accounts));

    // The account manager replaced by none: refused; the old one stays, so do state and generation.
    Service scene{"scene 2"};
    const auto refused = [&] {
        runtime.reset({{"account_manager", SimulationRuntimeReference{}},
                       {"drawing_scene", SimulationRuntimeReference::of(&scene)}});
    };
    EXPECT_EQ(message_of<SimulationRuntimeError>(refused), "Missing SimulationRuntime reference(s): account_manager.");
    EXPECT_EQ(runtime.get<AccountManager>("account_manager"), &accounts);
    EXPECT_EQ(runtime.get<Service>("drawing_scene"), &services.others[12]);
    EXPECT_EQ(runtime.generation(), 3);
    EXPECT_TRUE(runtime.initialized());

    // A binding that throws rolls back the same way.
    PositionManager positions;
    auto failing = SimulationRuntimeReference::of(&services.adapter).with_manager_binding(
        [](const SimulationRuntimeReference&, const SimulationRuntimeReference&) {
            throw core::RuntimeError("cannot bind");
        });
    const auto failed = [&] {
        runtime.reset({{"trade_engine_adapter", failing},
                       {"position_manager", SimulationRuntimeReference::of(&positions)}});
    };
    EXPECT_EQ(message_of<core::RuntimeError>(failed), "cannot bind");
    EXPECT_EQ(runtime.get<PositionManager>("position_manager"), &services.positions);
    EXPECT_TRUE(runtime.reference("trade_engine_adapter").offers_manager_binding());
    EXPECT_EQ(runtime.generation(), 3);

    EXPECT_EQ(message_of<SimulationRuntimeError>([&] { runtime.reset({{"bogus", {}}}); }),
              "Unknown SimulationRuntime reference(s): bogus.");
}

TEST(SimulationRuntime, DisposeDropsEverythingOnce) {
    Services services;
    auto runtime = SimulationRuntime::create(services.all());
    runtime.initialize();
    runtime.dispose();
    runtime.dispose();
    runtime.shutdown();
    EXPECT_TRUE(runtime.disposed());
    EXPECT_EQ(simulation_runtime_state_text(runtime.state()), "DISPOSED");
    EXPECT_TRUE(runtime.reference("replay_manager").is_none());
    for (const auto& action : std::vector<std::function<void()>>{[&] { (void)runtime.references(); },
                                                                 [&] { runtime.initialize(); },
                                                                 [&] { runtime.reset(services.all()); }}) {
        EXPECT_EQ(message_of<SimulationRuntimeError>(action), "SimulationRuntime has been disposed.");
    }
}

class RecordingWindow final : public FloatingToolWindow {
public:
    RecordingWindow(std::string name, std::vector<std::string>& log, const void* identity = nullptr)
        : name_(std::move(name)), log_(&log), identity_(identity != nullptr ? identity : this) {}
    const void* identity() const noexcept override { return identity_; }
    void close() override {
        log_->push_back("close " + name_);
        if (fail) {
            throw core::RuntimeError("close failed");
        }
    }
    void delete_later() override { log_->push_back("delete " + name_); }
    bool fail = false;

private:
    std::string name_;
    std::vector<std::string>* log_;
    const void* identity_;
};

TEST(ReplayOwnedFloatingTools, DisposeClosesNewestFirstAndOnlyOnce) {
    std::vector<std::string> log;
    ReplayOwnedFloatingTools tools;
    auto panel = std::make_shared<RecordingWindow>("panel", log);
    auto dock = std::make_shared<RecordingWindow>("dock", log);
    auto same_panel = std::make_shared<RecordingWindow>("panel again", log, panel.get());
    EXPECT_EQ(tools.register_window(panel), panel);
    EXPECT_EQ(tools.register_window(nullptr), nullptr);
    tools.register_window(dock);
    tools.register_window(panel);
    tools.register_window(same_panel);
    ASSERT_EQ(tools.active_widgets().size(), 2U);
    dock->fail = true;  // one failing window does not keep the others open

    tools.dispose();
    tools.dispose();
    EXPECT_EQ(log, (std::vector<std::string>{"close dock", "close panel", "delete panel"}));
    EXPECT_TRUE(tools.disposed());
    EXPECT_TRUE(tools.active_widgets().empty());

    auto late = std::make_shared<RecordingWindow>("late", log);
    tools.register_window(late);
    tools.dispose();
    EXPECT_EQ(tools.active_widgets().size(), 1U) << "kept, never closed";
    EXPECT_EQ(log.size(), 3U);
}

}  // namespace
}  // namespace tav::replay
