// The trade-history file: an array of closed-trade records. A file that is
// missing, unreadable or not an array gives no records; an entry that cannot
// become a record fails the load with the library's type or value error. What
// loads is sorted and written back.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "core/Errors.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "trading/Trade.hpp"
#include "trading/history/TradeHistoryManager.hpp"

namespace {

using namespace std::chrono;
using namespace tav::trading;

void write_trade_history_seeds(const std::filesystem::path& folder) {
    const tav::core::UtcTime opened = sys_days{2024y / 3 / 1} + 9h;
    TradeHistoryManager history(tav::fuzz::scratch_folder() / "seed" / "trade_history.json", false);
    const auto record = [&](const char* id, const char* direction, double entry, double exit, double profit) {
        Trade trade;
        trade.trade_id = id;
        trade.visible_trade_id = "10001";
        trade.direction = direction;
        trade.entry_time = opened;
        trade.entry_price = entry;
        trade.lot_size = 1.0;
        trade.initial_volume = 1.0;
        trade.stop_loss = direction[0] == 'B' ? entry - 0.005 : entry + 0.005;
        trade.status = "CLOSED";
        Trade closed = Trade::from_fields(trade);
        closed.close_time = opened + 90min;
        closed.close_price = exit;
        closed.gross_profit = profit;
        closed.total_commission = 7.0;
        (void)history.record_closed_trade(closed, "EURUSD", "M15", "MANUAL", 10000.0);
    };
    record("t1", "BUY", 1.1, 1.11, 1000.0);
    record("t2", "SELL", 1.1, 1.104, -400.0);
    tav::fuzz::copy_seed(history.path(), folder / "trade_history.json");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tav::fuzz::write_seeds_when_asked(write_trade_history_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TradeHistoryManager history(tav::fuzz::input_file(data, size, "trade_history.json"), false);
    tav::fuzz::allow_errors<tav::core::TypeError, tav::core::ValueError>([&] {
        history.load();
        (void)history.all_records();
        history.save();
    });
    return 0;
}
