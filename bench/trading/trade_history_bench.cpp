// Saved-simulation positions at their largest (10,000 open and 250,000
// closed records): writing the position forms to JSON text and restoring the
// book from it, with the process's peak resident memory; and the universal
// history over 10,000 closed records and 10,000 partial closes, rebuilt on
// every full terminal refresh.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/Json.hpp"
#include "trading/AccountManager.hpp"
#include "trading/PositionManager.hpp"
#include "trading/history/TradeRecord.hpp"
#include "trading/history/UniversalHistoryProjection.hpp"
#include "trading/trade_state.hpp"

namespace {

using namespace tav;
using namespace std::chrono;

const core::UtcTime TRADE_HISTORY_BENCH_T0 = core::UtcTime{sys_days{January / 2 / 2024}};

double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux reports KiB
}

std::shared_ptr<trading::Trade> make_trade(int i, bool closed) {
    trading::Trade t;
    t.trade_id = "t" + std::to_string(i);
    t.visible_trade_id = std::to_string(10001 + i);
    t.direction = i % 2 ? "SELL" : "BUY";
    t.entry_time = TRADE_HISTORY_BENCH_T0 + minutes{i};
    t.entry_price = 1.1 + i * 1e-6;
    t.lot_size = 0.5;
    t.initial_volume = 0.5;
    t.stop_loss = t.entry_price - 0.005;
    t.take_profit = t.entry_price + 0.01;
    t.instrument_id = "EURUSD";
    t.status = closed ? "CLOSED" : "OPEN";
    auto trade = std::make_shared<trading::Trade>(trading::Trade::from_fields(t));
    trade->exposure_metadata = core::Json{{"account_conversion_rate", "1.0"}};
    trade->applied_lifecycle_event_ids = {"open:" + trade->trade_id};
    if (closed) {
        trade->close_time = trade->entry_time + hours{1};
        trade->close_price = trade->entry_price + 0.001;
        trade->gross_profit = trade->net_profit = trade->profit = 50.0;
        trading::PartialCloseEvent partial;
        partial.trade_id = trade->trade_id;
        partial.close_time = trade->entry_time + minutes{30};
        partial.close_price = trade->entry_price + 0.0005;
        partial.closed_volume = 0.2;
        partial.remaining_volume = 0.3;
        trade->partial_close_events.push_back(partial);
    }
    return trade;
}

struct LargeBook {
    trading::AccountManager account;
    trading::PositionManager book{account};
    LargeBook(int open_count, int closed_count) {
        std::vector<std::shared_ptr<trading::Trade>> open;
        std::vector<std::shared_ptr<trading::Trade>> closed;
        for (int i = 0; i < closed_count; ++i) closed.push_back(make_trade(i, true));
        for (int i = 0; i < open_count; ++i) open.push_back(make_trade(closed_count + i, false));
        book.restore_trades(closed, open);
    }
};

void BM_SavePositionForms(benchmark::State& state) {
    LargeBook large(10'000, 250'000);
    std::size_t bytes = 0;
    for (auto _ : state) {
        core::Json document = core::Json::object();
        trading::write_position_forms(large.book, document);
        const std::string text = core::dump_json(document, core::JsonStyle::indented(2));
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["text_mib"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["peak_rss_mib"] = peak_rss_mib();
}
BENCHMARK(BM_SavePositionForms)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RestorePositionForms(benchmark::State& state) {
    std::string text;
    {
        LargeBook large(10'000, 250'000);
        core::Json document = core::Json::object();
        trading::write_position_forms(large.book, document);
        text = core::dump_json(document, core::JsonStyle::indented(2));
    }
    for (auto _ : state) {
        trading::AccountManager account;
        trading::PositionManager book(account);
        trading::restore_position_forms(core::parse_json(text), book);
        benchmark::DoNotOptimize(book.get_trades().size());
    }
    state.counters["peak_rss_mib"] = peak_rss_mib();
}
BENCHMARK(BM_RestorePositionForms)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BuildUniversalHistory(benchmark::State& state) {
    constexpr int CLOSED = 10'000;
    std::vector<std::shared_ptr<trading::Trade>> trades;
    trades.reserve(CLOSED);
    std::vector<trading::TradeRecord> records;
    records.reserve(CLOSED);
    for (int i = 0; i < CLOSED; ++i) {
        trades.push_back(make_trade(i, true));  // one partial close each
        trading::TradeRecord record;
        record.trade_id = trades.back()->trade_id;
        record.symbol = "EURUSD";
        record.direction = trades.back()->direction;
        record.entry_time = "2024-01-02T00:00:00+00:00";
        record.exit_time = "2024-01-02T01:00:00+00:00";
        record.lot_size = 0.5;
        record.risk_amount = 250.0;
        record.net_profit = 50.0;
        record.rr_achieved = 0.2;
        records.push_back(std::move(record));
    }
    instruments::TradeUiProjection ui;
    ui.symbol = "EURUSD";
    ui.market = "Forex";
    ui.exchange = "Forex";
    ui.quantity_precision = 2;
    ui.account_currency = "USD";
    const std::vector<std::shared_ptr<trading::PendingOrder>> orders;
    for (auto _ : state) {
        const auto model = trading::build_universal_history(records, trades, orders, ui);
        benchmark::DoNotOptimize(model.size());
    }
    state.SetItemsProcessed(state.iterations() * 2 * CLOSED);
}
BENCHMARK(BM_BuildUniversalHistory)->Unit(benchmark::kMillisecond);

}  // namespace
