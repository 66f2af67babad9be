// The workspace's news work on every replay publication, without the window:
// the signature questions a refresh asks when nothing changed (the News tab's
// cursor index, the markers' visible rows and the events within a minute of
// the replay time), and a full marker build of 200 events over a series of
// 100,000 rows. Aims: under 20 µs for the unchanged refresh; under 1 ms for
// the marker build.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "core/CandleSeries.hpp"
#include "news/NewsEngine.hpp"
#include "news/WorkspaceNewsRules.hpp"
#include "news/news_chart_marker_range.hpp"

namespace {

using namespace tav;
using namespace tav::news;
using namespace std::chrono;

constexpr int WORKSPACE_NEWS_BENCH_ROWS = 100'000;
const core::UtcTime WORKSPACE_NEWS_BENCH_START{sys_days{2024y / 1 / 1}};

const core::CandleSeries& minutes_series() {
    static const core::CandleSeries series = [] {
        core::CandleSeries built;
        for (int i = 0; i < WORKSPACE_NEWS_BENCH_ROWS; ++i) built.append(WORKSPACE_NEWS_BENCH_START + minutes{i}, 1.1, 1.2, 1.0, 1.15, 1.0);
        return built;
    }();
    return series;
}

// One USD or EUR event every 500 minutes: 200 over the series, of every marker impact.
NewsEngine& workspace_news_bench_engine() {
    static NewsEngine shared = [] {
        const std::array<NewsImpact, 4> impacts = {NewsImpact::HIGH, NewsImpact::MEDIUM, NewsImpact::LOW,
                                                   NewsImpact::HOLIDAY};
        std::vector<NewsEvent> events;
        for (int i = 0; i < WORKSPACE_NEWS_BENCH_ROWS / 500; ++i) {
            events.emplace_back(WORKSPACE_NEWS_BENCH_START + minutes{500 * i + 7}, i % 2 == 0 ? "USD" : "EUR",
                                impacts[static_cast<std::size_t>(i % 4)], "Event " + std::to_string(i), "", "1.5K",
                                "1.2K");
        }
        return NewsEngine(NewsDatabase(std::move(events)));
    }();
    return shared;
}

const std::vector<NewsImpact> MARKER_IMPACTS = {NewsImpact::HIGH, NewsImpact::MEDIUM, NewsImpact::LOW,
                                               NewsImpact::HOLIDAY};

struct Camera {
    double visible_start;
    double visible_end;
};

void BM_UnchangedRefreshQuestions(benchmark::State& state) {
    const core::CandleSeries& series = minutes_series();
    NewsEngine& news = workspace_news_bench_engine();
    const CurrencyFilter currencies = currencies_for_news_symbol("EURUSD");
    const ImpactFilter impacts = MARKER_IMPACTS;
    const Camera camera{WORKSPACE_NEWS_BENCH_ROWS - 300.0, WORKSPACE_NEWS_BENCH_ROWS - 1.0};
    std::int64_t step = 0;
    for (auto _ : state) {
        const core::UtcTime t = WORKSPACE_NEWS_BENCH_START + minutes{WORKSPACE_NEWS_BENCH_ROWS / 2 + step % 1000};
        ++step;
        benchmark::DoNotOptimize(news.cursor_state_for_symbol("EURUSD", t).index);
        const auto bounds = visible_dataframe_index_bounds(&series, &camera);
        benchmark::DoNotOptimize(series.times()[bounds->first]);
        benchmark::DoNotOptimize(news.events_in_visible_range(t - NEWS_MARKER_ACTIVE_WINDOW,
                                                              t + NEWS_MARKER_ACTIVE_WINDOW, currencies, impacts));
        benchmark::DoNotOptimize(news.next_high_impact(t, currencies));
    }
}
BENCHMARK(BM_UnchangedRefreshQuestions)->Unit(benchmark::kMicrosecond);

void BM_MarkerBuild200EventsOver100kRows(benchmark::State& state) {
    const core::CandleSeries& series = minutes_series();
    NewsEngine& news = workspace_news_bench_engine();
    const CurrencyFilter currencies = currencies_for_news_symbol("EURUSD");
    const ImpactFilter impacts = MARKER_IMPACTS;
    const Camera camera{0.0, WORKSPACE_NEWS_BENCH_ROWS - 1.0};
    const auto times = series.times();
    for (auto _ : state) {
        const auto bounds = visible_dataframe_index_bounds(&series, &camera);
        const std::vector<NewsEvent> events =
            news.events_in_visible_range(times[bounds->first], times[bounds->last], currencies, impacts);
        double sum = 0.0;
        for (const NewsEvent& event : events) sum += *logical_index_for_news_timestamp(times, event.timestamp_utc());
        benchmark::DoNotOptimize(sum);
        if (events.size() != WORKSPACE_NEWS_BENCH_ROWS / 500) state.SkipWithError("the build saw another number of events");
    }
}
BENCHMARK(BM_MarkerBuild200EventsOver100kRows)->Unit(benchmark::kMicrosecond);

}  // namespace
