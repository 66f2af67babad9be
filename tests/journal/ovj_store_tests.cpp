// The OVJ journal file: creation, verification, migration, saving and both listings.
#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "JournalTestSupport.hpp"
#include "journal/JournalErrors.hpp"
#include "journal/JournalManager.hpp"
#include "support/ExceptionMessage.hpp"

namespace tav::journal {
namespace {

using test_support::message_of;

JournalCandidate closed_candidate(const std::string& trade_id) {
    JournalCandidate c;
    c.trade_id = trade_id;
    c.order_number = "12";
    c.symbol = "EURUSD";
    c.direction = "SELL";
    c.entry_price = 1.25;
    c.stop_loss = 1.26;
    c.result_money = 20.0;
    c.result_r = 2.0;
    c.strategy = "Fade";
    c.trade_status = "CLOSED";
    return c;
}

// Raw access for arranging files as other versions wrote them.
void exec_sql(const std::filesystem::path& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

std::string ovj_store_read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t files_in(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

constexpr const char* OLD_SCHEMA =
    "CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "INSERT INTO metadata VALUES ('schema_version', '1');"
    "CREATE TABLE journal_entries (id INTEGER PRIMARY KEY AUTOINCREMENT, entry_number INTEGER NOT NULL UNIQUE,"
    " trade_id TEXT NOT NULL, symbol TEXT NOT NULL, direction TEXT NOT NULL, entry_price REAL, stop_loss REAL,"
    " take_profit REAL, result_money REAL, result_r REAL, partial_realized REAL,"
    " strategy TEXT NOT NULL DEFAULT '', mistake TEXT NOT NULL DEFAULT '', remarks TEXT NOT NULL DEFAULT '',"
    " htf_screenshot TEXT NOT NULL DEFAULT '', mtf_screenshot TEXT NOT NULL DEFAULT '',"
    " entry_tf_screenshot TEXT NOT NULL DEFAULT '', result_screenshot TEXT NOT NULL DEFAULT '',"
    " entry_date TEXT NOT NULL, entry_time TEXT NOT NULL, created_at TEXT NOT NULL);"
    "INSERT INTO journal_entries (entry_number, trade_id, symbol, direction, htf_screenshot, entry_date, entry_time,"
    " created_at) VALUES (1, 'old', 'EURUSD', 'BUY', 'Old_Screenshots/2023/000001_HTF.png', '2023-01-01',"
    " '10:00:00', '2023-01-01T10:00:00+00:00');";

class OvjStore : public test::ScratchFolder {
protected:
    std::filesystem::path journal() const { return folder() / "MyJournal.ovj"; }
};

TEST_F(OvjStore, NumbersEntriesAndResavesKeepTheNumberWithFreshStamps) {
    JournalManager store(journal(), false);
    EXPECT_EQ(store.next_entry_number(), 1);  // creates an empty, valid journal
    EXPECT_TRUE(std::filesystem::exists(journal()));
    EXPECT_EQ(store.save_context_entry(closed_candidate("T1"), "2024-03-04T05:06:07.900+00:00"), 1);
    EXPECT_EQ(store.save_context_entry(closed_candidate("T2"), "2024-03-04T06:00:00Z"), 2);

    JournalCandidate again = closed_candidate("T1");
    again.remarks = "second look";
    EXPECT_EQ(store.save_context_entry(again, "2025-12-31T23:59:59+01:00"), 1);
    EXPECT_EQ(store.entry_number_for_trade("T1"), 1);
    EXPECT_EQ(store.entry_number_for_trade(std::nullopt), std::nullopt);
    EXPECT_EQ(store.ovj_entry_count(), 2);

    const std::vector<OVJJournalEntry> entries = store.ovj_entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].entry_number, 2);
    EXPECT_EQ(entries[0].entry_date, "2024-03-04");
    const OVJJournalEntry& first = entries[1];
    EXPECT_EQ(first.trade_id, "T1");
    EXPECT_EQ(first.remarks, "second look");
    EXPECT_EQ(first.entry_date, "2025-12-31");
    EXPECT_EQ(first.entry_time, "22:59:59");
    EXPECT_EQ(first.created_at, "2025-12-31T22:59:59+00:00");
    EXPECT_EQ(first.order_number, "12");
    EXPECT_EQ(first.entry_price, 1.25);
    EXPECT_EQ(first.take_profit, std::nullopt);
    EXPECT_EQ(first.result_r, 2.0);
    EXPECT_EQ(first.journal_status, "Completed");
}

TEST_F(OvjStore, StatusAndPartialResultRules) {
    JournalManager store(journal(), false);
    struct Case {
        const char* trade_status;
        const char* expected;
    };
    const Case cases[] = {{"closed", "Completed"}, {"CLOSED", "Completed"}, {"OPEN", "Draft"}, {"", "Draft"}};
    int n = 0;
    for (const Case& c : cases) {
        JournalCandidate candidate = closed_candidate("S" + std::to_string(n++));
        candidate.trade_status = c.trade_status;
        candidate.result_label = "Partial Realized";
        candidate.partial_realized = 7.5;
        store.save_context_entry(candidate, "2024-01-01T00:00:00+00:00");
    }
    const std::vector<OVJJournalEntry> all = store.ovj_entries(true);
    ASSERT_EQ(all.size(), 4u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].journal_status, cases[3 - i].expected) << cases[3 - i].trade_status;
        EXPECT_FALSE(all[i].result_r.has_value());
        EXPECT_EQ(all[i].partial_realized, 7.5);
    }
    EXPECT_EQ(store.ovj_entries().size(), 2u);
    EXPECT_EQ(store.ovj_entries_read_only().size(), 2u);
}

