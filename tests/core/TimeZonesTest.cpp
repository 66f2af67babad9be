#include "core/TimeZones.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tav::core {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

const date::time_zone& new_york() {
    const auto* zone = find_zone("America/New_York");
    EXPECT_NE(zone, nullptr);
    return *zone;
}

TEST(TimeZones, FindsKnownZonesAndRefusesOthers) {
    EXPECT_EQ(find_zone("UTC"), &utc_zone());
    ASSERT_NE(find_zone("Asia/Kolkata"), nullptr);
    EXPECT_EQ(find_zone("Asia/Kolkata")->name(), "Asia/Kolkata");
    EXPECT_EQ(find_zone("Asia/Kolkata"), find_zone("Asia/Kolkata"));
    for (const char* name : {"", "Mars/Olympus", "utc", "../etc/passwd", " UTC"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(find_zone(name), nullptr);
        EXPECT_EQ(find_zone(name), nullptr);  // the cached miss answers the same
    }
}

TEST(TimeZones, LookupIsSafeFromManyThreads) {
    std::vector<std::thread> threads;
    std::vector<const date::time_zone*> found(8);
    for (std::size_t i = 0; i < found.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int n = 0; n < 50; ++n) {
                found[i] = find_zone(i % 2 == 0 ? "Europe/Berlin" : "No/Such_Zone");
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i] != nullptr, i % 2 == 0);
    }
}

struct LocalCase {
    const char* what;
    local_seconds local;
    LocalTimePolicy policy;
    std::optional<sys_seconds> expected;
};

TEST(TimeZones, LocalTimesFollowThePolicyInGapsAndOverlaps) {
    const auto gap = local_days{2024y / March / 10} + 2h + 30min;       // 02:00 EST -> 03:00 EDT
    const auto overlap = local_days{2024y / November / 3} + 1h + 30min;  // 02:00 EDT -> 01:00 EST
    const auto plain = local_days{2024y / July / 1} + 8h;
    const LocalCase cases[] = {
        {"plain reject", plain, LocalTimePolicy::REJECT, sys_days{2024y / July / 1} + 12h},
        {"plain earlier", plain, LocalTimePolicy::EARLIER, sys_days{2024y / July / 1} + 12h},
        {"gap reject", gap, LocalTimePolicy::REJECT, std::nullopt},
        {"gap earlier: EST", gap, LocalTimePolicy::EARLIER, sys_days{2024y / March / 10} + 7h + 30min},
        {"overlap reject", overlap, LocalTimePolicy::REJECT, std::nullopt},
        {"overlap earlier: EDT", overlap, LocalTimePolicy::EARLIER, sys_days{2024y / November / 3} + 5h + 30min},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(local_to_utc(c.local, new_york(), c.policy), c.expected);
    }
}

TEST(TimeZones, InstantsShowTheirLocalTimeAndOffset) {
    const sys_time<microseconds> summer = sys_days{2024y / July / 1} + 12h + 1us;
    EXPECT_EQ(utc_to_local(summer, new_york()), local_days{2024y / July / 1} + 8h + 1us);
    EXPECT_EQ(utc_offset(floor<seconds>(summer), new_york()), -4h);
    EXPECT_EQ(utc_offset(sys_days{2024y / January / 1}, new_york()), -5h);
    EXPECT_EQ(zone_abbreviation(sys_days{2024y / January / 1}, new_york()), "EST");
    EXPECT_EQ(utc_offset(sys_days{2024y / January / 1}, *find_zone("Asia/Kolkata")), 5h + 30min);
    EXPECT_EQ(utc_to_local(summer, utc_zone()).time_since_epoch(), summer.time_since_epoch());
}

}  // namespace
}  // namespace tav::core
