// The legacy journal's file, "journal.json", as the next simulation finds it
// (left by an older version, edited by hand, damaged), then a run of closes
// and edits written through the file's mirror while another program now and
// then rewrites the file or its hidden spare. The input holds the file, the
// steps (one byte each) and what the other program writes, split at form
// feeds. A load ends in entries or in the entry's TypeError; after every
// write the file holds exactly the entries, and a failed write leaves the
// file as it was; the entries read back as written.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/Errors.hpp"
#include "core/JsonArrayFileMirror.hpp"
#include "fuzz/support/FuzzInput.hpp"
#include "journal/JournalEntry.hpp"
#include "journal/JournalManager.hpp"

namespace {

using namespace tav;
using namespace tav::journal;
namespace fs = std::filesystem;

constexpr std::size_t MAX_STEPS = 24;

JournalEntry closed_trade(std::size_t number, std::string_view notes) {
    JournalEntry entry;
    entry.trade_id = "T" + std::to_string(number);
    entry.entry_time = "2024-01-02T10:00:00+00:00";
    entry.exit_time = "2024-01-02T11:" + std::to_string(10 + number % 50) + ":00+00:00";
    entry.direction = number % 2 == 0 ? "BUY" : "SELL";
    entry.profit_loss = 12.5 * static_cast<double>(number) - 40.0;
    entry.total_commission = 0.7;
    entry.notes = std::string(notes);
    entry.order_number = std::to_string(number);
    entry.spread_snapshot = core::Json{{"entry", 0.00012}};
    return entry;
}

//! The entries' texts as the journal's file holds them.
core::JsonArrayFileMirror::MemberText texts(const std::vector<JournalEntry>& entries) {
    return [&entries](std::size_t index) { return core::JsonArrayFileMirror::member_text(entries[index].to_json()); };
}

std::string file_text(const std::vector<JournalEntry>& entries) {
    return core::JsonArrayFileMirror::file_text(entries.size(), texts(entries));
}

//! Printable text of the other program's bytes, for the notes of an edit.
std::string notes_of(std::string_view bytes) {
    std::string notes;
    for (const char c : bytes.substr(0, 64)) notes += c >= ' ' && c <= '~' ? c : '?';
    return notes;
}

void write_seeds(const fs::path& folder) {
    const fs::path path = fuzz::scratch_folder() / "seed" / "journal.json";
    fs::create_directories(path.parent_path());
    std::vector<JournalEntry> entries{closed_trade(1, "waited for the retest"), closed_trade(2, "")};
    entries[1].rr.reset();
    entries[1].mistake_tag = "Early exit";
    core::JsonArrayFileMirror(path).write_all(entries.size(), texts(entries));
    const std::string file = fuzz::read_text(path);
    // Closes appended, an edit, the other program rewriting the file and the spare, the spare gone.
    fuzz::write_seed(folder / "closes_and_edits.txt", file + "\f" + std::string("\x00\x00\x02\x00\x03\x00\x04\x00\x05\x00\x01", 11) +
                                                          "\f[\n  {\"trade_id\": \"X\"}\n]");
    fuzz::write_seed(folder / "older_file.txt",
                     "[{\"trade_id\": \"T9\", \"direction\": \"BUY\", \"profit_loss\": 5, \"entry_time\": "
                     "\"2024-01-02 10:00:00\", \"exit_time\": null, \"notes\": null, \"swap_days\": 2.0}]"
                     "\f\x00\x00\x00\f");
    fuzz::write_seed(folder / "not_an_entry.txt", "[{\"trade_id\": 5}]\f\x01\x00\f");
}

void rewrite(const fs::path& path, std::string_view bytes) {
    fuzz::write_seed(path, bytes);
    // As a restored copy would: an older time, so the change shows whatever its size.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_when_asked(write_seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::split_parts(fuzz::as_text(data, size), 3);
    const fs::path folder = fuzz::scratch_folder() / "Journal";
    const fs::path path = folder / "journal.json";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fuzz::write_seed(path, parts[0]);

    std::vector<JournalEntry> entries;
    fuzz::allow_errors<core::TypeError>([&] { entries = JournalManager(path).entries(); });
    core::JsonArrayFileMirror mirror(path);
    std::string published(parts[0]);
    std::size_t next = 100;
    for (const char step : parts[1].substr(0, MAX_STEPS)) {
        const auto kind = static_cast<unsigned char>(step) % 6;
        bool appended = true;
        if (kind == 3) {
            rewrite(path, parts[2]);
            published = std::string(parts[2]);
            continue;
        }
        if (kind == 4) {
            rewrite(mirror.spare_path(), parts[2]);
            continue;
        }
        if (kind == 5) {
            fs::remove(mirror.spare_path());
            continue;
        }
        if (kind == 2 && !entries.empty()) {
            // An edit of an entry in place, seen by the mirror only as a change it did not make.
            entries[static_cast<unsigned char>(step) / 6 % entries.size()].notes = notes_of(parts[2]);
            mirror.forget();
            appended = false;
        } else {
            entries.push_back(closed_trade(next++, kind == 1 ? notes_of(parts[2]) : std::string()));
            appended = kind == 0;
        }
        try {
            if (appended) {
                mirror.write_appended(entries.size(), texts(entries));
            } else {
                mirror.write_all(entries.size(), texts(entries));
            }
        } catch (const core::Error&) {
            fuzz::require(fuzz::read_text(path) == published, "a failed write leaves the file as it was");
            mirror.forget();
            continue;
        }
        published = fuzz::read_text(path);
        fuzz::require(published == file_text(entries), "the file holds exactly the entries");
    }
    if (published == file_text(entries)) {
        std::vector<JournalEntry> read_back;
        fuzz::allow_errors<core::TypeError>([&] { read_back = JournalManager(path).entries(); });
        fuzz::require(file_text(read_back) == published, "the entries read back as written");
    }
    return 0;
}
