// journal/StreamedJournalEntries.hpp
//
// The legacy journal's entries of a saved simulation ("journal"), read
// while the file is read (setup::StreamedJournalReader). An entry in the
// form JournalEntry::to_json writes (its 26 members, each once, in any
// order: texts as strings or null, "entry_time" and "exit_time" as
// non-empty strings, numbers as JSON numbers or null, "swap_days" a whole
// number or null, "spread_snapshot" a mapping) is read straight from the
// text; any other object is read as a tree and made as the journal makes a
// stored element (JournalManager::normalize_entry, then
// JournalEntry::from_json). The entries are the ones that road makes of
// every element; the first element it cannot make keeps its error, raised
// when the entries are taken, and what follows it is no longer kept.
#pragma once

#include <exception>
#include <vector>

#include "journal/JournalEntry.hpp"
#include "setup/SavedSimulationRecords.hpp"

namespace tav::journal {

class StreamedJournalEntries final : public setup::StreamedJournalReader {
public:
    void clear() override;
    [[nodiscard]] bool read_written(core::JsonCursor& cursor, const Rules& rules) override;
    void take_tree(const core::Json& element) override;
    [[nodiscard]] std::size_t kept_bytes() const noexcept override { return kept_bytes_; }

    //! The entries read, in their order; the kept error raised instead.
    [[nodiscard]] std::vector<JournalEntry> take();

private:
    std::vector<JournalEntry> entries_;
    std::exception_ptr failure_;
    std::size_t kept_bytes_ = 0;
    JournalEntry scratch_;
};

}  // namespace tav::journal
