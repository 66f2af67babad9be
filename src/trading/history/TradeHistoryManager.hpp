// trading/history/TradeHistoryManager.hpp
//
// The closed-trade history of the running simulation: one `TradeRecord` per
// closed position, recorded once, mirrored to "history.json" in the
// workspace's Journal folder after every new record. At run time the file is
// written, never read; a saved simulation is what history is restored from.
//
// The file is a JSON array of record mappings, 2-space indent, non-ASCII
// escaped, every version published atomically (core/JsonArrayFileMirror.hpp):
// a close appends its record without writing the file whole; the first write
// after the records were replaced (a reopened session) writes it whole on a
// thread of its own, and the closes meanwhile follow once it has ended. A
// write that fails keeps the new record in memory, logs the failure and
// leaves `last_save_error()` for the status bar; the record is still returned
// so the close flow can journal it. Records are looked up by trade id through
// an index, built a few thousand records at a time.
// GUI thread only; the file has one writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ChunkedIdIndex.hpp"
#include "core/Json.hpp"
#include "core/JsonArrayFileMirror.hpp"
#include "storage/UserDataManager.hpp"
#include "trading/Trade.hpp"
#include "trading/history/TradeRecord.hpp"

namespace tav::trading {

inline constexpr std::string_view HISTORY_FILE_NAME = "history.json";
//! Logger of history writes.
inline constexpr std::string_view TRADE_HISTORY_LOGGER = "tav.trade_history";

//! "history.json" in the workspace's Journal folder.
[[nodiscard]] std::filesystem::path history_json_path(const storage::UserDataManager& workspace);

//! Removes the temporary files that saves of the history file at `path`,
//! killed midway, left beside it (core/StaleTemporaries.hpp); the program's
//! start and every manager of that file call it. Returns how many went.
std::size_t remove_stale_history_temporaries(const std::filesystem::path& path);

//! A stored record mapping completed for `TradeRecord::from_json`: identity
//! from "uuid" (removed) or "trade_id", else a new one; times rewritten as
//! canonical UTC text (empty when unreadable); missing cost, margin and level
//! members defaulted; "rr_achieved" recomputed from net profit and risk.
//! core::TypeError for a value that is no mapping.
[[nodiscard]] core::Json normalize_trade_record(const core::Json& mapping);

class TradeHistoryManager {
public:
    //! Empty records, then `load()` when `autoload` is set. The temporary
    //! files of saves a killed process left beside `path` are removed.
    explicit TradeHistoryManager(std::filesystem::path path, bool autoload = true);
    //! Waits for a write still running (see settle_file).
    ~TradeHistoryManager();
    TradeHistoryManager(const TradeHistoryManager&) = delete;
    TradeHistoryManager& operator=(const TradeHistoryManager&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    //! In the order recorded.
    [[nodiscard]] const std::vector<TradeRecord>& records() const noexcept { return records_; }
    //! The records to replace or change in place (a restore, a renumbering):
    //! the next write is whole, the index is rebuilt and the revision moves on.
    [[nodiscard]] std::vector<TradeRecord>& edit_records();
    //! Changes whenever the records change other than by recording a closed
    //! position at their end (edit_records, load, replace_records).
    [[nodiscard]] std::uint64_t revision() const noexcept { return revision_; }

    //! A missing, unreadable or invalid file gives no records; a stored entry
    //! that cannot become a record fails the load (core::TypeError).
    void load();
    //! Writes every record (folder created). Throws the file system's error;
    //! the previous file then stays as it was.
    void save();
    //! Latest `exit_time` text first; equal texts keep recorded order.
    [[nodiscard]] std::vector<TradeRecord> all_records() const;
    //! Records a closed position once; nothing for a position without close
    //! time or close price. A position already recorded gives its first
    //! record and writes nothing.
    std::optional<TradeRecord> record_closed_trade(Trade& trade, std::string_view symbol, std::string_view timeframe,
                                                   std::string_view close_reason, double account_balance);
    [[nodiscard]] std::optional<TradeRecord> find(std::string_view trade_id) const;
    //! The records become the given ones, then `save()`.
    void replace_records(std::vector<TradeRecord> records);

    //! Holds back the file write of every record made while it lives and
    //! writes once when the last one ends, for commands that close many
    //! positions at once. Nesting is allowed; the records are in memory at once.
    class DeferredSaves {
    public:
        explicit DeferredSaves(TradeHistoryManager& history) noexcept : history_(&history) { ++history.deferred_; }
        ~DeferredSaves();
        DeferredSaves(const DeferredSaves&) = delete;
        DeferredSaves& operator=(const DeferredSaves&) = delete;

    private:
        TradeHistoryManager* history_;
    };

    //! The message of the last failed write, cleared by a successful one.
    [[nodiscard]] const std::optional<std::string>& last_save_error() const noexcept { return last_save_error_; }
    //! Waits for a whole write running on its own thread and writes the
    //! records closed meanwhile; a failure goes to `last_save_error()`.
    void settle_file() noexcept;

private:
    //! Writes the file, keeping a failure in `last_save_error_` and the log.
    void save_after_record() noexcept;
    void keep_save_error(const std::exception& error) noexcept;

    std::filesystem::path path_;
    std::vector<TradeRecord> records_;
    mutable core::ChunkedIdIndex<TradeRecord, &TradeRecord::trade_id> index_;
    std::uint64_t revision_ = 0;
    std::unique_ptr<core::JsonArrayFileMirror> file_;
    int deferred_ = 0;
    bool save_pending_ = false;
    std::optional<std::string> last_save_error_;
};

}  // namespace tav::trading
