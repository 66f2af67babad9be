// Journal store and queue costs: bulk saving and reading an OVJ journal, one
// save into a journal of many rows, and event routing into a full queue.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/AtomicFile.hpp"
#include "core/Json.hpp"
#include "journal/JournalEntry.hpp"
#include "journal/JournalManager.hpp"
#include "journal/PendingJournalQueue.hpp"
#include "trading/history/TradeRecord.hpp"

namespace {

using tav::journal::JournalCandidate;
using tav::journal::JournalManager;

std::filesystem::path scratch_journal(const std::string& name) {
    std::random_device device;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tav_journal_bench_" + std::to_string(device()));
    std::filesystem::create_directories(folder);
    return folder / name;
}

void remove_scratch(const std::filesystem::path& journal) {
    std::error_code error;
    std::filesystem::remove_all(journal.parent_path(), error);
}

std::vector<JournalCandidate> closed_candidates(std::size_t count, std::size_t first = 0) {
    std::vector<JournalCandidate> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        JournalCandidate& c = out[i];
        c.trade_id = "trade-" + std::to_string(first + i);
        c.order_number = std::to_string(first + i + 1);
        c.symbol = "EURUSD";
        c.direction = i % 2 == 0 ? "BUY" : "SELL";
        c.entry_price = 1.1 + static_cast<double>(i % 100) * 1e-4;
        c.stop_loss = 1.09;
        c.take_profit = 1.12;
        c.result_money = static_cast<double>(i % 41) - 20.0;
        c.result_r = c.result_money.value() / 10.0;
        c.strategy = "Breakout";
        c.trade_status = "CLOSED";
        c.screenshot_files["htf"] = "MyJournal_Screenshots/2024/" + std::to_string(first + i + 1) + "_HTF.png";
    }
    return out;
}

// The goal: 100,000 closed trades written in well under a second.
void BM_SaveClosedTradesBatch(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<JournalCandidate> candidates = closed_candidates(count);
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path journal = scratch_journal("MyJournal.ovj");
        JournalManager store(journal, false);
        store.create_ovj(journal);
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.save_context_entries(candidates, "2024-06-01T12:00:00+00:00"));
        state.PauseTiming();
        remove_scratch(journal);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SaveClosedTradesBatch)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadBackEntries(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::filesystem::path journal = scratch_journal("MyJournal.ovj");
    JournalManager store(journal, false);
    (void)store.save_context_entries(closed_candidates(count), "2024-06-01T12:00:00+00:00");
    JournalManager reader(journal, false);
    for (auto _ : state) {
        const auto entries = state.range(1) == 0 ? store.ovj_entries() : reader.ovj_entries_read_only();
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
    remove_scratch(journal);
}
BENCHMARK(BM_ReadBackEntries)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond)->Iterations(3);

// One save as the journal panel makes it (own connection, one transaction),
// alternating new trades and re-saves, on a journal of 10,000 rows.
void BM_SaveContextEntryP95(benchmark::State& state) {
    const std::filesystem::path journal = scratch_journal("MyJournal.ovj");
    JournalManager store(journal, false);
    (void)store.save_context_entries(closed_candidates(10000), "2024-06-01T12:00:00+00:00");
    const std::vector<JournalCandidate> fresh = closed_candidates(100000, 10000);
    std::vector<double> micros;
    std::size_t n = 0;
    for (auto _ : state) {
        const JournalCandidate& candidate = n % 2 == 0 ? fresh[(n / 2) % fresh.size()] : fresh[0];
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(store.save_context_entry(candidate, "2024-06-01T12:00:00+00:00"));
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        ++n;
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
        state.counters["p50_us"] = micros[micros.size() / 2];
    }
    remove_scratch(journal);
}
BENCHMARK(BM_SaveContextEntryP95)->Unit(benchmark::kMicrosecond);

