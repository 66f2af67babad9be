// The dashboard during playback: up to one update per 16 ms frame. Applying
// an update with four rule cards should take at most 0.2 ms, and an
// identical update must cause no paint at all (texts and styles are set only
// when they change).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QThread>

#include "../support/BenchApplication.hpp"
#include "ChallengeBenchData.hpp"
#include "challenge/ui/ChallengeViews.hpp"

namespace {

using namespace tav::challenge;

ChallengeDashboardUpdate update_with_equity(double equity) {
    ChallengeDashboardUpdate update;
    update.session = tav::bench::running_challenge_session();
    update.session->current_equity = equity;
    update.evaluation = tav::bench::four_rule_results(equity - 100000.0);
    return update;
}

class PaintCounter final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    long paints = 0;
};

void BM_DashboardApplyUpdate(benchmark::State& state) {
    tav::bench::application();
    ui::PropFirmChallengeDashboard dashboard;
    dashboard.resize(360, 320);
    dashboard.show();
    const ChallengeDashboardUpdate a = update_with_equity(100125.5);
    const ChallengeDashboardUpdate b = update_with_equity(100250.0);
    dashboard.apply_update(a);
    bool flip = false;
    for (auto _ : state) {
        dashboard.apply_update((flip = !flip) ? b : a);  // every call changes every card
    }
    state.counters["rule_cards"] = static_cast<double>(dashboard.rule_cards().size());
    state.SetLabel("aim: <= 0.2 ms per update with 4 cards");
}
BENCHMARK(BM_DashboardApplyUpdate)->Unit(benchmark::kMicrosecond);

void BM_DashboardIdenticalUpdate(benchmark::State& state) {
    QApplication& app = tav::bench::application();
    ui::PropFirmChallengeDashboard dashboard;
    dashboard.resize(360, 320);
    dashboard.show();
    const ChallengeDashboardUpdate update = update_with_equity(100125.5);
    dashboard.apply_update(update);
    // The first show paints everything once; only what follows is counted.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
    PaintCounter counter;
    app.installEventFilter(&counter);
    for (auto _ : state) {
        dashboard.apply_update(update);
        QApplication::processEvents();
    }
    app.removeEventFilter(&counter);
    state.counters["paint_events"] = static_cast<double>(counter.paints);
    state.SetLabel("aim: 0 paint events");
}
BENCHMARK(BM_DashboardIdenticalUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
