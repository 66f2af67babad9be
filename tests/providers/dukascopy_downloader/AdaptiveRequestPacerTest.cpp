// Request spacing by network health, slot reservation and cancellation of the wait.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "providers/dukascopy_downloader/AdaptiveRequestPacer.hpp"

namespace tav::providers::dukascopy {
namespace {

NetworkHealthSnapshot with_status(const char* status, double cooldown = 0.0, double latency = 0.0) {
    NetworkHealthSnapshot s;
    s.status = status;
    s.cooldown_seconds = cooldown;
    s.rolling_latency_seconds = latency;
    return s;
}

TEST(AdaptiveRequestPacer, IntervalFollowsTheHealth) {
    using P = AdaptiveRequestPacer;
    struct Case {
        std::optional<NetworkHealthSnapshot> snapshot;
        double interval;
    };
    const Case cases[] = {
        {std::nullopt, P::BASE_INTERVAL_SECONDS},
        {with_status("Healthy"), P::BASE_INTERVAL_SECONDS},
        {with_status("Healthy", 0.5), P::BUSY_INTERVAL_SECONDS},
        {with_status("Busy"), P::BUSY_INTERVAL_SECONDS},
        {with_status("Degraded", 0.0, 30.0), P::DEGRADED_INTERVAL_SECONDS},
        {with_status("Slow", 0.0, 30.0), P::SLOW_INTERVAL_SECONDS},
        {with_status("Healthy", 0.0, 12.0), P::HIGH_LATENCY_INTERVAL_SECONDS},
        {with_status("Healthy", 0.0, 11.9), P::BASE_INTERVAL_SECONDS},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(P::interval_seconds(c.snapshot), c.interval)
            << (c.snapshot ? c.snapshot->status : std::string("none"));
    }
}

TEST(AdaptiveRequestPacer, SimultaneousCallersGetConsecutiveSlots) {
    double now = 50.0;
    std::vector<std::pair<double, double>> draws;
    AdaptiveRequestPacer pacer([&] { return now; },
                               [&](double low, double high) {
                                   draws.emplace_back(low, high);
                                   return 0.01;
                               });
    core::CancellationFlag never;
    EXPECT_DOUBLE_EQ(pacer.wait_before_request(std::nullopt, &never), 0.0);
    EXPECT_NEAR(pacer.wait_before_request(std::nullopt, &never), 0.015 + 0.01, 1e-9);
    EXPECT_NEAR(pacer.wait_before_request(with_status("Busy"), &never), 2 * (0.015 + 0.01), 1e-9);
    ASSERT_EQ(draws.size(), 3U);
    EXPECT_EQ(draws[0], std::make_pair(0.0, AdaptiveRequestPacer::JITTER_SECONDS));
    // Later on the clock the reserved slot has passed: no wait.
    now = 60.0;
    EXPECT_DOUBLE_EQ(pacer.wait_before_request(std::nullopt, &never), 0.0);
}

TEST(AdaptiveRequestPacer, CancellationCutsTheSleepShortAndStillReturnsThePlannedWait) {
    AdaptiveRequestPacer pacer([] { return 0.0; }, [](double, double) { return 30.0; });
    core::CancellationFlag cancel;
    EXPECT_DOUBLE_EQ(pacer.wait_before_request(std::nullopt, &cancel), 0.0);
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel.set();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_DOUBLE_EQ(pacer.wait_before_request(std::nullopt, &cancel), 30.015);
    canceller.join();
    // Far less than the planned 30 s: the sleep noticed the flag.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace tav::providers::dukascopy
