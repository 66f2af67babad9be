// The replay's per-publication news queries over 50,000 events, stepping the
// replay time forward one minute per query. Aims: under 1 µs per query on
// average for the cursor state, the next high-impact event and a 2-minute
// visible range; under 5 µs for one notification step with 20 candidates.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "news/NewsEngine.hpp"
#include "news/NewsNotificationManager.hpp"

namespace {

using namespace tav;
using namespace tav::news;
using namespace std::chrono;

constexpr int NEWS_ENGINE_BENCH_EVENTS = 50'000;
const core::UtcTime START{sys_days{2020y / 1 / 1}};

// One event every 10 minutes across the eight currencies and the impacts.
std::vector<NewsEvent> calendar() {
    const std::array<NewsImpact, 5> impacts = {NewsImpact::LOW, NewsImpact::MEDIUM, NewsImpact::HIGH,
                                               NewsImpact::LOW, NewsImpact::MEDIUM};
    std::vector<NewsEvent> events;
    events.reserve(NEWS_ENGINE_BENCH_EVENTS);
    for (int i = 0; i < NEWS_ENGINE_BENCH_EVENTS; ++i) {
        events.emplace_back(START + minutes{10 * i}, SUPPORTED_NEWS_CURRENCIES[static_cast<std::size_t>(i % 8)],
                            impacts[static_cast<std::size_t>(i % 5)], "Event " + std::to_string(i % 50), "", "1.5K",
                            "1.2K");
    }
    return events;
}

NewsEngine& engine() {
    static NewsEngine shared{NewsDatabase(calendar())};
    return shared;
}

// The replay time of step `i`: one minute per step, wrapping over the calendar.
core::UtcTime step_time(std::int64_t i) {
    return START + minutes{i % (NEWS_ENGINE_BENCH_EVENTS * 10)};
}

void BM_CursorStateForSymbol(benchmark::State& state) {
    NewsEngine& news = engine();
    std::int64_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(news.cursor_state_for_symbol("EURUSD", step_time(i++)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CursorStateForSymbol)->Iterations(1'000'000);

void BM_NextHighImpact(benchmark::State& state) {
    NewsEngine& news = engine();
    const CurrencyFilter currencies = std::vector<std::string>{"EUR", "USD"};
    std::int64_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(news.next_high_impact(step_time(i++), currencies));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NextHighImpact)->Iterations(1'000'000);

void BM_VisibleRangeTwoMinutes(benchmark::State& state) {
    NewsEngine& news = engine();
    const CurrencyFilter currencies = std::vector<std::string>{"EUR", "USD"};
    std::int64_t i = 0;
    for (auto _ : state) {
        const core::UtcTime t = step_time(i++);
        benchmark::DoNotOptimize(news.events_in_visible_range(t, t + minutes{2}, currencies));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VisibleRangeTwoMinutes)->Iterations(1'000'000);

void BM_NotificationStep(benchmark::State& state) {
    // Twenty candidates ahead of the replay time, as the candidate window hands them over.
    std::vector<NewsEvent> candidates;
    for (int i = 0; i < 20; ++i) {
        candidates.emplace_back(START + hours{1} + seconds{30 * i}, "USD", NewsImpact::HIGH, "Event " + std::to_string(i));
    }
    NewsNotificationManager manager;
    std::int64_t i = 0;
    for (auto _ : state) {
        // Steps of one second through the hour before the candidates, then a new session.
        if (i % 3600 == 0) {
            manager.reset_replay_session();
            manager.clear_history();
        }
        benchmark::DoNotOptimize(manager.process_replay_time(START + seconds{i % 3600}, candidates));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NotificationStep);

}  // namespace
