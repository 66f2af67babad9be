// Tick timeframe switches over a VAZA container written by the project's own
// writer: cold timeframes prepared in the background while playback goes on,
// a superseded cold request that stays silent, a failed one that says so and
// marks the timeframe the chart really shows, and the synchronous timeframes.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ControlRig.hpp"
#include "TickPreparationFixtures.hpp"
#include "replay/TickTimeframePreparationCoordinator.hpp"
#include "storage/DatasetSourceCoordinator.hpp"
#include "storage/VAZAStreamingTickStore.hpp"

namespace tav::replay {
namespace {

using namespace std::chrono_literals;
using testing::FakeTimer;

struct TickSwitchRig {
    TickSwitchRig() : rig(0, "M1") {
        testing::write_vaza(path, testing::irregular_ticks(60));
        auto& context = *rig.rig.context;
        context.tick_replay = true;
        context.symbol = "EURUSD";
        TickReplayPorts ports;
        ports.open_stack = [](const std::filesystem::path& file, const std::string& timeframe, const std::string&) {
            auto store = std::make_unique<storage::VAZAStreamingTickStore>(file);
            store->open();
            return make_tick_replay_stack(
                std::make_unique<OwnedTickStore<storage::VAZAStreamingTickStore>>(std::move(store)), timeframe);
        };
        ports.sync_simulation_runtime_references = [] {};
        ports.make_history_provider = [this](const std::filesystem::path& file, core::UtcTime start,
                                             const TickPreparationInstrument& instrument) {
            return std::make_shared<BoundedTickHistoricalContextProvider>(file, start, instrument, 0, std::nullopt,
                                                                          sources);
        };
        ports.schedule_zero_delay = [](std::function<void()> work) { work(); };
        shell = std::make_unique<TickReplayShell>(context, TickReplayTradingHooks{}, TickReplayWorkspaceHooks{},
                                                  std::move(ports), &rig.rig.clock);
        rig.rig.timeframes.set_current_timeframe("M1");
        TickReplaySetupConfig config;
        config.tick_path = path.string();
        config.timeframe = "M1";
        config.symbol = "EURUSD";
        config.start_datetime = testing::at_ns(testing::JAN_1_2024_NS + 50 * testing::DAY_NS);
        shell->setup_tick_replay(config, std::nullopt, std::nullopt, false);
        rig.mode = std::string(TICK_REPLAY_MODE);
        rig.tick_shell = shell.get();

        TickTimeframeSwitchParts parts;
        parts.shell = shell.get();
        parts.coordinator = &coordinator;
        parts.make_poll_timer = [this] {
            auto timer = std::make_unique<FakeTimer>();
            poll = timer.get();
            return timer;
        };
        rig.switcher->set_tick_parts(std::move(parts));
    }

    ~TickSwitchRig() {
        release_worker();
        coordinator.shutdown();
    }

    //! Worker side: holds at WORKER_START while `hold_worker` is set.
    void on_worker_event(std::string_view event) {
        std::unique_lock lock(mutex);
        if (event == "WORKER_START" && hold_worker) {
            worker_waiting = true;
            changed.notify_all();
            changed.wait(lock, [this] { return !hold_worker; });
        }
    }
    void wait_for_worker() {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 20s, [this] { return worker_waiting; }));
    }
    void release_worker() {
        const std::lock_guard lock(mutex);
        hold_worker = false;
        changed.notify_all();
    }

    //! Fires the poll as the event loop would until it stops itself (bounded).
    void poll_until_idle() {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (poll != nullptr && poll->is_active() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
            poll->fire();
        }
        ASSERT_FALSE(poll != nullptr && poll->is_active()) << "the poll never went idle";
    }

    [[nodiscard]] std::string shown() const { return rig.rig.chart.model().timeframe(); }
    [[nodiscard]] bool said(std::string_view text) const {
        return std::find(rig.window.messages.begin(), rig.window.messages.end(), text) != rig.window.messages.end();
    }

