// journal/JournalManager.cpp
#include "journal/JournalManager.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "core/IsoTime.hpp"
#include "core/UtcTime.hpp"
#include "journal/JournalErrors.hpp"
#include "journal/SqliteDatabase.hpp"
#include "journal/journal_context.hpp"
#include "storage/replay_timezone.hpp"

namespace tav::journal {

namespace {

constexpr std::string_view SAVE_TIME_SOURCE = "JournalManager.save_context_entry.replay_clock";

constexpr const char* CREATE_METADATA_TABLE =
    "CREATE TABLE IF NOT EXISTS metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)";

constexpr const char* CREATE_ENTRIES_TABLE =
    "CREATE TABLE IF NOT EXISTS journal_entries ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "entry_number INTEGER NOT NULL UNIQUE, "
    "trade_id TEXT NOT NULL, "
    "order_number TEXT NOT NULL DEFAULT '', "
    "symbol TEXT NOT NULL, "
    "direction TEXT NOT NULL, "
    "entry_price REAL, "
    "stop_loss REAL, "
    "take_profit REAL, "
    "result_money REAL, "
    "result_r REAL, "
    "partial_realized REAL, "
    "strategy TEXT NOT NULL DEFAULT '', "
    "mistake TEXT NOT NULL DEFAULT '', "
    "remarks TEXT NOT NULL DEFAULT '', "
    "htf_screenshot TEXT NOT NULL DEFAULT '', "
    "mtf_screenshot TEXT NOT NULL DEFAULT '', "
    "entry_tf_screenshot TEXT NOT NULL DEFAULT '', "
    "result_screenshot TEXT NOT NULL DEFAULT '', "
    "screenshot_metadata TEXT NOT NULL DEFAULT '{}', "
    "entry_date TEXT NOT NULL, "
    "entry_time TEXT NOT NULL, "
    "created_at TEXT NOT NULL, "
    "journal_status TEXT NOT NULL DEFAULT 'Completed')";

// Every save looks its trade up by id; without this a journal of many
// thousand rows would be scanned whole on each save.
constexpr const char* CREATE_TRADE_ID_INDEX =
    "CREATE INDEX IF NOT EXISTS journal_entries_trade_id ON journal_entries (trade_id)";

struct MigrationColumn {
    const char* name;
    const char* add_sql;
};

constexpr std::array<MigrationColumn, 3> MIGRATION_COLUMNS{{
    {"journal_status", "ALTER TABLE journal_entries ADD COLUMN journal_status TEXT NOT NULL DEFAULT 'Completed'"},
    {"screenshot_metadata", "ALTER TABLE journal_entries ADD COLUMN screenshot_metadata TEXT NOT NULL DEFAULT '{}'"},
    {"order_number", "ALTER TABLE journal_entries ADD COLUMN order_number TEXT NOT NULL DEFAULT ''"},
}};

constexpr std::string_view SELECT_SCHEMA_VERSION = "SELECT value FROM metadata WHERE key = 'schema_version'";
constexpr std::string_view UPSERT_SCHEMA_VERSION =
    "INSERT INTO metadata (key, value) VALUES ('schema_version', ?1) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr std::string_view SELECT_TABLE_COLUMNS = "SELECT name FROM pragma_table_info('journal_entries')";
constexpr std::string_view SELECT_NEXT_NUMBER =
    "SELECT COALESCE(MAX(entry_number), 0) + 1 FROM journal_entries";
constexpr std::string_view SELECT_NUMBER_FOR_TRADE =
    "SELECT entry_number FROM journal_entries WHERE trade_id = ?1 ORDER BY entry_number LIMIT 1";
constexpr std::string_view SELECT_COUNT = "SELECT COUNT(*) FROM journal_entries";

// Parameters ?1 to ?23 are shared by both statements; the update leaves ?1 out.
constexpr std::string_view INSERT_ENTRY =
    "INSERT INTO journal_entries (entry_number, trade_id, order_number, symbol, direction, entry_price, "
    "stop_loss, take_profit, result_money, result_r, partial_realized, strategy, mistake, remarks, "
    "htf_screenshot, mtf_screenshot, entry_tf_screenshot, result_screenshot, screenshot_metadata, "
    "entry_date, entry_time, created_at, journal_status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
    "?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23)";
constexpr std::string_view UPDATE_ENTRY =
    "UPDATE journal_entries SET order_number = ?3, symbol = ?4, direction = ?5, entry_price = ?6, "
    "stop_loss = ?7, take_profit = ?8, result_money = ?9, result_r = ?10, partial_realized = ?11, "
    "strategy = ?12, mistake = ?13, remarks = ?14, htf_screenshot = ?15, mtf_screenshot = ?16, "
    "entry_tf_screenshot = ?17, result_screenshot = ?18, screenshot_metadata = ?19, entry_date = ?20, "
    "entry_time = ?21, created_at = ?22, journal_status = ?23 WHERE trade_id = ?2";

constexpr std::string_view SELECT_ENTRIES_HEAD =
    "SELECT entry_number, trade_id, ";
constexpr std::string_view SELECT_ENTRIES_MIDDLE =
    ", symbol, direction, entry_price, stop_loss, take_profit, result_money, result_r, partial_realized, "
    "strategy, mistake, remarks, htf_screenshot, mtf_screenshot, entry_tf_screenshot, result_screenshot, "
    "entry_date, entry_time, created_at, journal_status, ";
constexpr std::string_view SELECT_ENTRIES_FROM = " FROM journal_entries";
constexpr std::string_view WHERE_COMPLETED = " WHERE journal_status = 'Completed'";
constexpr std::string_view ORDER_BY_NUMBER = " ORDER BY entry_number DESC";

std::string select_entries_sql(bool has_order_number, bool has_metadata, bool include_drafts) {
    std::string sql(SELECT_ENTRIES_HEAD);
    sql += has_order_number ? "order_number" : "''";
    sql += SELECT_ENTRIES_MIDDLE;
    sql += has_metadata ? "screenshot_metadata" : "'{}'";
    sql += SELECT_ENTRIES_FROM;
    if (!include_drafts) sql += WHERE_COMPLETED;
    sql += ORDER_BY_NUMBER;
    return sql;
}

std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string upper_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

void require_extension(const std::filesystem::path& path) {
    if (!has_ovj_extension(path)) throw JournalValueError("OVJ journal path must use the .ovj extension.");
}

// The stored version is read as a whole number, as written by any version.
std::optional<std::int64_t> parse_whole_number(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

void require_supported_version(const std::string& stored) {
    const std::optional<std::int64_t> version = parse_whole_number(stored);
    if (!version || *version != OVJ_SCHEMA_VERSION) {
        throw JournalValueError("Unsupported OVJ schema version: " + stored);
    }
}

std::optional<std::string> stored_schema_version(SqliteDatabase& db) {
    SqliteStatement select(db, SELECT_SCHEMA_VERSION);
    if (!select.step()) return std::nullopt;
    return select.text(0);
}

std::set<std::string> entry_columns(SqliteDatabase& db) {
    std::set<std::string> names;
    SqliteStatement select(db, SELECT_TABLE_COLUMNS);
    while (select.step()) names.insert(select.text(0));
    return names;
}

void migrate(SqliteDatabase& db) {
    const std::set<std::string> names = entry_columns(db);
    for (const MigrationColumn& column : MIGRATION_COLUMNS) {
        if (!names.contains(column.name)) db.execute(column.add_sql);
    }
    db.execute(CREATE_TRADE_ID_INDEX);
}

OVJJournalEntry row_to_entry(const SqliteStatement& row) {
    OVJJournalEntry entry;
    entry.entry_number = row.int64(0);
    entry.trade_id = row.text(1);
    entry.order_number = row.text(2);
    entry.symbol = row.text(3);
    entry.direction = row.text(4);
    entry.entry_price = row.optional_double(5);
    entry.stop_loss = row.optional_double(6);
    entry.take_profit = row.optional_double(7);
    entry.result_money = row.optional_double(8);
    entry.result_r = row.optional_double(9);
    entry.partial_realized = row.optional_double(10);
    entry.strategy = row.text(11);
    entry.mistake = row.text(12);
    entry.remarks = row.text(13);
    entry.htf_screenshot = row.text(14);
    entry.mtf_screenshot = row.text(15);
    entry.entry_tf_screenshot = row.text(16);
    entry.result_screenshot = row.text(17);
    entry.entry_date = row.text(18);
    entry.entry_time = row.text(19);
    entry.created_at = row.text(20);
    entry.journal_status = row.text(21);
    const std::string metadata_text = row.text(22);
    core::Json parsed = core::Json::object();
    if (!metadata_text.empty() && metadata_text != "{}") {
        try {
            parsed = core::parse_json(metadata_text);
        } catch (const std::exception&) {
            parsed = core::Json::object();
        }
    }
    ScreenshotFiles files;
    const std::pair<const char*, const std::string*> columns[] = {{"htf", &entry.htf_screenshot},
                                                                  {"mtf", &entry.mtf_screenshot},
                                                                  {"entry_tf", &entry.entry_tf_screenshot},
                                                                  {"result", &entry.result_screenshot}};
    for (const auto& [key, value] : columns) {
        if (!value->empty()) files.emplace(key, *value);
    }
    entry.screenshot_metadata = normalize_screenshot_metadata(parsed, files);
    return entry;
}

std::vector<OVJJournalEntry> read_entries(SqliteDatabase& db, bool has_order_number, bool has_metadata,
                                          bool include_drafts) {
    std::vector<OVJJournalEntry> entries;
    SqliteStatement select(db, select_entries_sql(has_order_number, has_metadata, include_drafts));
    while (select.step()) entries.push_back(row_to_entry(select));
    return entries;
}

// One candidate turned into the values of its row, checked before any write.
struct PreparedRow {
    const JournalCandidate* candidate = nullptr;
    ScreenshotFiles files;
    std::string metadata_text;
    std::optional<double> result_r;
    std::string status;
};

PreparedRow prepare_row(const JournalCandidate& candidate) {
    if (candidate.trade_id.empty()) throw JournalValueError("Journal entry requires a trade id.");
    if (candidate.symbol.empty()) throw JournalValueError("Journal entry requires a symbol.");
    if (candidate.direction.empty()) throw JournalValueError("Journal entry requires a direction.");
    PreparedRow row;
    row.candidate = &candidate;
    row.files = candidate.screenshot_files;
    const ScreenshotMetadataMap metadata = normalize_screenshot_metadata(candidate.screenshot_metadata, row.files);
    for (const auto& [key, record] : metadata) {
        if (!record.image.empty()) row.files[key] = record.image;
    }
    for (const auto& [key, file] : row.files) {
        if (!is_relative_screenshot_reference(file)) {
            throw JournalValueError("OVJ screenshot references must be relative paths.");
        }
    }
    for (const auto& [key, record] : metadata) {
        if (!is_relative_screenshot_reference(record.image)) {
            throw JournalValueError("OVJ screenshot references must be relative paths.");
        }
    }
    row.metadata_text = screenshot_metadata_text(metadata);
    row.result_r = candidate.result_label == RESULT_LABEL_PARTIAL ? std::nullopt : candidate.result_r;
    row.status = std::string(upper_ascii(candidate.trade_status) == TRADE_STATUS_CLOSED ? JOURNAL_STATUS_COMPLETED
                                                                                        : JOURNAL_STATUS_DRAFT);
    return row;
}

struct SaveStamps {
    std::string entry_date;
    std::string entry_time;
    std::string created_at;
};

SaveStamps save_stamps(const storage::TimeValue& saved_at) {
    std::optional<core::UtcTime> instant =
        storage::require_canonical_utc_datetime(saved_at, SAVE_TIME_SOURCE, storage::AllowNone::YES);
    if (!instant) instant = std::chrono::time_point_cast<core::Microseconds>(std::chrono::system_clock::now());
    const auto second = std::chrono::floor<std::chrono::seconds>(*instant);
    SaveStamps stamps;
    stamps.created_at = core::format_iso_utc(second, core::IsoPrecision::SECONDS);
    const std::size_t t = stamps.created_at.find('T');
    stamps.entry_date = stamps.created_at.substr(0, t);
    stamps.entry_time = stamps.created_at.substr(t + 1, 8);
    return stamps;
}

std::string file_of(const ScreenshotFiles& files, const char* key) {
    const auto it = files.find(key);
    return it == files.end() ? std::string() : it->second;
}

void bind_row(SqliteStatement& statement, std::int64_t entry_number, const PreparedRow& row,
              const SaveStamps& stamps) {
    const JournalCandidate& c = *row.candidate;
    statement.bind(1, entry_number)
        .bind(2, c.trade_id)
        .bind(3, c.order_number)
        .bind(4, c.symbol)
        .bind(5, c.direction)
        .bind(6, c.entry_price)
        .bind(7, c.stop_loss)
        .bind(8, c.take_profit)
        .bind(9, c.result_money)
        .bind(10, row.result_r)
        .bind(11, c.partial_realized)
        .bind(12, c.strategy)
        .bind(13, c.mistake)
        .bind(14, c.remarks)
        .bind(15, file_of(row.files, "htf"))
        .bind(16, file_of(row.files, "mtf"))
        .bind(17, file_of(row.files, "entry_tf"))
        .bind(18, file_of(row.files, "result"))
        .bind(19, row.metadata_text)
        .bind(20, stamps.entry_date)
        .bind(21, stamps.entry_time)
        .bind(22, stamps.created_at)
        .bind(23, row.status);
}

double number_or_zero(const core::Json& object, std::string_view name) {
    const core::Json* value = core::find_key(object, name);
    if (value == nullptr || value->is_null()) return 0.0;
    if (!value->is_number()) {
        throw core::TypeError("JournalEntry member '" + std::string(name) + "' must be a number");
    }
    return value->get<double>();
}

storage::TimeValue time_value_of(const core::Json* value) {
    if (value == nullptr) return {};
    if (value->is_string()) return storage::TimeValue(value->get<std::string>());
    if (value->is_number_integer()) return storage::TimeValue(value->get<std::int64_t>());
    if (value->is_number_float()) return storage::TimeValue(value->get<double>());
    return {};
}

}  // namespace

std::filesystem::path journal_json_path(const storage::UserDataManager& workspace) {
    return workspace.get_journal_directory() / std::string(JOURNAL_FILE_NAME);
}

bool has_ovj_extension(const std::filesystem::path& path) {
    return lower_ascii(path.extension().string()) == ".ovj";
}

JournalManager::JournalManager(std::filesystem::path path, bool autoload)
    : path_(std::move(path)), mirror_(std::make_unique<core::JsonArrayFileMirror>(path_)) {
    // The mirror removed what writes a killed process left beside the file.
    if (autoload) load();
}

// ---- legacy journal ----

void JournalManager::load() {
    entries_.clear();
    index_.clear();
    if (mirror_) mirror_->forget();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path_, error)) return;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return;
    core::Json document;
    try {
        document = core::parse_json(text.str());
    } catch (const std::exception&) {
        return;
    }
    if (!document.is_array()) return;
    std::vector<JournalEntry> loaded;
    loaded.reserve(document.size());
    for (const core::Json& element : document) loaded.push_back(JournalEntry::from_json(normalize_entry(element)));
    entries_ = std::move(loaded);
}

