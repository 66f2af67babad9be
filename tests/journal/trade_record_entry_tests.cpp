// The journal entry of a closed trade's history record.
#include <gtest/gtest.h>

#include <filesystem>

#include "journal/JournalManager.hpp"
#include "journal/JournalTestSupport.hpp"
#include "trading/history/TradeRecord.hpp"

namespace tav::journal {
namespace {

trading::TradeRecord history_record() {
    trading::TradeRecord r;
    r.trade_id = "T9";
    r.visible_trade_id = "10042";
    r.symbol = "EURUSD";
    r.direction = "SELL";
    r.entry_time = "2024-03-01T09:00:00+00:00";
    r.exit_time = "2024-03-01T11:30:00+00:00";
    r.profit_loss = 91.5;
    r.entry_commission = 3.0;
    r.exit_commission = 4.0;
    r.commission = 7.0;
    r.swap = -1.5;
    r.swap_days = 2;
    r.long_swap_rate = -0.7;
    r.short_swap_rate = 0.2;
    r.gross_profit = 100.0;
    r.total_costs = 8.5;
    r.net_profit = 91.5;
    r.rr_achieved = 1.83;
    r.rr_planned = 2.0;
    r.required_margin = 1100.0;
    r.used_margin_at_entry = 2200.0;
    r.equity_at_entry = 10000.0;
    r.spread_snapshot = core::Json{{"mode", "fixed"}};
    return r;
}

class TradeRecordEntry : public test::ScratchFolder {};

TEST_F(TradeRecordEntry, RecordFieldsMapOntoANewEntryOnce) {
    const std::filesystem::path path = folder() / "Journal" / "journal.json";
    JournalManager manager(path, false);
    const JournalEntry entry = manager.create_for_trade(history_record());

    JournalEntry expected;
    expected.trade_id = "T9";
    expected.entry_time = "2024-03-01T09:00:00+00:00";
    expected.exit_time = "2024-03-01T11:30:00+00:00";
    expected.direction = "SELL";
    expected.profit_loss = 91.5;
    expected.entry_commission = 3.0;
    expected.exit_commission = 4.0;
    expected.total_commission = 7.0;
    expected.swap_days = 2;
    expected.long_swap_rate = -0.7;
    expected.short_swap_rate = 0.2;
    expected.accumulated_swap = -1.5;
    expected.final_swap = -1.5;
    expected.gross_profit = 100.0;
    expected.total_costs = 8.5;
    expected.net_profit = 91.5;
    expected.rr = 1.83;  // the achieved R, not the planned one
    expected.mistake_tag = "None";
    expected.required_margin = 1100.0;
    expected.used_margin_at_entry = 2200.0;
    expected.equity_at_entry = 10000.0;
    expected.spread_snapshot = core::Json{{"mode", "fixed"}};
    expected.order_number = "10042";
    EXPECT_EQ(entry, expected);
    ASSERT_EQ(manager.entries().size(), 1U);
    EXPECT_EQ(JournalManager(path).entries(), manager.entries());

    // The same trade again: the stored entry, notes kept, nothing written.
    manager.update_entry("T9", "notes", "waited for the retest");
    std::filesystem::remove(path);
    trading::TradeRecord changed = history_record();
    changed.net_profit = -1.0;
    EXPECT_EQ(manager.create_for_trade(changed).notes, "waited for the retest");
    EXPECT_EQ(manager.entries().size(), 1U);
    EXPECT_FALSE(std::filesystem::exists(path));

    trading::TradeRecord unnumbered = history_record();
    unnumbered.trade_id = "T10";
    unnumbered.visible_trade_id.clear();
    unnumbered.spread_snapshot = nullptr;
    const JournalEntry second = manager.create_for_trade(unnumbered);
    EXPECT_EQ(second.order_number, "");
    EXPECT_EQ(second.spread_snapshot, core::Json::object());
    EXPECT_EQ(manager.entries().size(), 2U);
}

}  // namespace
}  // namespace tav::journal
