// The legacy journal file under closes that append one entry each: its bytes
// after any sequence of closes, edits, restores and outside writes equal a
// whole write of the entries, and every version is published whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "core/AtomicFile.hpp"
#include "core/JsonArrayFileMirror.hpp"
#include "core/Json.hpp"
#include "journal/JournalManager.hpp"
#include "journal/JournalTestSupport.hpp"
#include "support/PublicationKills.hpp"
#include "trading/history/TradeRecord.hpp"

namespace tav::journal {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file as a whole write of the entries gives it.
std::string whole_text(const std::vector<JournalEntry>& entries) {
    core::Json document = core::Json::array();
    for (const JournalEntry& entry : entries) document.push_back(entry.to_json());
    return core::dump_json(document, core::JsonStyle::indented(2));
}

trading::TradeRecord journal_file_appends_closed(int number) {
    trading::TradeRecord r;
    r.trade_id = "trade-\xc3\xa9-" + std::to_string(number);
    r.visible_trade_id = std::to_string(number + 1);
    r.direction = number % 2 ? "SELL" : "BUY";
    r.entry_time = "2024-06-01T10:00:00+00:00";
    r.exit_time = "2024-06-01T11:00:00+00:00";
    r.profit_loss = number * 1.25 - 3.0;
    r.net_profit = number * 0.5;
    r.rr_achieved = number % 3 ? 1.5 : -0.25;
    r.spread_snapshot = number % 2 ? core::Json{{"spread_mode", "Fixed"}, {"fixed_spread", 1.5}} : core::Json();
    return r;
}

class JournalFileAppends : public test::ScratchFolder {
protected:
    fs::path path() const { return folder() / "Journal" / "journal.json"; }
    fs::path spare() const { return folder() / "Journal" / ".journal.json.spare"; }
};

// Steps: c close, d the close of a trade already journalled, e edit notes,
// s screenshot, r restore other entries, 0 restore none, x another writer
// replaces the file, w another writer appends to it in place, - the spare
// disappears, k the spare is changed behind the journal's back.
TEST_F(JournalFileAppends, FileEqualsAWholeWriteAfterAnySequence) {
    const char* sequences[] = {"c",       "cc",       "cccccc", "ccecc",  "ccsccc", "ccrccc", "cc0cc",
                               "ccxccc",  "ccwccc",   "cc-ccc", "cckccc", "ccdcc",  "0c",     "ecrxcw-kcd"};
    for (const char* sequence : sequences) {
        SCOPED_TRACE(sequence);
        std::error_code ignored;
        fs::remove_all(path().parent_path(), ignored);
        JournalManager manager(path(), false);
        int next = 0;
        for (const char* step = sequence; *step != '\0'; ++step) {
            SCOPED_TRACE(std::string("step ") + *step);
            switch (*step) {
                case 'c':
                    (void)manager.create_for_trade(journal_file_appends_closed(next++));
                    break;
                case 'd':
                    (void)manager.create_for_trade(journal_file_appends_closed(0));
                    break;
                case 'e':
                    (void)manager.create_for_trade(journal_file_appends_closed(next++));
                    manager.update_entry(std::as_const(manager).entries().front().trade_id, "notes",
                                         "caf\xc3\xa9, \"quoted\"");
                    break;
                case 's':
                    manager.update_screenshot(std::as_const(manager).entries().back().trade_id, "shots/1.png");
                    break;
                case 'r': {
                    JournalEntry restored;
                    restored.trade_id = "restored";
                    restored.direction = "BUY";
                    restored.profit_loss = 1.0;
                    manager.entries() = {restored, restored};
                    break;
                }
                case '0':
                    manager.entries().clear();
                    break;
                case 'x':
                    core::publish_text_atomically(path(), "[]");
                    break;
                case 'w':
                    std::ofstream(path(), std::ios::app) << '\n';
                    break;
                case '-':
                    fs::remove(spare(), ignored);
                    break;
                case 'k':
                    if (fs::exists(spare())) std::ofstream(spare(), std::ios::app) << ' ';
                    break;
            }
            if (fs::exists(path()) && std::string("cdes").find(*step) != std::string::npos) {
                EXPECT_EQ(read_bytes(path()), whole_text(std::as_const(manager).entries()));
            }
        }
        (void)manager.create_for_trade(journal_file_appends_closed(next++));
        EXPECT_EQ(read_bytes(path()), whole_text(std::as_const(manager).entries()));
        // Nothing else stays behind: the file and its spare.
        std::set<std::string> names;
        for (const auto& item : fs::directory_iterator(path().parent_path())) names.insert(item.path().filename());
        EXPECT_EQ(names, (std::set<std::string>{"journal.json", ".journal.json.spare"}));
    }
}

// A close writes only its entry: the spare then holds the version before it,
// and a reader that opened the file before the close reads that whole version.
TEST_F(JournalFileAppends, ClosesSwapVersionsWhole) {
    JournalManager manager(path(), false);
    (void)manager.create_for_trade(journal_file_appends_closed(0));
    EXPECT_EQ(read_bytes(spare()), read_bytes(path())) << "a whole write leaves the spare equal to the file";
    for (int i = 1; i < 5; ++i) {
        const std::string before = read_bytes(path());
        std::ifstream reader(path(), std::ios::binary);
        (void)manager.create_for_trade(journal_file_appends_closed(i));
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()), before);
        EXPECT_EQ(read_bytes(spare()), before);
        EXPECT_EQ(read_bytes(path()), whole_text(std::as_const(manager).entries()));
    }
}

