// One provider object is used at once by download workers, the
// instrument-master thread, the login thread and session checks: lifecycle
// steps, diagnostics and state reads from several threads must not race
// (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "providers/indian_market_provider/IndianMarketHistoricalDataProvider.hpp"
#include "providers/yahoo_finance_provider/YahooFinanceProvider.hpp"

namespace tav::providers {
namespace {

//! Runs every step of `steps` on its own thread, `rounds` times, side by side.
void hammer(const std::vector<std::function<void()>>& steps, int rounds) {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (const auto& step : steps) {
        threads.emplace_back([&go, &step, rounds] {
            while (!go.load()) std::this_thread::yield();
            for (int round = 0; round < rounds; ++round) step();
        });
    }
    go = true;
    for (auto& thread : threads) thread.join();
}

template <class Provider>
std::vector<std::function<void()>> shared_use(Provider& provider) {
    const ProviderLifecycleContext context{.execution_id = "threads"};
    return {
        [&provider, context] {  // a download worker
            provider.initialize(context);
            provider.connect(context);
            provider.authenticate(nullptr, context);
        },
        [&provider] { provider.disconnect(); },  // the instrument-master thread's cleanup
        [&provider] { (void)provider.diagnostics(); },
        [&provider] { (void)provider.lifecycle_state().text(); },  // the GUI thread
    };
}

TEST(SharedProviderThreadsTest, IndianProviderStateAndDiagnosticsAreGuarded) {
    indian::IndianMarketHistoricalDataProvider provider(indian::IndianMarketProviderOptions{
        .authentication_type = AuthenticationType::PUBLIC,
        .trading_calendar = std::make_shared<indian::IndianTradingCalendar>(std::set<indian::Date>{}, std::nullopt)});
    auto steps = shared_use(provider);
    steps.push_back([&provider] { (void)provider.logout(); });
    steps.push_back([&provider] { (void)provider.instrument_master_status(); });
    hammer(steps, 300);
    provider.disconnect();
    EXPECT_EQ(provider.lifecycle_state().text(), "disconnected");
}

TEST(SharedProviderThreadsTest, YahooProviderStateAndDiagnosticsAreGuarded) {
    yahoo::YahooFinanceProvider provider;
    hammer(shared_use(provider), 300);
    provider.dispose();
    EXPECT_EQ(provider.lifecycle_state().text(), "completed");
}

}  // namespace
}  // namespace tav::providers