TEST_F(OvjStore, CandidateChecksAndScreenshotReferences) {
    JournalManager store(journal(), false);
    JournalCandidate c = closed_candidate("T1");
    c.trade_id.clear();
    EXPECT_EQ(message_of<JournalValueError>([&] { store.save_context_entry(c); }), "Journal entry requires a trade id.");
    c = closed_candidate("T1");
    c.symbol.clear();
    EXPECT_EQ(message_of<JournalValueError>([&] { store.save_context_entry(c); }), "Journal entry requires a symbol.");
    c = closed_candidate("T1");
    c.direction.clear();
    EXPECT_EQ(message_of<JournalValueError>([&] { store.save_context_entry(c); }),
              "Journal entry requires a direction.");
    for (const char* bad : {"../outside.png", "/root.png", "C:\\drive.png", "a\\..\\b.png"}) {
        c = closed_candidate("T1");
        c.screenshot_files["mtf"] = bad;
        EXPECT_EQ(message_of<JournalValueError>([&] { store.save_context_entry(c); }),
                  "OVJ screenshot references must be relative paths.")
            << bad;
    }
    c = closed_candidate("T1");
    c.screenshot_metadata["result"] = ScreenshotMetadata{"", "", "../x.png", "", ""};
    EXPECT_THROW(store.save_context_entry(c), JournalValueError);
    EXPECT_THROW(store.save_context_entry(closed_candidate("T1"), "not a time"), core::ValueError);
    EXPECT_EQ(store.ovj_entry_count(), 0);
}

TEST_F(OvjStore, MetadataImageBeatsTheFileMapAndIsStoredAsExactText) {
    JournalManager store(journal(), false);
    JournalCandidate c = closed_candidate("T1");
    c.screenshot_files = {{"htf", "MyJournal_Screenshots/2024/old_HTF.png"},
                          {"result", "MyJournal_Screenshots/2024/000001_RESULT.png"}};
    c.screenshot_metadata["htf"] = ScreenshotMetadata{"Higher Timeframe", "H4", "MyJournal_Screenshots/2024/000001_HTF.png",
                                                      "2024-02-03T04:05:06+00:00", "EURUSD\xc3\xa9"};
    store.save_context_entry(c, "2024-02-03T04:05:06+00:00");
    const OVJJournalEntry row = store.ovj_entries().at(0);
    EXPECT_EQ(row.htf_screenshot, "MyJournal_Screenshots/2024/000001_HTF.png");
    EXPECT_EQ(row.result_screenshot, "MyJournal_Screenshots/2024/000001_RESULT.png");
    EXPECT_EQ(row.screenshot_metadata.at("result").timeframe, "Unknown");

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(journal().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT screenshot_metadata FROM journal_entries", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    const std::string text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_EQ(text,
              R"({"htf": {"captured_at": "2024-02-03T04:05:06+00:00", "image": "MyJournal_Screenshots/2024/000001_HTF.png", )"
              R"("role": "Higher Timeframe", "symbol": "EURUSD\u00e9", "timeframe": "H4"}, )"
              R"("result": {"captured_at": "", "image": "MyJournal_Screenshots/2024/000001_RESULT.png", )"
              R"("role": "Result Timeframe", "symbol": "", "timeframe": "Unknown"}})");
}

