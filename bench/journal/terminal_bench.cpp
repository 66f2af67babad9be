// The terminal's light refresh, run on every replay publication: the
// positions and pending-orders table rebuilt from 50 and 500 rows (one in ten
// a pending order), with a current price for every row and the account
// summary line. Filter: TerminalLightRefresh.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include <QApplication>

#include "../support/BenchApplication.hpp"
#include "journal/ui/TerminalPanel.hpp"
#include "ui/ProductionUISettings.hpp"
#include "ui/SettingsBackend.hpp"

namespace {

void ensure_terminal_application() { (void)tav::bench::application(); }

class NullBackend final : public tav::ui::SettingsBackend {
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

void TerminalLightRefresh(benchmark::State& state) {
    ensure_terminal_application();
    namespace journal = tav::journal;
    const auto rows = static_cast<int>(state.range(0));
    std::vector<journal::TerminalTradePtr> trades;
    std::vector<journal::TerminalPendingOrderPtr> orders;
    for (int index = 0; index < rows; ++index) {
        const std::string id = "id" + std::to_string(index);
        if (index % 10 == 9) {
            orders.push_back(std::make_shared<tav::trading::PendingOrder>(tav::trading::PendingOrder::create(
                tav::trading::PendingOrderType::BUY_LIMIT, 1.08 + index * 1e-5, 0.1,
                tav::storage::TimeValue(tav::core::UtcTime{}), 1.07, 1.1, 1.0, {}, id, std::to_string(index))));
            continue;
        }
        auto trade = std::make_shared<tav::trading::Trade>();
        trade->trade_id = id;
        trade->visible_trade_id = std::to_string(index);
        trade->direction = index % 2 == 0 ? "BUY" : "SELL";
        trade->instrument_id = "EURUSD";
        trade->entry_price = 1.085 + index * 1e-5;
        trade->stop_loss = 1.08;
        trade->take_profit = 1.09;
        trade->profit = index * 1.25 - 40.0;
        trade->quantity = tav::instruments::PositionQuantity(tav::instruments::QuantityInput(0.25));
        trades.push_back(std::move(trade));
    }
    tav::ui::ProductionUISettings settings(std::make_shared<NullBackend>());
    journal::TerminalPanelOptions options;
    options.ui_settings = &settings;
    options.current_price_provider = [](std::string_view, bool) { return std::optional<double>(1.08712); };
    options.close_trade_callback = [](const std::string&) {};
    options.cancel_pending_order_callback = [](const std::string&) {};
    journal::TerminalPanel panel(nullptr, std::move(options));
    panel.resize(1400, 300);
    panel.show();
    const journal::TerminalAccountInput summary(tav::core::Json{{"balance", 10000.0}, {"equity", 10012.5}});
    panel.set_active_trade_id(std::string("id3"));
    for (auto _ : state) {
        panel.refresh_open_trades_only(trades, orders, summary);
        QApplication::processEvents();  // the one repaint of the batch and the deleted row buttons
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

}  // namespace

BENCHMARK(TerminalLightRefresh)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
