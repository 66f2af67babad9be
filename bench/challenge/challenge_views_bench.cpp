// The dashboard during playback: up to one update per 16 ms frame. Applying
// an update with four rule cards should take at most 0.2 ms, and an
// identical update must cause no paint at all (texts and styles are set only
// when they change).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>

#include "../support/BenchApplication.hpp"
#include "challenge/ChallengeSessionManager.hpp"
#include "challenge/ui/ChallengeViews.hpp"

namespace {

using namespace tav::challenge;

ChallengeDashboardUpdate update_with_equity(double equity) {
    ChallengeDefinition definition;
    definition.challenge_name = "Evaluation 100K";
    definition.starting_balance = 100000.0;
    ChallengeDashboardUpdate update;
    update.session = make_challenge_session(definition, "2024-03-04T09:00:00+00:00");
    update.session->session_id = "bench-session";
    update.session->status = "ACTIVE";
    update.session->current_equity = equity;
    RuleEvaluation evaluation;
    const char* rules[] = {"profit-target", "daily-loss-limit", "maximum-drawdown", "minimum-trading-days"};
    for (const char* id : rules) {
        RuleResult r;
        r.rule_identifier = id;
        r.rule_name = id;
        r.status = RuleStatus::WARNING;
        r.current_value = equity - 100000.0;
        r.limit_value = 5000.0;
        evaluation.rule_results.push_back(std::make_shared<const RuleResult>(r));
    }
    update.evaluation = std::move(evaluation);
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
    QApplication::processEvents();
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