TEST_F(OvjStore, OldFileIsMigratedOnOpenAndRefusedReadOnlyBefore) {
    exec_sql(journal(), OLD_SCHEMA);
    JournalManager reader(journal(), false);
    EXPECT_EQ(message_of<JournalValueError>([&] { (void)reader.ovj_entries_read_only(); }),
              "OVJ journal must be upgraded before AI export.");

    JournalManager store(journal(), false);
    store.open_ovj(journal());
    EXPECT_TRUE(store.is_ovj_open());
    const std::vector<OVJJournalEntry> rows = store.ovj_entries();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].journal_status, "Completed");
    EXPECT_EQ(rows[0].order_number, "");
    EXPECT_EQ(rows[0].screenshot_metadata.at("htf"),
              (ScreenshotMetadata{"Higher Timeframe", "Unknown", "Old_Screenshots/2023/000001_HTF.png", "", ""}));
    EXPECT_EQ(reader.ovj_entries_read_only(), rows);
}

TEST_F(OvjStore, ReadOnlyListingWritesNothing) {
    JournalManager reader(journal(), false);
    EXPECT_EQ(message_of<JournalFileNotFound>([&] { (void)reader.ovj_entries_read_only(); }),
              "OVJ journal does not exist: " + journal().string());
    EXPECT_FALSE(std::filesystem::exists(journal()));

    // journal_status present, the two later columns absent, a broken metadata text.
    exec_sql(journal(), OLD_SCHEMA);
    exec_sql(journal(),
             "ALTER TABLE journal_entries ADD COLUMN journal_status TEXT NOT NULL DEFAULT 'Completed';");
    const std::string before = ovj_store_read_bytes(journal());
    const std::vector<OVJJournalEntry> rows = reader.ovj_entries_read_only();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].order_number, "");
    EXPECT_EQ(rows[0].screenshot_metadata.at("htf").timeframe, "Unknown");
    EXPECT_EQ(ovj_store_read_bytes(journal()), before);
    EXPECT_FALSE(reader.is_ovj_open());

    exec_sql(journal(), "UPDATE metadata SET value = '2'");
    EXPECT_EQ(message_of<JournalValueError>([&] { (void)reader.ovj_entries_read_only(); }),
              "Unsupported OVJ schema version: 2");
    exec_sql(journal(), "DELETE FROM metadata");
    EXPECT_EQ(message_of<JournalValueError>([&] { (void)reader.ovj_entries_read_only(); }),
              "OVJ journal is missing schema metadata.");
}

TEST_F(OvjStore, UnreadableMetadataTextFallsBackToTheScreenshotColumns) {
    JournalManager store(journal(), false);
    JournalCandidate c = closed_candidate("T1");
    c.screenshot_files["entry_tf"] = "MyJournal_Screenshots/2024/000001_ENTRY.png";
    store.save_context_entry(c);
    exec_sql(journal(), "UPDATE journal_entries SET screenshot_metadata = '{not json'");
    const ScreenshotMetadataMap metadata = store.ovj_entries().at(0).screenshot_metadata;
    EXPECT_EQ(metadata, (ScreenshotMetadataMap{{"entry_tf", ScreenshotMetadata{"Entry Timeframe", "Unknown",
                                                                              "MyJournal_Screenshots/2024/000001_ENTRY.png",
                                                                              "", ""}}}));
}

TEST_F(OvjStore, ExtensionRules) {
    const std::filesystem::path upper = folder() / "Trades.OVJ";
    JournalManager store(upper, false);
    EXPECT_EQ(store.create_ovj(upper), upper);
    EXPECT_EQ(store.next_entry_number(), 1);

    JournalManager other(folder() / "journal.db", false);
    EXPECT_EQ(message_of<JournalValueError>([&] { (void)other.next_entry_number(); }),
              "OVJ operations require a .ovj journal path.");
    EXPECT_EQ(message_of<JournalValueError>([&] { other.create_ovj(folder() / "sub" / "journal.db"); }),
              "OVJ journal path must use the .ovj extension.");
    EXPECT_EQ(message_of<JournalValueError>([&] { other.verify_ovj_schema(); }),
              "OVJ journal path must use the .ovj extension.");
    EXPECT_EQ(message_of<JournalValueError>([&] { (void)other.ovj_entries_read_only(); }),
              "OVJ journal path must use the .ovj extension.");
    EXPECT_FALSE(std::filesystem::exists(folder() / "sub" / "journal.db"));
}

TEST_F(OvjStore, CreateRefusesANewerJournalInsteadOfDowngradingIt) {
    JournalManager store(journal(), false);
    store.create_ovj(journal());
    store.save_context_entry(closed_candidate("T1"));
    exec_sql(journal(), "UPDATE metadata SET value = '2'");
    const std::string before = ovj_store_read_bytes(journal());

    JournalManager fresh(folder() / "Other.ovj", false);
    EXPECT_EQ(message_of<JournalValueError>([&] { fresh.create_ovj(journal()); }),
              "Unsupported OVJ schema version: 2");
    EXPECT_FALSE(fresh.is_ovj_open());
    EXPECT_EQ(ovj_store_read_bytes(journal()), before);
    EXPECT_EQ(message_of<JournalValueError>([&] { (void)fresh.ovj_entries(); }),
              "Unsupported OVJ schema version: 2");
}