namespace {

// The file's text of entry `index`, read through the vector's storage: a
// whole write on its own thread and the entries appended within the
// capacity meanwhile never touch the same object.
core::JsonArrayFileMirror::MemberText entry_texts(const std::vector<JournalEntry>& entries) {
    const JournalEntry* stored = entries.data();
    return [stored](std::size_t index) { return core::JsonArrayFileMirror::member_text(stored[index].to_json()); };
}

}  // namespace

JournalManager::~JournalManager() {
    try {
        if (mirror_) mirror_->settle();
    } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): the journal was already in memory only
    }
}

core::JsonArrayFileMirror& JournalManager::mirror() const {
    // The OVJ half may have pointed the instance at another file since.
    if (!mirror_ || mirror_->path() != path_) {
        if (mirror_) mirror_->settle();
        mirror_ = std::make_unique<core::JsonArrayFileMirror>(path_);
    }
    if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path());
    return *mirror_;
}

void JournalManager::save() const { mirror().write_all(entries_.size(), entry_texts(entries_)); }

void JournalManager::settle_file() {
    if (mirror_) mirror_->settle();
}

void JournalManager::save_appended() { mirror().write_appended_in_background(entries_.size(), entry_texts(entries_)); }

std::vector<JournalEntry> JournalManager::all_entries() const {
    std::vector<JournalEntry> sorted = entries_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const JournalEntry& a, const JournalEntry& b) { return a.exit_time > b.exit_time; });
    return sorted;
}

