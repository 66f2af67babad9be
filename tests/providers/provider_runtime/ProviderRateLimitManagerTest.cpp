#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/Cancellation.hpp"
#include "providers/provider_runtime/ProviderRateLimitManager.hpp"
#include "providers/provider_runtime/ProviderRuntimeError.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::providers {
namespace {

//! A manager over a fake clock: sleeping advances the clock, and every wait is recorded.
struct FakeTime {
    double now = 100.0;
    std::string date = "2026-03-02";
    std::vector<double> sleeps;
    std::vector<double> waits;
    std::function<void()> on_sleep;

    ProviderRateLimitManager manager(std::map<std::string, ProviderRateLimitRule> rules = {}) {
        return ProviderRateLimitManager(
            std::move(rules),
            [this](double seconds) {
                sleeps.push_back(seconds);
                now += seconds;
                if (on_sleep) {
                    on_sleep();
                }
            },
            [this] { return now; }, [this] { return date; });
    }
    ProviderRateLimitManager::WaitCallback recorder() {
        return [this](double seconds) { waits.push_back(seconds); };
    }
};

TEST(ProviderRateLimitManager, SpacesRequestsAndHoldsBurstWindows) {
    FakeTime time;
    auto manager = time.manager({{" Slow Feed ", {.request_delay_seconds = 1.0}}});
    EXPECT_FALSE(manager.acquire("slow_feed").limited);
    time.now += 0.3;
    manager.acquire("SLOW FEED", 1, nullptr, time.recorder());
    ASSERT_EQ(time.waits.size(), 1U);
    EXPECT_NEAR(time.waits[0], 0.7, 1e-9) << "the callback hears the wait before the sleep";
    EXPECT_NEAR(time.sleeps.at(0), 0.7, 1e-9);

    FakeTime burst;
    auto bursty = burst.manager();
    bursty.configure("b", {.burst_limit = 2, .burst_window_seconds = 5.0});
    const double first = burst.now;
    bursty.acquire("b");
    burst.now += 1.0;
    bursty.acquire("b");
    bursty.acquire("b", 1, nullptr, burst.recorder());
    EXPECT_NEAR(burst.now, first + 5.0, 1e-9) << "the third waits until the first leaves the window";
    EXPECT_EQ(burst.waits.size(), 1U);

    FakeTime clamped;
    auto zero_burst = clamped.manager({{"z", {.burst_limit = 0, .burst_window_seconds = 2.0}}});
    zero_burst.acquire("z");
    zero_burst.acquire("z");
    EXPECT_NEAR(clamped.now, 102.0, 1e-9) << "a burst limit below 1 counts as 1";
}

TEST(ProviderRateLimitManager, DailyQuotaCountsWeightPerLocalDay) {
    FakeTime time;
    auto manager = time.manager({{"q", {.daily_quota = 10}}});
    const auto a = manager.acquire("q", 4);
    EXPECT_EQ(a.remaining, 6);
    EXPECT_EQ(a.limit, 10);
    EXPECT_FALSE(manager.acquire("q", 4).limited);
    const auto refused = manager.acquire("q", 4);
    EXPECT_TRUE(refused.limited);
    EXPECT_EQ(refused.remaining, 2);
    EXPECT_EQ(refused.request_weight, 4);
    EXPECT_TRUE(time.sleeps.empty()) << "a used-up quota returns at once";
    EXPECT_FALSE(manager.acquire("q", 2).limited) << "the refusal recorded nothing";
    time.date = "2026-03-03";
    EXPECT_EQ(manager.acquire("q", 4).remaining, 6) << "the next local day grants again";
}

TEST(ProviderRateLimitManager, CooldownKeepsTheLaterEndAndCancellationCutsWaits) {
    FakeTime time;
    auto manager = time.manager();
    manager.apply_cooldown("p", 30.0);
    manager.apply_cooldown("p", 10.0);
    manager.apply_cooldown("p", -5.0);
    const double start = time.now;
    manager.acquire("p");
    EXPECT_NEAR(time.now - start, 30.0, 1e-9);

    core::CancellationFlag token;
    FakeTime waiting;
    auto slow = waiting.manager();
    waiting.on_sleep = [&] { token.set(); };
    EXPECT_EQ(test_support::message_of<ProviderRuntimeCancelled>([&] { slow.sleep(5.0, &token); }),
              "Provider runtime execution cancelled while waiting.");
    ASSERT_EQ(waiting.sleeps.size(), 1U) << "the wait stops at the first slice after cancelling";
    EXPECT_LE(waiting.sleeps[0], 0.1);

    slow.apply_cooldown("p", 5.0);
    EXPECT_EQ(test_support::message_of<ProviderRuntimeCancelled>([&] { (void)slow.acquire("p", 1, &token); }),
              "Provider runtime execution cancelled while waiting for rate limit.");
}

TEST(ProviderRateLimitManagerThreads, RulesChangeWhileOtherDownloadsReadAndAcquire) {
    ProviderRateLimitManager manager;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            manager.configure("p" + std::to_string(i % 7), {.request_delay_seconds = 0.0, .daily_quota = 1'000'000});
        }
        stop = true;
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            while (!stop) {
                (void)manager.rule_for("p" + std::to_string(r));
                (void)manager.acquire("p" + std::to_string(r));
            }
        });
    }
    writer.join();
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(manager.rule_for("P3").daily_quota, 1'000'000);
}

}  // namespace
}  // namespace tav::providers