// A close killed at each step of the journal file's publication leaves the
// earlier journal or the whole new one, the next start leaves nothing but the
// file and its spare, and journals on from it. The second close of a run
// appends through the spare.
TEST_F(JournalFileAppends, ACloseKilledAtEachStepLeavesTheEarlierOrTheNewJournal) {
    const auto entries_in_file = [&] { return core::parse_json(read_bytes(path())).size(); };
    const struct {
        tav::test::KillPoint point;
        int closes;
        std::size_t left;
    } rows[] = {
        {{core::PublicationStep::TEMP_WRITTEN, "journal.json"}, 1, 2},
        {{core::PublicationStep::SYNCED, "journal.json"}, 1, 2},
        {{core::PublicationStep::BEFORE_RENAME, "journal.json"}, 1, 2},
        {{core::PublicationStep::RENAMED, "journal.json"}, 1, 3},
        {{core::PublicationStep::TEMP_WRITTEN, "journal.json", 2}, 2, 3},
        {{core::PublicationStep::BEFORE_RENAME, "journal.json", 2}, 2, 3},
        {{core::PublicationStep::RENAMED, "journal.json", 2}, 2, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.point));
        std::error_code ignored;
        fs::remove_all(path().parent_path(), ignored);
        {
            JournalManager manager(path(), false);
            (void)manager.create_for_trade(journal_file_appends_closed(0));
            (void)manager.create_for_trade(journal_file_appends_closed(1));
        }
        ASSERT_EQ(tav::test::run_killed_at(row.point,
                                           [&] {
                                               JournalManager manager(path());
                                               for (int close = 0; close < row.closes; ++close) {
                                                   (void)manager.create_for_trade(journal_file_appends_closed(2 + close));
                                               }
                                           }),
                  tav::test::KillOutcome::KILLED);
        EXPECT_EQ(entries_in_file(), row.left);
        ASSERT_TRUE(tav::test::run_as_next_start([&] { JournalManager start(path()); }));
        for (const auto& entry : fs::directory_iterator(path().parent_path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "journal.json" || name == ".journal.json.spare") << name;
        }
        JournalManager next(path());
        (void)next.create_for_trade(journal_file_appends_closed(5));
        EXPECT_EQ(entries_in_file(), row.left + 1);
    }
}

// The file's text as the mirror writes it, member by member.
std::string mirror_text(const std::vector<JournalEntry>& entries) {
    return core::JsonArrayFileMirror::file_text(
        entries.size(), [&](std::size_t i) { return core::JsonArrayFileMirror::member_text(entries[i].to_json()); });
}

TEST(JournalFileText, EqualsTheWholeDump) {
    std::vector<JournalEntry> entries;
    EXPECT_EQ(mirror_text(entries), whole_text(entries));
    JournalEntry entry;
    entry.trade_id = "\xe2\x82\xac";
    entry.spread_snapshot = core::Json{{"nested", core::Json::array({1, 2.5, nullptr})}};
    entry.rr.reset();
    entries.push_back(entry);
    EXPECT_EQ(mirror_text(entries), whole_text(entries));
    entries.push_back(JournalEntry{});
    EXPECT_EQ(mirror_text(entries), whole_text(entries));
}

}  // namespace
}  // namespace tav::journal
