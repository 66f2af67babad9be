// The legacy journal: entry completion, journal.json bytes and edits.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "JournalTestSupport.hpp"
#include "journal/JournalManager.hpp"

namespace tav::journal {
namespace {

std::string legacy_journal_tests_read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(NormalizeEntry, FillsMissingMembersFromTheOnesPresent) {
    const core::Json completed = JournalManager::normalize_entry(core::parse_json(
        R"({"trade_id": "T1", "direction": "BUY", "profit_loss": 25.0, "total_commission": 2.0,
            "accumulated_swap": -1.0, "exit_time": "2024-01-02 03:04:05.678", "net_profit": null})"));
    const JournalEntry entry = JournalEntry::from_json(completed);
    EXPECT_EQ(entry.final_swap, -1.0);
    EXPECT_EQ(entry.total_costs, 1.0);
    EXPECT_EQ(entry.gross_profit, 25.0);
    EXPECT_EQ(entry.net_profit, std::nullopt);  // present as null: kept
    EXPECT_EQ(entry.mistake_tag, "None");
    EXPECT_EQ(entry.entry_time, "");
    EXPECT_EQ(entry.exit_time, "2024-01-02T03:04:05+00:00");
    EXPECT_EQ(entry.swap_days, 0);
}

TEST(NormalizeEntry, RecordsThatCannotBeBuiltAreRefused) {
    EXPECT_THROW((void)JournalEntry::from_json(JournalManager::normalize_entry(
                     core::parse_json(R"({"trade_id": "T", "direction": "BUY"})"))),
                 core::TypeError);
    EXPECT_THROW((void)JournalEntry::from_json(JournalManager::normalize_entry(
                     core::parse_json(R"({"trade_id": "T", "direction": "BUY", "profit_loss": 1.0, "extra": 1})"))),
                 core::TypeError);
    EXPECT_THROW((void)JournalManager::normalize_entry(core::parse_json(
                     R"({"trade_id": "T", "direction": "BUY", "profit_loss": 1.0, "total_commission": "2"})")),
                 core::TypeError);
}

class LegacyJournal : public test::ScratchFolder {};

TEST_F(LegacyJournal, FileBytesEditsAndOrder) {
    const std::filesystem::path path = folder() / "Journal" / "journal.json";
    JournalManager manager(path, false);
    JournalEntry early;
    early.trade_id = "T1";
    early.direction = "BUY";
    early.exit_time = "2024-01-01T00:00:00+00:00";
    early.profit_loss = 12.5;
    early.spread_snapshot = core::parse_json(R"({"pips": 1.2})");
    JournalEntry late = early;
    late.trade_id = "T2";
    late.exit_time = "2024-02-01T00:00:00+00:00";
    manager.entries() = {early, late};

    manager.update_entry("T1", "rr", "9");
    EXPECT_FALSE(std::filesystem::exists(path));
    manager.update_entry("T1", "notes", "caf\xc3\xa9");
    manager.update_screenshot("nobody", "x.png");
    EXPECT_NE(legacy_journal_tests_read_bytes(path).find("    \"notes\": \"caf\\u00e9\",\n"), std::string::npos);

    EXPECT_EQ(manager.all_entries().front().trade_id, "T2");
    EXPECT_EQ(manager.find("T1")->notes, "caf\xc3\xa9");
    EXPECT_FALSE(manager.find("T3").has_value());

    JournalManager reloaded(path);
    EXPECT_EQ(reloaded.entries(), manager.entries());
}

TEST_F(LegacyJournal, JournalFileIsExact) {
    const std::filesystem::path path = folder() / "journal.json";
    JournalManager manager(path, false);
    JournalEntry entry;
    entry.trade_id = "T1";
    entry.entry_time = "2024-01-01T00:00:00+00:00";
    entry.exit_time = "2024-01-01T01:00:00+00:00";
    entry.direction = "SELL";
    entry.profit_loss = -4.0;
    entry.swap_days = 2;
    entry.spread_snapshot = core::parse_json(R"({"pips": 1.2})");
    entry.order_number = "3";
    manager.entries().push_back(entry);
    manager.save();
    EXPECT_EQ(legacy_journal_tests_read_bytes(path), R"([
  {
    "trade_id": "T1",
    "entry_time": "2024-01-01T00:00:00+00:00",
    "exit_time": "2024-01-01T01:00:00+00:00",
    "direction": "SELL",
    "profit_loss": -4.0,
    "entry_commission": 0.0,
    "exit_commission": 0.0,
    "total_commission": 0.0,
    "swap_days": 2,
    "long_swap_rate": 0.0,
    "short_swap_rate": 0.0,
    "accumulated_swap": 0.0,
    "final_swap": 0.0,
    "gross_profit": 0.0,
    "total_costs": 0.0,
    "net_profit": 0.0,
    "rr": 0.0,
    "notes": "",
    "setup_tag": "",
    "mistake_tag": "None",
    "screenshot_path": "",
    "required_margin": 0.0,
    "used_margin_at_entry": 0.0,
    "equity_at_entry": 0.0,
    "spread_snapshot": {
      "pips": 1.2
    },
    "order_number": "3"
  }
])");
}

TEST_F(LegacyJournal, UnreadableFilesLoadAsEmpty) {
    const std::filesystem::path path = folder() / "journal.json";
    JournalManager missing(path);
    EXPECT_TRUE(missing.entries().empty());
    std::ofstream(path) << "[{\"trade_id\": ";
    JournalManager broken(path);
    EXPECT_TRUE(broken.entries().empty());
}

}  // namespace
}  // namespace tav::journal