// handle_trade_event runs inside trading commands: routing must not grow with the queue.
void BM_QueueHandleTradeEvent(benchmark::State& state) {
    const auto contexts = static_cast<std::size_t>(state.range(0));
    tav::journal::PendingJournalQueue queue([] { return std::string("EURUSD"); });
    std::vector<tav::trading::TradeLifecycleEvent> events(contexts);
    for (std::size_t i = 0; i < contexts; ++i) {
        auto trade = std::make_shared<tav::trading::Trade>();
        trade->trade_id = "trade-" + std::to_string(i);
        trade->visible_trade_id = std::to_string(i + 1);
        trade->direction = "BUY";
        trade->entry_price = 1.1;
        trade->stop_loss = 1.09;
        trade->initial_risk_amount = 10.0;
        events[i].event_type = tav::trading::LifecycleEventType::OPENED;
        events[i].trade = trade;
        queue.handle_trade_event(events[i]);
    }
    for (auto& event : events) {
        event.event_type = tav::trading::LifecycleEventType::PARTIAL_CLOSED;
        event.realized_money = 1.0;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        queue.handle_trade_event(events[i]);
        i = (i + 7919) % contexts;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_QueueHandleTradeEvent)->Arg(100)->Arg(10000);

tav::trading::TradeRecord closed_record(std::size_t number) {
    tav::trading::TradeRecord record;
    record.trade_id = "trade-" + std::to_string(number);
    record.symbol = "EURUSD";
    record.direction = number % 2 == 0 ? "BUY" : "SELL";
    record.entry_time = "2024-06-01T10:00:00";
    record.exit_time = "2024-06-01T11:00:00";
    record.entry_price = 1.1;
    record.exit_price = 1.101;
    record.profit_loss = 10.0;
    record.net_profit = 8.6;
    return record;
}

// A close adds one entry to the plain journal file: the time of one close
// with 10,000 entries already there (the first close of a session, which
// writes the file whole, printed apart), beside one atomic whole-file
// rewrite of the same bytes.
void BM_CreateForTradeAt10kEntries(benchmark::State& state) {
    const std::filesystem::path journal = scratch_journal("journal.json");
    std::size_t next = 0;
    {
        // Written in one go: filling the journal close by close would rewrite it 10,000 times.
        tav::core::Json document = tav::core::Json::array();
        for (; next < 10000; ++next) {
            const tav::trading::TradeRecord record = closed_record(next);
            tav::journal::JournalEntry entry;
            entry.trade_id = record.trade_id;
            entry.entry_time = record.entry_time;
            entry.exit_time = record.exit_time;
            entry.direction = record.direction;
            entry.profit_loss = record.profit_loss;
            entry.net_profit = record.net_profit;
            entry.mistake_tag = "None";
            document.push_back(entry.to_json());
        }
        tav::core::publish_text_atomically(journal, tav::core::dump_json(document, tav::core::JsonStyle::indented(2)));
    }
    JournalManager manager(journal, true);
    using Clock = std::chrono::steady_clock;
    const auto milliseconds_since = [](Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    // The first close of a session writes the file whole.
    auto start = Clock::now();
    benchmark::DoNotOptimize(manager.create_for_trade(closed_record(next++)));
    const double first_ms = milliseconds_since(start);

    start = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.create_for_trade(closed_record(next++)));
    }
    const double close_ms = milliseconds_since(start) / static_cast<double>(state.iterations());

    // The peer: one atomic whole-file publication of the journal's present bytes.
    std::string text;
    {
        std::ifstream in(journal, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::filesystem::path copy = journal.parent_path() / "journal_copy.json";
    double rewrite_ms = 1e300;
    for (int i = 0; i < 3; ++i) {
        start = Clock::now();
        tav::core::publish_text_atomically(copy, text);
        rewrite_ms = std::min(rewrite_ms, milliseconds_since(start));
    }
    remove_scratch(journal);
    state.counters["first_close_ms"] = first_ms;
    state.counters["whole_rewrite_ms"] = rewrite_ms;
    state.counters["x_faster_than_rewrite"] = rewrite_ms / close_ms;
    state.counters["file_mib"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_CreateForTradeAt10kEntries)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