std::optional<JournalEntry> JournalManager::find(std::string_view trade_id) const {
    const std::optional<std::size_t> found = index_.find(entries_, trade_id);
    if (!found) return std::nullopt;
    return entries_[*found];
}

JournalEntry JournalManager::create_for_trade(const trading::TradeRecord& record) {
    if (auto existing = find(record.trade_id)) return *existing;
    JournalEntry entry;
    entry.trade_id = record.trade_id;
    entry.entry_time = record.entry_time;
    entry.exit_time = record.exit_time;
    entry.direction = record.direction;
    entry.profit_loss = record.profit_loss;
    entry.entry_commission = record.entry_commission;
    entry.exit_commission = record.exit_commission;
    entry.total_commission = record.commission;
    entry.swap_days = record.swap_days;
    entry.long_swap_rate = record.long_swap_rate;
    entry.short_swap_rate = record.short_swap_rate;
    entry.accumulated_swap = record.swap;
    entry.final_swap = record.swap;
    entry.gross_profit = record.gross_profit;
    entry.total_costs = record.total_costs;
    entry.net_profit = record.net_profit;
    entry.rr = record.rr_achieved;
    entry.notes.clear();
    entry.setup_tag.clear();
    entry.mistake_tag = "None";
    entry.screenshot_path.clear();
    entry.required_margin = record.required_margin;
    entry.used_margin_at_entry = record.used_margin_at_entry;
    entry.equity_at_entry = record.equity_at_entry;
    entry.spread_snapshot = record.spread_snapshot.is_object() ? record.spread_snapshot : core::Json::object();
    entry.order_number = record.order_number();
    // A whole write running on its own thread reads the entries in place:
    // they must not move while it lasts.
    core::JsonArrayFileMirror& file = mirror();
    if (file.writing_in_background() && entries_.size() == entries_.capacity()) file.settle();
    if (!file.writing_in_background()) core::JsonArrayFileMirror::keep_room(entries_);
    entries_.push_back(entry);
    save_appended();
    return entry;
}

