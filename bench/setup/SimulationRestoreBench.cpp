// Restore of the large simulation the capture benchmark saves (10,000 open
// trades, 250,000 history records): wall time from the document's text to
// restored trading models (parse, validation, every engine, account, trade,
// margin, cost, pending-order, history and visible-number restore), and peak
// resident memory. The workspace window's own steps are stand-ins here.
#include <benchmark/benchmark.h>

#include <memory>

#include "LargeSimulationFixture.hpp"
#include "setup/SessionManager.hpp"
#include "setup/SimulationRestore.hpp"
#include "trading/SlippageEngine.hpp"
#include "trading/SpreadEngine.hpp"

namespace {

namespace setup = tav::setup;
namespace trading = tav::trading;
using tav::core::Json;

//! Fresh models for one restore.
struct RestoreTarget {
    trading::LeverageEngine leverage{100};
    trading::MarginEngine margin{leverage, 100000.0, std::nullopt, std::nullopt, std::nullopt, "USD"};
    trading::StopOutEngine stop_out{margin, 100.0, 50.0};
    trading::CommissionEngine commission;
    trading::SwapEngine swap;
    trading::SpreadEngine spread;
    trading::SlippageEngine slippage;
    trading::AccountManager account{10000.0};
    trading::PositionManager positions{account};
    trading::PendingOrderManager orders;
    trading::TradeIdGenerator ids;
    trading::TradeHistoryManager history{std::filesystem::temp_directory_path() / "tav-restore-bench-history.json",
                                         false};
};

class BenchSteps final : public setup::SessionRestoreSteps {
public:
    explicit BenchSteps(RestoreTarget& target) : target_(&target) {}
    void stop_live_work(std::string_view) override {}
    void set_modes(const std::string&, const std::string&, const std::string&) override {}
    void set_auto_follow(bool) override {}
    setup::SimulationEngines engines() override {
        return {&target_->leverage, &target_->margin, &target_->stop_out, &target_->commission,
                &target_->swap,     &target_->spread, &target_->slippage};
    }
    std::string data_symbol() const override { return "EURUSD"; }
    setup::RestoredTradingTargets replace_account(double, const std::string&) override {
        return {&target_->account, &target_->positions, &target_->orders, &target_->history,
                &target_->ids,     &target_->margin,    nullptr,          nullptr};
    }
    std::optional<tav::core::UtcTime> first_source_time() const override { return std::nullopt; }
    void position_tick_replay(const setup::SimulationConfig&, std::int64_t, int) override {}
    void position_candle_replay(const std::string&, const Json&) override {}
    void set_replay_speed(const Json&) override {}
    void restore_indicators(const Json&) override {}
    void set_journal_logs(std::vector<std::string>) override {}
    std::optional<tav::core::UtcTime> first_projected_time() const override { return std::nullopt; }
    void open_restored_workspace(const Json&, const setup::SimulationConfig&) override {}

private:
    RestoreTarget* target_;
};

void BM_RestoreLargeSimulation(benchmark::State& state) {
    std::string text;
    {
        tav::bench::LargeSimulation simulation;
        text = tav::core::dump_json(setup::collect_workspace_state(simulation.inputs()));
    }
    const setup::SessionManager sessions{std::filesystem::temp_directory_path() / "tav-restore-bench"};
    std::size_t restored = 0;
    const double before = tav::bench::reset_peak_rss();
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<RestoreTarget>();
        state.ResumeTiming();
        const Json document = tav::core::parse_json(text);
        BenchSteps steps(*target);
        (void)setup::restore_loaded_session(document, sessions, steps);
        restored = target->positions.get_trades().size() + target->history.records().size();
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
    state.counters["restored_items"] = static_cast<double>(restored);
    state.counters["document_MiB"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    tav::bench::report_peak(state, before, static_cast<double>(text.size()));
}
BENCHMARK(BM_RestoreLargeSimulation)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