    storage::testing::TempFolder folder;
    std::filesystem::path path = folder.path() / "EURUSD_ticks.vaza";
    std::shared_ptr<storage::DatasetSourceCoordinator> sources = std::make_shared<storage::DatasetSourceCoordinator>();
    testing::ControlRig rig;
    std::unique_ptr<TickReplayShell> shell;
    std::mutex mutex;
    std::condition_variable changed;
    bool hold_worker = false;
    bool worker_waiting = false;
    TickTimeframePreparationCoordinator coordinator{
        sources, [this](std::string_view event, const PreparationWork&, const core::Json&) { on_worker_event(event); }};
    FakeTimer* poll = nullptr;
};

TEST(TickTimeframeSwitch, AColdTimeframeIsPreparedWhilePlaybackGoesOn) {
    TickSwitchRig t;
    t.rig.rig.playback->start();
    t.rig.switcher->change_workspace_timeframe("h4");
    EXPECT_TRUE(t.said("Preparing H4 historical context\u2026"));
    EXPECT_EQ(t.rig.window.marks, std::vector<std::string>{"h4"});
    EXPECT_EQ(t.rig.rig.timeframes.current_timeframe(), "M1");  // nothing changes before publication
    EXPECT_TRUE(t.rig.rig.playback->is_running());
    ASSERT_NE(t.poll, nullptr);
    EXPECT_EQ(t.poll->armed_ms(), TIMEFRAME_PREPARATION_POLL_INTERVAL_MS);

    t.poll_until_idle();
    EXPECT_EQ(t.rig.rig.timeframes.current_timeframe(), "H4");
    EXPECT_EQ(t.shell->tick_replay_engine()->timeframe(), "H4");
    EXPECT_EQ(t.shown(), "H4");
    EXPECT_GE(t.rig.rig.chart.candle_count(), 300U);  // the history target plus the live candles
    EXPECT_EQ(t.rig.rig.manager->current_bar(), static_cast<std::int64_t>(t.shell->state().active_df->size()));
    EXPECT_EQ(t.rig.window.marks.back(), "H4");
    EXPECT_TRUE(t.rig.rig.playback->is_running());  // a publication neither interrupts nor restarts

    // Cached now: choosing it again is synchronous.
    t.rig.switcher->change_workspace_timeframe("M5");
    t.rig.window.messages.clear();
    t.rig.switcher->change_workspace_timeframe("H4");
    EXPECT_TRUE(t.rig.window.messages.empty());
    EXPECT_EQ(t.shown(), "H4");
}

TEST(TickTimeframeSwitch, AColdRequestSupersededByASwitchIsDroppedSilently) {
    TickSwitchRig t;
    t.rig.switcher->change_workspace_timeframe("D1");
    t.rig.switcher->change_workspace_timeframe("M5");
    EXPECT_EQ(t.shown(), "M5");
    t.poll_until_idle();
    EXPECT_EQ(t.shown(), "M5");
    EXPECT_EQ(t.rig.rig.timeframes.current_timeframe(), "M5");
    EXPECT_EQ(t.rig.window.marks.back(), "M5");
    EXPECT_FALSE(t.said("Could not prepare D1 history"));
}

TEST(TickTimeframeSwitch, AFailedLatestColdRequestSaysSoAndMarksTheShownTimeframe) {
    TickSwitchRig t;
    t.hold_worker = true;
    t.rig.switcher->change_workspace_timeframe("H4");
    EXPECT_EQ(t.rig.window.marks, std::vector<std::string>{"H4"});
    t.wait_for_worker();
    {
        // The container turns unreadable while its history is being prepared.
        std::ofstream damaged(t.path, std::ios::binary | std::ios::trunc);
        damaged << "not a tick container";
    }
    t.release_worker();
    t.poll_until_idle();
    EXPECT_EQ(t.shown(), "M1");
    EXPECT_EQ(t.rig.rig.timeframes.current_timeframe(), "M1");
    EXPECT_TRUE(t.said("Could not prepare H4 history"));
    EXPECT_EQ(t.rig.window.marks.back(), "M1");
}