void JournalManager::update_entry(std::string_view trade_id, std::string_view field, std::string_view value) {
    if (!is_editable_journal_field(field)) return;
    for (JournalEntry& entry : entries_) {
        if (entry.trade_id != trade_id) continue;
        std::string& target = field == "notes" ? entry.notes : field == "setup_tag" ? entry.setup_tag : entry.mistake_tag;
        target = std::string(value);
        save();
        return;
    }
}

void JournalManager::update_screenshot(std::string_view trade_id, std::string_view path) {
    for (JournalEntry& entry : entries_) {
        if (entry.trade_id != trade_id) continue;
        entry.screenshot_path = std::string(path);
        save();
        return;
    }
}

core::Json JournalManager::normalize_entry(const core::Json& object) {
    if (!object.is_object()) throw core::TypeError("JournalEntry must be built from an object");
    core::Json entry = object;
    for (const char* name : {"entry_time", "exit_time"}) {
        const storage::TimeValue value = time_value_of(core::find_key(entry, name));
        entry[name] = value.is_none() ? std::string() : storage::canonical_utc_iso(value);
    }
    auto fill = [&entry](const char* name, core::Json value) {
        if (core::find_key(entry, name) == nullptr) entry[name] = std::move(value);
    };
    fill("mistake_tag", "None");
    fill("screenshot_path", "");
    fill("entry_commission", 0.0);
    fill("exit_commission", 0.0);
    fill("total_commission", 0.0);
    fill("swap_days", 0);
    fill("long_swap_rate", 0.0);
    fill("short_swap_rate", 0.0);
    fill("accumulated_swap", 0.0);
    fill("final_swap", entry["accumulated_swap"]);
    const core::Json* profit = core::find_key(entry, "profit_loss");
    fill("gross_profit", profit != nullptr ? *profit : core::Json(0.0));
    if (core::find_key(entry, "total_costs") == nullptr) {
        entry["total_costs"] = number_or_zero(entry, "total_commission") + number_or_zero(entry, "final_swap");
    }
    profit = core::find_key(entry, "profit_loss");
    fill("net_profit", profit != nullptr ? *profit : core::Json(0.0));
    fill("required_margin", 0.0);
    fill("used_margin_at_entry", 0.0);
    fill("equity_at_entry", 0.0);
    fill("spread_snapshot", core::Json::object());
    fill("order_number", "");
    return entry;
}