TEST_F(OvjStore, RefusedOpenClearsTheOpenFlag) {
    JournalManager store(journal(), false);
    store.create_ovj(journal());
    EXPECT_TRUE(store.is_ovj_open());

    const std::filesystem::path bad = folder() / "Bad.ovj";
    exec_sql(bad, "CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                  "CREATE TABLE journal_entries (id INTEGER PRIMARY KEY, entry_number INTEGER, trade_id TEXT,"
                  " symbol TEXT, direction TEXT);");
    EXPECT_EQ(message_of<JournalValueError>([&] { store.open_ovj(bad); }), "OVJ journal is missing schema metadata.");
    EXPECT_EQ(store.path(), bad);
    EXPECT_FALSE(store.is_ovj_open());
    // The next listing verifies again rather than reading the refused file.
    EXPECT_THROW((void)store.ovj_entries(), JournalValueError);
}

TEST_F(OvjStore, CorruptFilesGiveCleanErrorsAndStayUntouched) {
    const std::filesystem::path source = folder() / "Source.ovj";
    {
        JournalManager store(source, false);
        for (int i = 0; i < 50; ++i) store.save_context_entry(closed_candidate("T" + std::to_string(i)));
    }
    const std::string valid = ovj_store_read_bytes(source);
    std::mt19937 random(1234);
    std::vector<std::string> variants;
    variants.push_back(std::string(4096, '\x5a'));
    variants.push_back(valid.substr(0, 100));
    variants.push_back(valid.substr(0, valid.size() / 2));
    for (int i = 0; i < 8; ++i) {
        std::string damaged = valid;
        for (int j = 0; j < 64; ++j) damaged[random() % damaged.size()] = static_cast<char>(random());
        variants.push_back(damaged);
    }
    int refused = 0;
    for (std::size_t v = 0; v < variants.size(); ++v) {
        const std::filesystem::path subject_folder = folder() / ("case" + std::to_string(v));
        std::filesystem::create_directories(subject_folder);
        const std::filesystem::path subject = subject_folder / "Broken.ovj";
        std::ofstream(subject, std::ios::binary) << variants[v];
        JournalManager store(subject, false);
        bool opened = false;
        try {
            store.open_ovj(subject);
            opened = true;
            (void)store.ovj_entries(true);
        } catch (const core::Error&) {
            ++refused;
            EXPECT_EQ(store.is_ovj_open(), opened) << v;
            EXPECT_EQ(ovj_store_read_bytes(subject), variants[v]) << v;
        }
        try {
            (void)store.ovj_entries_read_only(true);
        } catch (const core::Error&) {
        }
        EXPECT_EQ(files_in(subject_folder), 1u) << v;
    }
    EXPECT_GE(refused, 3);
}

TEST_F(OvjStore, PathsWithUriCharactersOpenTheNamedFile) {
    const std::filesystem::path odd_folder = folder() / "a?mode=ro#%20x";
    const std::filesystem::path odd = odd_folder / "J%41.ovj";
    JournalManager store(odd, false);
    store.save_context_entry(closed_candidate("T1"));
    EXPECT_TRUE(std::filesystem::is_regular_file(odd));
    EXPECT_EQ(files_in(folder()), 1u);
    EXPECT_EQ(store.ovj_entries_read_only().size(), 1u);
}

TEST_F(OvjStore, ADeletedFileIsRecreatedEmpty) {
    JournalManager store(journal(), false);
    store.save_context_entry(closed_candidate("T1"));
    std::filesystem::remove(journal());
    EXPECT_EQ(store.ovj_entries().size(), 0u);
    EXPECT_EQ(store.save_context_entry(closed_candidate("T2")), 1);
}

TEST_F(OvjStore, BatchSaveChecksEverythingFirst) {
    JournalManager store(journal(), false);
    std::vector<JournalCandidate> batch{closed_candidate("A"), closed_candidate("B"), closed_candidate("A")};
    EXPECT_EQ(store.save_context_entries(batch), (std::vector<std::int64_t>{1, 2, 1}));
    batch.push_back(closed_candidate(""));
    batch[0].trade_id = "C";
    EXPECT_THROW(store.save_context_entries(batch), JournalValueError);
    EXPECT_EQ(store.ovj_entry_count(), 2);
}

}  // namespace
}  // namespace tav::journal
