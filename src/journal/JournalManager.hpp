// journal/JournalManager.hpp
//
// The trade journal store. One class carries two independent halves:
//   - the OVJ journal, an SQLite file ending in ".ovj" with one numbered row
//     per journalled trade (tables `metadata` and `journal_entries`). Every
//     operation opens its own connection and runs its statements in one
//     transaction, rolled back when an error leaves it; values are always
//     bound parameters and SQL text is constant;
//   - the legacy journal, the in-memory entries of the running simulation
//     mirrored to "journal.json" after every change (a close appends only its
//     entry, see core/JsonArrayFileMirror.hpp; the first close after the
//     entries were replaced writes the file whole on a thread of its own).
// The "open" flag only records that the file at `path()` passed verification,
// sparing the check on later operations; no handle is held between calls.
// GUI thread only; SQLite's file locks govern other processes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ChunkedIdIndex.hpp"
#include "core/Json.hpp"
#include "core/JsonArrayFileMirror.hpp"
#include "journal/JournalCandidate.hpp"
#include "journal/JournalEntry.hpp"
#include "journal/OVJJournalEntry.hpp"
#include "storage/TimeValue.hpp"
#include "storage/UserDataManager.hpp"
#include "trading/history/TradeRecord.hpp"

namespace tav::journal {

inline constexpr int OVJ_SCHEMA_VERSION = 1;
inline constexpr std::string_view JOURNAL_FILE_NAME = "journal.json";
inline constexpr std::string_view DEFAULT_OVJ_FILE_NAME = "MyJournal.ovj";

//! "journal.json" in the workspace's Journal folder.
[[nodiscard]] std::filesystem::path journal_json_path(const storage::UserDataManager& workspace);

//! Whether the path ends in ".ovj", compared without regard to case.
[[nodiscard]] bool has_ovj_extension(const std::filesystem::path& path);

class JournalManager {
public:
    //! Loads the legacy entries from `path` when `autoload` is set.
    explicit JournalManager(std::filesystem::path path, bool autoload = true);
    //! Waits for a write of the journal file still running.
    ~JournalManager();
    JournalManager(JournalManager&&) noexcept = default;
    JournalManager& operator=(JournalManager&&) noexcept = default;

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    [[nodiscard]] bool is_ovj_open() const noexcept { return ovj_open_; }

    // ---- legacy journal ----
    //! Changes made through it are written whole by the next save.
    [[nodiscard]] std::vector<JournalEntry>& entries() noexcept {
        if (mirror_) mirror_->forget();
        index_.clear();
        return entries_;
    }
    [[nodiscard]] const std::vector<JournalEntry>& entries() const noexcept { return entries_; }
    //! Replaces the entries from the file; a missing, unreadable or invalid
    //! file gives none. A stored entry that cannot be built fails the load.
    void load();
    //! Writes every entry to `path` (parent folder created).
    void save() const;
    //! Waits for a whole write of the file running on its own thread and
    //! writes the entries added meanwhile. The file system's error passes on.
    void settle_file();
    //! Newest `exit_time` first; equal times keep list order.
    [[nodiscard]] std::vector<JournalEntry> all_entries() const;
    [[nodiscard]] std::optional<JournalEntry> find(std::string_view trade_id) const;
    //! The entry of a closed trade's history record: an existing entry for its
    //! trade id comes back unchanged and nothing is written; otherwise a new
    //! entry (notes and tags empty, mistake "None") is appended and saved.
    JournalEntry create_for_trade(const trading::TradeRecord& record);
    //! Sets an editable field ("notes", "setup_tag", "mistake_tag") and saves;
    //! other fields and unknown trades are ignored.
    void update_entry(std::string_view trade_id, std::string_view field, std::string_view value);
    //! Sets the entry's screenshot path and saves; unknown trades are ignored.
    void update_screenshot(std::string_view trade_id, std::string_view path);
    //! A stored entry object completed with every member an older file may
    //! lack; times rewritten as canonical UTC text. TypeError for a value that
    //! is no object or a cost that is no number.
    [[nodiscard]] static core::Json normalize_entry(const core::Json& object);

    // ---- OVJ journal ----
    //! Creates or completes the journal at `path` and marks it open. Refuses
    //! (JournalValueError) a journal whose stored schema version is not this one.
    std::filesystem::path create_ovj(const std::filesystem::path& path);
    //! Points at `path` and verifies it (creates it when missing). A refused
    //! file leaves the instance on that path with the open flag cleared.
    std::filesystem::path open_ovj(const std::filesystem::path& path);
    void close_ovj() noexcept { ovj_open_ = false; }
    //! Migrates the file at `path()`, then checks its schema version.
    void verify_ovj_schema();
    [[nodiscard]] std::int64_t next_entry_number();
    [[nodiscard]] std::optional<std::int64_t> entry_number_for_trade(std::optional<std::string_view> trade_id);
    //! Inserts the candidate's row or overwrites the trade's row (keeping its
    //! number) inside one BEGIN IMMEDIATE transaction; returns the entry
    //! number. `saved_at` (the replay clock; none means now) stamps the row.
    std::int64_t save_context_entry(const JournalCandidate& candidate, const storage::TimeValue& saved_at = {});
    //! The same for many candidates in one transaction, all checked before
    //! anything is written; numbers in candidate order.
    std::vector<std::int64_t> save_context_entries(std::span<const JournalCandidate> candidates,
                                                   const storage::TimeValue& saved_at = {});
    [[nodiscard]] std::int64_t ovj_entry_count();
    //! Highest number first; "Completed" rows only unless drafts are included.
    [[nodiscard]] std::vector<OVJJournalEntry> ovj_entries(bool include_drafts = false);
    //! As `ovj_entries`, reading the file without creating, migrating or
    //! writing it and without touching the open flag.
    [[nodiscard]] std::vector<OVJJournalEntry> ovj_entries_read_only(bool include_drafts = false) const;

private:
    void ensure_ovj_open();
    void save_if_changed(bool changed) const;
    //! save() after the last entry was appended: only that entry is written.
    void save_appended();
    [[nodiscard]] core::JsonArrayFileMirror& mirror() const;

    std::filesystem::path path_;
    std::vector<JournalEntry> entries_;
    //! What `journal.json` holds, as far as this instance wrote it.
    mutable std::unique_ptr<core::JsonArrayFileMirror> mirror_;
    mutable core::ChunkedIdIndex<JournalEntry, &JournalEntry::trade_id> index_;
    bool ovj_open_ = false;
};

}  // namespace tav::journal