// ---- OVJ journal ----

std::filesystem::path JournalManager::create_ovj(const std::filesystem::path& path) {
    path_ = path;
    if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path());
    require_extension(path_);
    try {
        SqliteDatabase db(path_, SqliteOpenMode::READ_WRITE_CREATE);
        SqliteTransaction transaction(db, SqliteTransaction::Kind::IMMEDIATE);
        db.execute(CREATE_METADATA_TABLE);
        db.execute(CREATE_ENTRIES_TABLE);
        // A journal written by a newer version keeps its marker: writing
        // version 1 over it would let this version corrupt what it cannot read.
        if (const std::optional<std::string> stored = stored_schema_version(db)) require_supported_version(*stored);
        migrate(db);
        SqliteStatement upsert(db, UPSERT_SCHEMA_VERSION);
        upsert.bind(1, std::to_string(OVJ_SCHEMA_VERSION)).run();
        transaction.commit();
    } catch (...) {
        ovj_open_ = false;
        throw;
    }
    ovj_open_ = true;
    return path_;
}

std::filesystem::path JournalManager::open_ovj(const std::filesystem::path& path) {
    path_ = path;
    ovj_open_ = false;
    std::error_code error;
    if (!std::filesystem::exists(path_, error)) return create_ovj(path_);
    verify_ovj_schema();
    ovj_open_ = true;
    return path_;
}

