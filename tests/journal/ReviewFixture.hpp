// journal/ReviewFixture.hpp
//
// A small OVJ journal for the readers of saved entries (the review workspace
// and the AI export): rows written by the store itself, then renumbered or
// pointed at screenshot files with plain SQL where a test needs it.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <QColor>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include "JournalTestSupport.hpp"
#include "journal/JournalManager.hpp"

namespace tav::journal::test {

inline JournalCandidate review_candidate(const std::string& trade_id, const std::string& symbol = "EURUSD",
                                         const std::string& strategy = "Breakout") {
    JournalCandidate c;
    c.trade_id = trade_id;
    c.order_number = "4" + trade_id;
    c.symbol = symbol;
    c.direction = "BUY";
    c.entry_price = 1.1;
    c.stop_loss = 1.095;
    c.take_profit = 1.11;
    c.result_money = 25.5;
    c.result_r = 1.5;
    c.strategy = strategy;
    c.mistake = "Late entry";
    c.remarks = "Clean move";
    c.trade_status = "CLOSED";
    return c;
}

//! Runs `sql` with the given text parameters bound as ?1, ?2, ...
template <class... Texts>
void exec_bound(const std::filesystem::path& journal, const char* sql, const Texts&... texts) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(journal.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    int index = 1;
    (sqlite3_bind_text(statement, index++, std::string(texts).c_str(), -1, SQLITE_TRANSIENT), ...);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

inline void renumber(const std::filesystem::path& journal, const std::string& trade_id, int number) {
    exec_bound(journal, "UPDATE journal_entries SET entry_number = CAST(?1 AS INTEGER) WHERE trade_id = ?2",
               std::to_string(number), trade_id);
}

//! Sets one screenshot column ("htf_screenshot", ...) of a trade's row.
inline void set_screenshot(const std::filesystem::path& journal, const std::string& trade_id, const std::string& column,
                           const std::string& reference) {
    const std::string sql = "UPDATE journal_entries SET " + column + " = ?1 WHERE trade_id = ?2";
    exec_bound(journal, sql.c_str(), reference, trade_id);
}

inline void write_png(const std::filesystem::path& path, int width, int height) {
    std::filesystem::create_directories(path.parent_path());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
}

}  // namespace tav::journal::test
