// Routing one Dukascopy job: the state machine, its contract failures and the
// health memory with its time-to-live.
#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "providers/data_source_manager/DukascopyFallbackOrchestrator.hpp"

namespace tav::providers::dukascopy {
namespace {

const core::UtcTime HOUR = core::UtcTime{std::chrono::sys_days{std::chrono::year{2024} / 1 / 15}.time_since_epoch() +
                                         std::chrono::hours{10}};

TEST(DukascopyFallback, StartsFromThePreferenceAndTheHealthMemory) {
    double now = 1000.0;
    DukascopyBackendHealthMemory memory(120.0, [&] { return now; });
    struct Case {
        DukascopyBackend preferred;
        bool degraded, healthy;
        DukascopyRoutingState state;
        const char* event;
    };
    const std::vector<Case> cases{
        {DukascopyBackend::REZIR, true, true, DukascopyRoutingState::REZIR_STICKY, "explicit_rezir"},
        {DukascopyBackend::LEGACY, false, false, DukascopyRoutingState::LEGACY_PRIMARY, "legacy_primary"},
        {DukascopyBackend::AUTO, true, false, DukascopyRoutingState::LEGACY_PRIMARY, "legacy_primary"},
        {DukascopyBackend::LEGACY, true, true, DukascopyRoutingState::REZIR_ADMISSION, "recent_health_admission"},
        {DukascopyBackend::AUTO, true, true, DukascopyRoutingState::REZIR_ADMISSION, "recent_health_admission"},
    };
    for (const auto& c : cases) {
        memory.clear();
        if (c.degraded) memory.mark_legacy_degraded();
        if (c.healthy) memory.mark_rezir_healthy();
        DukascopyFallbackOrchestrator job(memory);
        EXPECT_EQ(job.start(c.preferred), c.state);
        ASSERT_EQ(job.events().size(), 1U);
        EXPECT_EQ(job.events()[0]["event"], c.event);
        if (c.state == DukascopyRoutingState::REZIR_ADMISSION) {
            EXPECT_EQ(job.events()[0]["ttl_seconds"], 120.0);
        }
    }
    // The marks lapse after their time-to-live.
    memory.mark_legacy_degraded();
    memory.mark_rezir_healthy();
    now += 120.0;
    const auto lapsed = memory.snapshot();
    EXPECT_FALSE(lapsed.legacy_degraded);
    EXPECT_FALSE(lapsed.rezir_healthy);
    DukascopyBackendHealthMemory instant(-5.0, [&] { return now; });
    instant.mark_rezir_healthy();
    EXPECT_FALSE(instant.snapshot().rezir_healthy);
    EXPECT_EQ(instant.ttl_seconds(), 0.0);
}

TEST(DukascopyFallback, SwitchesOnceThroughAnAdmissionHour) {
    double now = 0.0;
    DukascopyBackendHealthMemory memory(120.0, [&] { return now; });
    DukascopyFallbackOrchestrator job(memory);
    job.start(DukascopyBackend::AUTO);
    job.legacy_breaker_opened({{"reason", "http_503"}});
    EXPECT_EQ(job.state(), DukascopyRoutingState::REZIR_ADMISSION);
    EXPECT_EQ(job.switch_count(), 1);
    EXPECT_TRUE(memory.snapshot().legacy_degraded);
    job.admission_succeeded(HOUR);
    EXPECT_EQ(job.state(), DukascopyRoutingState::REZIR_STICKY);
    EXPECT_TRUE(memory.snapshot().rezir_healthy);
    try {
        job.legacy_breaker_opened({});
        ADD_FAILURE();
    } catch (const core::RuntimeError& e) {
        EXPECT_STREQ(e.what(), "Dukascopy job attempted more than one backend switch.");
    }
    EXPECT_THROW(job.admission_succeeded(HOUR), core::RuntimeError);
    EXPECT_THROW(job.admission_failed(HOUR, "x"), core::RuntimeError);
    job.complete();
    const auto trace = job.trace();
    EXPECT_EQ(trace["state"], "COMPLETE");
    EXPECT_EQ(trace["switch_count"], 1);
    EXPECT_EQ(trace["events"][1]["event"], "legacy_breaker");
    EXPECT_EQ(trace["events"][1]["details"]["reason"], "http_503");
    EXPECT_EQ(trace["events"][2]["hour"], "2024-01-15T10:00:00+00:00");
    EXPECT_EQ(trace["health"]["rezir_healthy"], true);

    // A failed admission stops the job and leaves an earlier healthy mark in place.
    DukascopyFallbackOrchestrator second(memory);
    EXPECT_EQ(second.start(DukascopyBackend::LEGACY), DukascopyRoutingState::REZIR_ADMISSION);
    second.admission_failed(HOUR, "ValueError: no data");
    EXPECT_EQ(second.state(), DukascopyRoutingState::STOPPED);
    EXPECT_EQ(second.events().back()["error"], "ValueError: no data");
    EXPECT_TRUE(memory.snapshot().rezir_healthy);
    second.stop("cancelled", {{"hour", "x"}});
    EXPECT_EQ(second.events().back()["event"], "cancelled");
}

}  // namespace
}  // namespace tav::providers::dukascopy
