// The terminal's History tab with 10,000 history records: the full refresh
// (rows stored, option lists, 24 cells a row, metric bar and performance
// area) and one keystroke in the search field. Filter: TerminalHistory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include <QApplication>
#include <QLineEdit>

#include "../support/BenchApplication.hpp"
#include "journal/ui/TerminalPanel.hpp"
#include "ui/ProductionUISettings.hpp"
#include "ui/SettingsBackend.hpp"

namespace {

void ensure_history_application() { (void)tav::bench::application(); }

class MemoryBackend final : public tav::ui::SettingsBackend {
public:
    [[nodiscard]] QVariant value(const QString& key) const override {
        const auto found = values_.find(key);
        return found == values_.end() ? QVariant() : found->second;
    }
    void set_value(const QString& key, const QVariant& value) override { values_[key] = value; }
    void clear() override { values_.clear(); }
    void sync() override {}

private:
    std::map<QString, QVariant> values_;
};

std::vector<tav::trading::UniversalHistoryProjection> history_bench_history_rows(int count) {
    using namespace std::chrono;
    std::vector<tav::trading::UniversalHistoryProjection> rows;
    rows.reserve(static_cast<std::size_t>(count));
    const tav::core::UtcTime start = sys_days(year(2024) / March / day(1));
    const char* symbols[] = {"EURUSD", "GBPUSD", "USDJPY", "XAUUSD"};
    const char* reasons[] = {"take_profit", "stop-loss", "MANUAL", ""};
    for (int index = 0; index < count; ++index) {
        tav::trading::UniversalHistoryProjection row;
        row.record_id = "record-" + std::to_string(index);
        row.record_type = std::string(index % 10 == 9 ? tav::trading::HISTORY_RECORD_PARTIAL_CLOSE
                                                      : tav::trading::HISTORY_RECORD_POSITION_CLOSE);
        row.trade_id = "T" + std::to_string(index);
        row.symbol = symbols[index % 4];
        row.market = "Forex";
        row.side = index % 2 == 0 ? "BUY" : "SELL";
        row.close_reason = reasons[index % 4];
        row.status = "CLOSED";
        row.order_number = std::to_string(1000 + index);
        row.account_currency = "USD";
        row.quantity_precision = 2;
        row.event_quantity = tav::core::Decimal("0.25");
        row.entry_price = tav::core::Decimal("1.08512");
        row.exit_price = tav::core::Decimal("1.08731");
        row.net_pl = tav::core::Decimal(index % 3 - 1) * tav::core::Decimal("12.5");
        row.gross_pl = row.net_pl;
        row.commission = tav::core::Decimal("0.5");
        row.opened_at = start + minutes(index * 7);
        row.event_at = start + minutes(index * 7 + 5);
        row.closed_at = row.event_at;
        rows.push_back(std::move(row));
    }
    return rows;
}

struct HistoryPanel {
    tav::ui::ProductionUISettings settings{std::make_shared<MemoryBackend>()};
    std::unique_ptr<tav::journal::TerminalPanel> panel;
    HistoryPanel() {
        tav::journal::TerminalPanelOptions options;
        options.ui_settings = &settings;
        panel = std::make_unique<tav::journal::TerminalPanel>(nullptr, std::move(options));
        panel->resize(1400, 400);
        panel->show();
    }
};

void TerminalHistoryFullRefresh(benchmark::State& state) {
    ensure_history_application();
    const auto rows = history_bench_history_rows(static_cast<int>(state.range(0)));
    HistoryPanel holder;
    for (auto _ : state) {
        holder.panel->refresh({}, rows, {}, tav::core::Json::object());
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void TerminalHistorySearchKeystroke(benchmark::State& state) {
    ensure_history_application();
    const auto rows = history_bench_history_rows(static_cast<int>(state.range(0)));
    HistoryPanel holder;
    holder.panel->refresh({}, rows, {}, tav::core::Json::object());
    auto* search = holder.panel->findChild<QLineEdit*>("history_search_filter");
    bool typed = false;
    for (auto _ : state) {
        search->setText(typed ? QString() : QString("u"));  // every row matches "u": the full table each time
        typed = !typed;
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(TerminalHistoryFullRefresh)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(TerminalHistorySearchKeystroke)->Arg(10000)->Unit(benchmark::kMillisecond);
