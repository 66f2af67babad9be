// setup/SavedSimulationRecords.hpp
//
// The large arrays of a saved simulation read straight from its file into
// the records the restore hands to its managers: "open_trades" and
// "closed_trades" into positions, "pending_orders" into pending orders,
// "history" into trade-history records. The document's tree keeps those
// arrays empty, so a long simulation never stands whole in memory.
//
// Each element is checked as it is read, by the schema's own rules, so the
// load reports the issues (paths and texts) a check of the whole tree
// reports; then it is rebuilt as the restore of the tree rebuilds it. A
// history record in the history's own form is read straight from the text
// (trading/history/trade_record_reading.hpp). A trade is read member by
// member into a compact form (trading::StoredTradeForms: numbers as
// numbers, texts in a shared store, no tree), a few hundred bytes where its
// record takes kilobytes, and its record is made only when the restore takes
// the trades, into one block for all of them; a trade in which the resource
// walk would find anything (a prohibited key, an overlong text, too deep a
// value), or with a repeated key, is read as a tree. Every other element is
// read as a small tree of its own, dropped once rebuilt. A pending order keeps its
// small tree until the restore rebuilds it, as a form without a creation
// time or a number takes the clock's and the fallback numbers' when rebuilt.
// An element that cannot be rebuilt keeps its error for the restore step
// that meets it, so a restore fails where and as the restore of the tree
// fails; past a count limit, or after such an error, elements are checked
// but no longer kept.
//
// With a StreamedJournalReader, the legacy journal's entries ("journal")
// are read the same way, by the journal's own reader, into its entries.
//
// The records restore once: each restore step takes its records.
// GUI thread only.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "core/Json.hpp"
#include "core/JsonReaders.hpp"
#include "setup/simulation_schema_rules.hpp"

namespace tav::trading {
class PendingOrderManager;
class PositionManager;
class TradeHistoryManager;
}  // namespace tav::trading

namespace tav::setup {

//! Reads the legacy journal's entries ("journal") while the file is read,
//! into entries of the journal's own, which the restore hands to the journal
//! (LegacyJournalRestorePort). They are the entries the restore of the tree
//! makes of the object elements (JournalManager::normalize_entry, then
//! JournalEntry::from_json); the first element that cannot be made keeps
//! its error for the restore, and what follows it is no longer kept.
class StreamedJournalReader {
public:
    struct Rules {
        //! A text longer than this many bytes counts as another form.
        std::size_t longest_text = 0;
        //! Whether a member's value read as a tree passes the save's checks.
        std::function<bool(const core::Json& value, std::string_view key)> member_passes;
    };

    virtual ~StreamedJournalReader() = default;
    //! The array starts (again, when its key repeats): nothing read is kept.
    virtual void clear() = 0;
    //! The object at `cursor` read in the journal's own written form. False
    //! for another form (the cursor is then anywhere inside the element,
    //! which is read again as a tree) and for bad text (`cursor.failed()`).
    [[nodiscard]] virtual bool read_written(core::JsonCursor& cursor, const Rules& rules) = 0;
    //! An object element of another form, read as a tree, in its place.
    virtual void take_tree(const core::Json& element) = 0;
    //! About the bytes the entries kept so far hold, counted against the
    //! load's memory budget as a tree would be.
    [[nodiscard]] virtual std::size_t kept_bytes() const noexcept = 0;
};

class LegacyJournalRestorePort;

class SavedSimulationRecords {
public:
    //! With `journal`, the "journal" array is read by it too.
    explicit SavedSimulationRecords(std::shared_ptr<StreamedJournalReader> journal = nullptr);
    ~SavedSimulationRecords();
    SavedSimulationRecords(const SavedSimulationRecords&) = delete;
    SavedSimulationRecords& operator=(const SavedSimulationRecords&) = delete;

    //! The arrays to stream while the file is read.
    [[nodiscard]] const core::JsonStreamedArrays& streamed_arrays() const noexcept { return streamed_; }
    //! What the elements read gave the document's check.
    [[nodiscard]] schema_rules::StreamedChecks checks() const;
    //! What `checks` read is given back (the counts stay); for after the
    //! document's check.
    void release_checks() noexcept;

    //! The book's trades: the closed records, then the open ones (or, for an
    //! empty "open_trades", the document's single "open_trade"), as
    //! trading::restore_position_forms makes them.
    void restore_trades(const core::Json& document, trading::PositionManager& book);
    //! The manager cleared, then every order read; as
    //! trading::PendingOrderManager::load, the orders before one that could
    //! not be read are kept and its error is raised.
    void restore_pending_orders(trading::PendingOrderManager& orders);
    //! The history's records become the ones read.
    void restore_history(trading::TradeHistoryManager& history);
    //! When the "journal" array was read by the journal's reader, the
    //! journal's entries become the ones read (and true).
    bool restore_journal(LegacyJournalRestorePort& journal);

    class Section;

private:
    std::unique_ptr<Section> open_trades_;
    std::unique_ptr<Section> closed_trades_;
    std::unique_ptr<Section> pending_orders_;
    std::unique_ptr<Section> history_;
    std::unique_ptr<Section> journal_;
    std::shared_ptr<StreamedJournalReader> journal_reader_;
    core::JsonStreamedArrays streamed_;
};

}  // namespace tav::setup