void JournalManager::verify_ovj_schema() {
    require_extension(path_);
    SqliteDatabase db(path_, SqliteOpenMode::READ_WRITE);
    {
        SqliteTransaction transaction(db, SqliteTransaction::Kind::IMMEDIATE);
        migrate(db);
        transaction.commit();
    }
    SqliteTransaction transaction(db, SqliteTransaction::Kind::DEFERRED);
    const std::optional<std::string> stored = stored_schema_version(db);
    if (!stored) throw JournalValueError("OVJ journal is missing schema metadata.");
    require_supported_version(*stored);
    transaction.commit();
}

void JournalManager::ensure_ovj_open() {
    if (!has_ovj_extension(path_)) throw JournalValueError("OVJ operations require a .ovj journal path.");
    std::error_code error;
    if (!std::filesystem::exists(path_, error)) {
        create_ovj(path_);
        return;
    }
    if (!ovj_open_) open_ovj(path_);
}

std::int64_t JournalManager::next_entry_number() {
    ensure_ovj_open();
    SqliteDatabase db(path_, SqliteOpenMode::READ_WRITE);
    SqliteStatement select(db, SELECT_NEXT_NUMBER);
    select.step();
    return select.int64(0);
}

std::optional<std::int64_t> JournalManager::entry_number_for_trade(std::optional<std::string_view> trade_id) {
    ensure_ovj_open();
    SqliteDatabase db(path_, SqliteOpenMode::READ_WRITE);
    SqliteStatement select(db, SELECT_NUMBER_FOR_TRADE);
    select.bind(1, trade_id.value_or(std::string_view()));
    if (!select.step()) return std::nullopt;
    return select.int64(0);
}