TEST(TickTimeframeSwitch, ARefusedColdRequestMarksTheShownTimeframe) {
    TickSwitchRig t;
    std::filesystem::remove(t.path);
    EXPECT_THROW(t.rig.switcher->change_workspace_timeframe("W1"), std::exception);
    EXPECT_EQ(t.shown(), "M1");
    EXPECT_EQ(t.rig.window.marks, std::vector<std::string>{"M1"});
}

TEST(TickTimeframeSwitch, TheOutgoingViewIsCarriedOnlyWhenTheUserShapedIt) {
    struct Case {
        const char* name;
        core::Json view;
        bool restored;
        bool anchored;
    };
    for (const Case& c : {Case{"detached", core::Json{{"version", 1}, {"manual_view", true}}, true, false},
                          Case{"moved", core::Json{{"version", 1}, {"user_modified_horizontal_view", true}}, true, true},
                          Case{"untouched", core::Json{{"version", 1}}, false, false}}) {
        TickSwitchRig t;
        auto& chart = t.rig.rig.chart;
        chart.viewport = true;
        chart.view = c.view;
        chart.autoscales = 0;
        t.rig.switcher->change_workspace_timeframe("M15");
        EXPECT_EQ(t.shown(), "M15") << c.name;
        ASSERT_EQ(chart.restores.size(), c.restored ? 1U : 0U) << c.name;
        if (c.restored) {
            // Carried over with its window; its prices fit the new candles.
            core::Json carried = c.view;
            carried["price_mode"] = "auto_scale";
            carried["auto_scale"] = true;
            EXPECT_EQ(chart.restores[0].first, carried) << c.name;
            EXPECT_EQ(chart.restores[0].second, c.anchored) << c.name;
            EXPECT_EQ(chart.autoscales, 0) << c.name;
        } else {
            EXPECT_EQ(chart.autoscales, 1) << c.name;  // nothing restored: autoscale and follow
        }
    }
}

TEST(TickTimeframeSwitch, AFailedTickSwitchPutsTheShownTimeframeBack) {
    TickSwitchRig t;
    t.rig.rig.playback->start();
    t.rig.fail_remaps = 1;
    EXPECT_THROW(t.rig.switcher->change_workspace_timeframe("M15"), core::RuntimeError);
    EXPECT_EQ(t.rig.rig.timeframes.current_timeframe(), "M1");
    EXPECT_EQ(t.shell->tick_replay_engine()->timeframe(), "M1");
    EXPECT_EQ(t.shown(), "M1");
    EXPECT_EQ(t.rig.rig.manager->current_bar(), static_cast<std::int64_t>(t.shell->state().active_df->size()));
    EXPECT_EQ(t.rig.window.marks, std::vector<std::string>{"M1"});
    EXPECT_TRUE(t.rig.rig.playback->is_running());
    EXPECT_EQ(t.rig.rig.chart.depth, 0);
}

TEST(TickTimeframeSwitch, OtherTimeframesSwitchAtOnce) {
    for (const char* timeframe : {"M30", "MN1", "M1"}) {
        TickSwitchRig t;
        t.rig.switcher->change_workspace_timeframe(timeframe);
        EXPECT_EQ(t.poll, nullptr) << timeframe;
        EXPECT_EQ(t.shown(), timeframe);
        EXPECT_EQ(t.shell->tick_replay_engine()->timeframe(), timeframe);
        EXPECT_EQ(t.rig.window.marks, std::vector<std::string>{timeframe});
        EXPECT_EQ(t.rig.rig.chart.depth, 0);
        ASSERT_FALSE(t.rig.rig.chart.frames.empty());
        EXPECT_TRUE(t.rig.rig.chart.frames.back());
    }
}

}  // namespace
}  // namespace tav::replay
