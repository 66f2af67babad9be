// bench/setup/LargeSimulationFixture.hpp
//
// The large simulation the capture and restore benchmarks share: 10,000 open
// trades and 250,000 history records over real trading models.
#pragma once

#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "setup/SimulationCapture.hpp"
#include "trading/AccountManager.hpp"
#include "trading/CommissionEngine.hpp"
#include "trading/LeverageEngine.hpp"
#include "trading/MarginEngine.hpp"
#include "trading/PositionManager.hpp"
#include "trading/StopOutEngine.hpp"
#include "trading/SwapEngine.hpp"
#include "trading/adapter/TradeIdGenerator.hpp"
#include "trading/history/TradeHistoryManager.hpp"
#include "trading/orders/DraftOrder.hpp"
#include "trading/orders/PendingOrderManager.hpp"

namespace tav::bench {

namespace fs = std::filesystem;

inline constexpr int OPEN_TRADES = 10'000;
inline constexpr int HISTORY_RECORDS = 250'000;

// Resident memory from /proc/self/status, in MiB ("VmRSS" now, "VmHWM" the peak).
inline double status_mib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
        }
    }
    return 0.0;
}

inline double current_rss_mib() { return status_mib("VmRSS"); }

//! The peak resident set since the last `reset_peak_rss` (or the start).
inline double peak_rss_mib() { return status_mib("VmHWM"); }

//! Hands freed heap back to the system, then restarts the peak from the
//! current resident set, so that a peak read later belongs to what ran since
//! and not to an earlier benchmark of the same process. Returns the resident
//! set it starts from.
inline double reset_peak_rss() {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return current_rss_mib();
}

//! The peak counters of one measured run: the resident set before it, its
//! peak, and the peak against `file_bytes`.
template <class State>
void report_peak(State& state, double before_mib, double file_bytes) {
    const double peak = peak_rss_mib();
    state.counters["rss_before_MiB"] = before_mib;
    state.counters["peak_rss_MiB"] = peak;
    state.counters["peak_added_MiB"] = peak - before_mib;
    if (file_bytes > 0.0) {
        state.counters["peak_per_file_size"] = peak * 1024.0 * 1024.0 / file_bytes;
    }
}

struct LargeSimulation {
    trading::LeverageEngine leverage{100};
    trading::MarginEngine margin{leverage, 100000.0, std::nullopt, std::nullopt, std::nullopt, "USD"};
    trading::StopOutEngine stop_out{margin, 100.0, 50.0};
    trading::CommissionEngine commission;
    trading::SwapEngine swap;
    trading::AccountManager account{10'000'000.0};
    trading::PositionManager positions{account};
    trading::PendingOrderManager orders;
    trading::DraftOrder draft;
    trading::TradeIdGenerator ids;
    trading::TradeHistoryManager history{fs::temp_directory_path() / "tav-capture-bench-history.json", false};
    std::vector<std::string> journal_lines;
    setup::SimulationConfig config;
    setup::ReplayDataSelection selection;

    LargeSimulation() {
        config.symbol = "EURUSD";
        config.timeframe = "M1";
        config.mode = "Training Mode";
        config.source_label = "Local CSV";
        for (int i = 0; i < OPEN_TRADES; ++i) {
            trading::OpenPositionOptions options;
            options.visible_trade_id = std::to_string(10001 + i);
            positions.open_position(i % 2 == 0 ? "BUY" : "SELL", "2024-01-02T10:00:00Z", 1.1 + i * 1e-6, options);
        }
        auto& records = history.edit_records();
        records.reserve(HISTORY_RECORDS);
        for (int i = 0; i < HISTORY_RECORDS; ++i) {
            trading::TradeRecord record;
            record.trade_id = fmt::format("h-{}", i);
            record.visible_trade_id = std::to_string(20001 + i);
            record.symbol = "EURUSD";
            record.timeframe = "M1";
            record.direction = "BUY";
            record.entry_time = "2024-01-02T10:00:00+00:00";
            record.exit_time = "2024-01-02T11:00:00+00:00";
            record.entry_price = 1.1;
            record.exit_price = 1.1012;
            record.lot_size = 0.1;
            record.net_profit = 12.0;
            record.close_reason = "TP";
            records.push_back(std::move(record));
        }
    }

    setup::SimulationCaptureInputs inputs() {
        setup::SimulationCaptureInputs in;
        in.config = &config;
        in.selection = &selection;
        in.symbol = "EURUSD";
        in.trading = {&account, &positions, &orders, &draft, std::nullopt, &ids, &history, &leverage, &margin,
                      &stop_out, &commission, &swap, std::nullopt, &journal_lines};
        return in;
    }
};

}  // namespace tav::bench