std::int64_t JournalManager::ovj_entry_count() {
    ensure_ovj_open();
    SqliteDatabase db(path_, SqliteOpenMode::READ_WRITE);
    SqliteStatement select(db, SELECT_COUNT);
    select.step();
    return select.int64(0);
}

std::int64_t JournalManager::save_context_entry(const JournalCandidate& candidate,
                                                const storage::TimeValue& saved_at) {
    return save_context_entries(std::span<const JournalCandidate>(&candidate, 1), saved_at).front();
}

std::vector<std::int64_t> JournalManager::save_context_entries(std::span<const JournalCandidate> candidates,
                                                               const storage::TimeValue& saved_at) {
    ensure_ovj_open();
    const SaveStamps stamps = save_stamps(saved_at);
    std::vector<PreparedRow> rows;
    rows.reserve(candidates.size());
    for (const JournalCandidate& candidate : candidates) rows.push_back(prepare_row(candidate));

    std::vector<std::int64_t> numbers;
    numbers.reserve(rows.size());
    SqliteDatabase db(path_, SqliteOpenMode::READ_WRITE);
    SqliteTransaction transaction(db, SqliteTransaction::Kind::IMMEDIATE);
    SqliteStatement lookup(db, SELECT_NUMBER_FOR_TRADE);
    SqliteStatement next(db, SELECT_NEXT_NUMBER);
    SqliteStatement insert(db, INSERT_ENTRY);
    SqliteStatement update(db, UPDATE_ENTRY);
    for (const PreparedRow& row : rows) {
        lookup.reset();
        lookup.bind(1, row.candidate->trade_id);
        if (lookup.step()) {
            const std::int64_t number = lookup.int64(0);
            update.reset();
            bind_row(update, number, row, stamps);
            update.run();
            numbers.push_back(number);
            continue;
        }
        next.reset();
        next.step();
        const std::int64_t number = next.int64(0);
        insert.reset();
        bind_row(insert, number, row, stamps);
        insert.run();
        numbers.push_back(number);
    }
    transaction.commit();
    return numbers;
}

std::vector<OVJJournalEntry> JournalManager::ovj_entries(bool include_drafts) {
    ensure_ovj_open();
    SqliteDatabase db(path_, SqliteOpenMode::READ_WRITE);
    SqliteTransaction transaction(db, SqliteTransaction::Kind::DEFERRED);
    std::vector<OVJJournalEntry> entries = read_entries(db, true, true, include_drafts);
    transaction.commit();
    return entries;
}

std::vector<OVJJournalEntry> JournalManager::ovj_entries_read_only(bool include_drafts) const {
    require_extension(path_);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path_, error)) {
        throw JournalFileNotFound("OVJ journal does not exist: " + path_.string());
    }
    SqliteDatabase db(path_, SqliteOpenMode::READ_ONLY);
    SqliteTransaction transaction(db, SqliteTransaction::Kind::DEFERRED);
    const std::optional<std::string> stored = stored_schema_version(db);
    if (!stored) throw JournalValueError("OVJ journal is missing schema metadata.");
    require_supported_version(*stored);
    const std::set<std::string> columns = entry_columns(db);
    if (!columns.contains("journal_status")) {
        throw JournalValueError("OVJ journal must be upgraded before AI export.");
    }
    std::vector<OVJJournalEntry> entries = read_entries(db, columns.contains("order_number"),
                                                        columns.contains("screenshot_metadata"), include_drafts);
    transaction.commit();
    return entries;
}

}  // namespace tav::journal
