// The navigation scheduler: what a request leaves queued, how a drain cycle
// spends its frame budget, and that clearing or failing leaves nothing stale.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlaybackFakes.hpp"
#include "core/Errors.hpp"
#include "replay/ReplayNavigationScheduler.hpp"

namespace tav::replay {
namespace {

using testing::FakeClock;
using testing::FakeTimer;

struct SchedulerRig {
    explicit SchedulerRig(ReplayNavigationSchedulerOptions options = {}) {
        auto owned = std::make_unique<FakeTimer>();
        timer = owned.get();
        ReplayNavigationOperations operations;
        operations.next_step = [this] { run("next"); };
        operations.previous_step = [this] { run("previous"); };
        operations.home = [this] { run("home"); };
        operations.end = [this] { run("end"); };
        scheduler = std::make_unique<ReplayNavigationScheduler>(std::move(operations), std::move(owned), options,
                                                                &clock);
    }

    void run(const std::string& name) {
        ran.push_back(name);
        clock.advance_ms(step_ms);
        if (during_step) {
            auto action = std::move(during_step);
            during_step = nullptr;
            action();
        }
        if (fail) {
            throw core::RuntimeError("step failed");
        }
    }

    //! Delivers the armed firing, as the event loop would; false when nothing was armed.
    bool fire() {
        if (!timer->is_active()) {
            return false;
        }
        timer->fire();
        return true;
    }

