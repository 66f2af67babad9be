// journal/SqliteDatabase.cpp
#include "journal/SqliteDatabase.hpp"

#include <sqlite3.h>

#include <climits>

#include "journal/JournalErrors.hpp"

namespace tav::journal {

namespace {

// Long enough to ride out another program's short write, short enough that a
// stuck lock surfaces as an error instead of a frozen window.
constexpr int BUSY_TIMEOUT_MS = 5000;

}  // namespace

SqliteDatabase::SqliteDatabase(const std::filesystem::path& path, SqliteOpenMode mode) {
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
        case SqliteOpenMode::READ_ONLY: flags |= SQLITE_OPEN_READONLY; break;
        case SqliteOpenMode::READ_WRITE: flags |= SQLITE_OPEN_READWRITE; break;
        case SqliteOpenMode::READ_WRITE_CREATE: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    }
    // An absolute path never starts with "file:", so even a library built
    // with URI names on by default reads it as a plain file name.
    const std::string name = std::filesystem::absolute(path).string();
    const int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        const int code = db_ != nullptr ? sqlite3_extended_errcode(db_) : rc;
        sqlite3_close(db_);
        db_ = nullptr;
        throw OvjDatabaseError(message, code);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, BUSY_TIMEOUT_MS);
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close(db_); }

void SqliteDatabase::fail(int code) const {
    (void)code;
    throw OvjDatabaseError(sqlite3_errmsg(db_), sqlite3_extended_errcode(db_));
}

void SqliteDatabase::execute(const char* sql) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(rc);
}

SqliteStatement::SqliteStatement(SqliteDatabase& database, std::string_view sql) : database_(database) {
    const int rc = sqlite3_prepare_v2(database_.handle(), sql.data(), static_cast<int>(sql.size()), &statement_,
                                      nullptr);
    if (rc != SQLITE_OK) database_.fail(rc);
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT_MAX)) throw OvjDatabaseError("string or blob too big", SQLITE_TOOBIG);
    const int rc = sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) database_.fail(rc);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
    const int rc = sqlite3_bind_int64(statement_, index, value);
    if (rc != SQLITE_OK) database_.fail(rc);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::optional<double> value) {
    const int rc = value ? sqlite3_bind_double(statement_, index, *value) : sqlite3_bind_null(statement_, index);
    if (rc != SQLITE_OK) database_.fail(rc);
    return *this;
}

bool SqliteStatement::step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    database_.fail(rc);
}

void SqliteStatement::run() {
    while (step()) {
    }
}

void SqliteStatement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool SqliteStatement::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::int64_t SqliteStatement::int64(int column) const { return sqlite3_column_int64(statement_, column); }

std::optional<double> SqliteStatement::optional_double(int column) const {
    if (is_null(column)) return std::nullopt;
    return sqlite3_column_double(statement_, column);
}

std::string SqliteStatement::text(int column) const {
    const auto* data = sqlite3_column_text(statement_, column);
    if (data == nullptr) return {};
    const int size = sqlite3_column_bytes(statement_, column);
    return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& database, Kind kind) : database_(database) {
    database_.execute(kind == Kind::IMMEDIATE ? "BEGIN IMMEDIATE" : "BEGIN");
}

SqliteTransaction::~SqliteTransaction() {
    if (open_) sqlite3_exec(database_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit() {
    database_.execute("COMMIT");
    open_ = false;
}

}  // namespace tav::journal
