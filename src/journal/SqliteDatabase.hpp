// journal/SqliteDatabase.hpp
//
// A thin RAII layer over SQLite for the journal store: one connection per
// operation, statements that only ever bind values (identifiers in SQL text
// are constants of the callers), and a transaction guard that rolls back when
// an error unwinds past it. Files are opened by absolute path with URI
// handling off, so characters such as '?', '#' or '%' in a folder name can
// never turn the path into query parameters.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace tav::journal {

class SqliteDatabase;

//! One prepared statement. Bind indices start at 1; columns at 0.
class SqliteStatement {
public:
    SqliteStatement(SqliteDatabase& database, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(int index, std::string_view text);
    SqliteStatement& bind(int index, std::int64_t value);
    SqliteStatement& bind(int index, std::optional<double> value);

    //! Runs to the next row; false when the statement is done.
    bool step();
    //! Runs a statement that returns no rows.
    void run();
    //! Clears bindings and makes the statement runnable again.
    void reset();

    [[nodiscard]] bool is_null(int column) const;
    [[nodiscard]] std::int64_t int64(int column) const;
    [[nodiscard]] std::optional<double> optional_double(int column) const;
    //! The column as text; null reads as empty text.
    [[nodiscard]] std::string text(int column) const;

private:
    SqliteDatabase& database_;
    sqlite3_stmt* statement_ = nullptr;
};

enum class SqliteOpenMode { READ_ONLY, READ_WRITE, READ_WRITE_CREATE };

//! One connection. Throws OvjDatabaseError with SQLite's message on failure.
class SqliteDatabase {
public:
    SqliteDatabase(const std::filesystem::path& path, SqliteOpenMode mode);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    //! Runs constant SQL without parameters.
    void execute(const char* sql);
    [[nodiscard]] sqlite3* handle() const noexcept { return db_; }
    [[noreturn]] void fail(int code) const;

private:
    sqlite3* db_ = nullptr;
};

//! BEGIN on construction, ROLLBACK on destruction unless committed.
class SqliteTransaction {
public:
    enum class Kind { DEFERRED, IMMEDIATE };
    SqliteTransaction(SqliteDatabase& database, Kind kind);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void commit();

private:
    SqliteDatabase& database_;
    bool open_ = true;
};

}  // namespace tav::journal