    FakeClock clock;
    FakeTimer* timer = nullptr;
    std::unique_ptr<ReplayNavigationScheduler> scheduler;
    std::vector<std::string> ran;
    double step_ms = 0.0;
    bool fail = false;
    std::function<void()> during_step;
};

TEST(ReplayNavigationScheduler, RequestsLeaveWhatTheNewestAbsoluteOrStepAllows) {
    struct Case {
        std::string requests;  // n next, p previous, h home, e end
        std::size_t steps;
        ReplayNavigationAbsolute absolute;
        std::vector<std::string> drained;
    };
    const std::vector<Case> cases{
        {"", 0, ReplayNavigationAbsolute::NONE, {}},
        {"h", 0, ReplayNavigationAbsolute::HOME, {"home"}},
        {"hn", 1, ReplayNavigationAbsolute::NONE, {"next"}},
        {"nne", 0, ReplayNavigationAbsolute::END, {"end"}},
        {"hh", 0, ReplayNavigationAbsolute::HOME, {"home"}},
        {"he", 0, ReplayNavigationAbsolute::END, {"end"}},
        {"npn", 3, ReplayNavigationAbsolute::NONE, {"next", "previous", "next"}},
    };
    for (const auto& c : cases) {
        SchedulerRig rig;
        for (const char r : c.requests) {
            switch (r) {
                case 'n': rig.scheduler->request_next(); break;
                case 'p': rig.scheduler->request_previous(); break;
                case 'h': rig.scheduler->request_home(); break;
                default: rig.scheduler->request_end(); break;
            }
        }
        SCOPED_TRACE(c.requests);
        EXPECT_EQ(rig.scheduler->queued_steps(), c.steps);
        EXPECT_EQ(rig.scheduler->pending_absolute(), c.absolute);
        EXPECT_EQ(rig.scheduler->pending_count(),
                  static_cast<std::int64_t>(c.steps) + (c.absolute != ReplayNavigationAbsolute::NONE ? 1 : 0));
        EXPECT_EQ(rig.scheduler->stats().requested, static_cast<std::int64_t>(c.requests.size()));
        // A burst arms the timer once, one interval after its first request.
        EXPECT_EQ(rig.timer->starts, c.requests.empty() ? std::vector<int>{} : std::vector<int>{16});
        while (rig.fire()) {
        }
        EXPECT_EQ(rig.ran, c.drained);
        EXPECT_EQ(rig.scheduler->pending_count(), 0);
    }
}

TEST(ReplayNavigationScheduler, BudgetedCycleStopsBeforeAStepThatWouldOverrunTheFrame) {
    {  // 6 ms steps: after two, 12 ms plus the ~2.2 ms estimate passes the 12 ms budget.
        SchedulerRig rig;
        rig.step_ms = 6.0;
        for (int k = 0; k < 3; ++k) {
            rig.scheduler->request_next();
        }
        ASSERT_TRUE(rig.fire());
        EXPECT_EQ(rig.ran.size(), 2U);
        EXPECT_NEAR(rig.scheduler->step_estimate_ms(), 2.192, 1e-9);
        EXPECT_EQ(rig.timer->armed_ms(), 16) << "the rest runs one interval later";
        ASSERT_TRUE(rig.fire());
        EXPECT_EQ(rig.ran.size(), 3U);
        EXPECT_FALSE(rig.timer->is_active());
        const auto& stats = rig.scheduler->stats();
        EXPECT_EQ(stats.drain_cycles, 2);
        EXPECT_EQ(stats.executed, 3);
        EXPECT_EQ(stats.max_steps_per_cycle, 2);
        EXPECT_EQ(stats.last_steps_per_cycle, 1);
        EXPECT_DOUBLE_EQ(stats.last_cycle_elapsed_ms, 6.0);
        EXPECT_DOUBLE_EQ(stats.average_step_ms, rig.scheduler->step_estimate_ms());
        EXPECT_EQ(stats.max_queue_depth, 3);
        // Samples: depths 1, 2, 3 at the requests and 1 after the first cycle.
        EXPECT_DOUBLE_EQ(stats.average_queue_depth(), 7.0 / 4.0);
    }
    {  // 5 ms steps: all three fit the first cycle.
        SchedulerRig rig;
        rig.step_ms = 5.0;
        for (int k = 0; k < 3; ++k) {
            rig.scheduler->request_next();
        }
        ASSERT_TRUE(rig.fire());
        EXPECT_EQ(rig.ran.size(), 3U);
        EXPECT_FALSE(rig.timer->is_active());
    }
    {  // However slow the estimate says a step is, a budgeted cycle runs one.
        SchedulerRig rig;
        rig.step_ms = 40.0;
        rig.scheduler->request_next();
        rig.scheduler->request_next();
        ASSERT_TRUE(rig.fire());
        EXPECT_EQ(rig.ran.size(), 1U);
        ASSERT_TRUE(rig.fire());
        EXPECT_EQ(rig.ran.size(), 2U);
    }
}

TEST(ReplayNavigationScheduler, FixedCountAndOptionLimits) {
    ReplayNavigationSchedulerOptions options;
    options.max_steps_per_drain = 0;
    options.interval_ms = 0;
    options.frame_budget_ratio = 5.0;
    options.min_cycle_budget_ms = 0.0;
    SchedulerRig rig(options);
    EXPECT_EQ(rig.scheduler->max_steps_per_drain(), 1);
    EXPECT_EQ(rig.scheduler->interval_ms(), 1);
    EXPECT_DOUBLE_EQ(rig.scheduler->frame_budget_ratio(), 1.0);
    EXPECT_DOUBLE_EQ(rig.scheduler->min_cycle_budget_ms(), 0.25);
    rig.scheduler->request_next();
    rig.scheduler->request_next();
    ASSERT_TRUE(rig.fire());
    EXPECT_EQ(rig.ran.size(), 1U);
    EXPECT_EQ(rig.timer->armed_ms(), 1);

    const SchedulerRig production;
    EXPECT_DOUBLE_EQ(production.scheduler->cycle_budget_ms(), 12.0);
    EXPECT_EQ(production.scheduler->stats().average_queue_depth(), 0.0);
}

TEST(ReplayNavigationScheduler, ClearAndRequestsFromInsideAStep) {
    {  // Clear during a pending drain: the timer stops and a late firing runs nothing.
        SchedulerRig rig;
        rig.scheduler->request_next();
        rig.scheduler->request_end();
        rig.scheduler->clear();
        EXPECT_FALSE(rig.timer->is_active());
        EXPECT_EQ(rig.scheduler->pending_count(), 0);
        rig.timer->fire();
        EXPECT_TRUE(rig.ran.empty());
    }
    {  // An absolute request from inside a step drops the rest; the next cycle runs only it.
        SchedulerRig rig;
        rig.scheduler->request_next();
        rig.scheduler->request_next();
        rig.scheduler->request_next();
        rig.during_step = [&rig] { rig.scheduler->request_home(); };
        ASSERT_TRUE(rig.fire());
        EXPECT_EQ(rig.ran, (std::vector<std::string>{"next"}));
        ASSERT_TRUE(rig.fire());
        EXPECT_EQ(rig.ran, (std::vector<std::string>{"next", "home"}));
        EXPECT_FALSE(rig.fire());
    }
    {  // A failing step is logged by the firing; what is still queued runs later.
        SchedulerRig rig;
        rig.fail = true;
        rig.scheduler->request_next();
        rig.scheduler->request_next();
        ASSERT_TRUE(rig.fire());
        EXPECT_EQ(rig.ran.size(), 1U);
        EXPECT_EQ(rig.scheduler->stats().drain_cycles, 1);
        rig.fail = false;
        ASSERT_TRUE(rig.fire());
        EXPECT_EQ(rig.ran.size(), 2U);
    }
}

}  // namespace
}  // namespace tav::replay
