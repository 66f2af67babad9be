// journal/JournalFileMirror.hpp
//
// Writes the legacy journal's entries to its file ("journal.json") as one
// JSON array indented by 2 spaces, every version published atomically:
// readers see the previous or the new file whole, never a partial one.
//
// A journal grows by one entry per closed trade and holds thousands, so an
// append does not write the file whole. Beside the file a hidden spare copy
// (".journal.json.spare") holds an earlier version of it; an append patches
// the spare's tail with the entries it lacks, keeps the published file under
// a second hidden name and renames the spare over the file. The kept file
// becomes the next spare. An append thus writes only the new entries, and the
// file's bytes are the same as a whole write of the list would give.
//
// The mirror trusts only what it published itself: whenever the file or the
// spare is not the one it left (another writer, a restart, entries changed
// in place), the next write is whole again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "journal/JournalEntry.hpp"

namespace tav::journal {

class JournalFileMirror {
public:
    //! Removes what writes of `path` a killed process left: temporary files of
    //! the file and of its spare, and the published file's second name.
    explicit JournalFileMirror(std::filesystem::path path);

    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    //! The hidden copy kept beside the file.
    [[nodiscard]] const std::filesystem::path& spare_path() const noexcept { return spare_path_; }

    //! Publishes every entry (the parent folder must exist). The file
    //! system's error passes on; the file is then the previous one.
    void write_all(std::span<const JournalEntry> entries);
    //! Publishes `entries` after its last entry was appended to the list
    //! published last; anything else (or an unknown file) writes whole.
    void write_appended(std::span<const JournalEntry> entries);
    //! The list changed in a way the mirror did not see: the next write is whole.
    void forget() noexcept;

    //! The text of one entry as the file holds it: a member of the array,
    //! indented one level, without the separator.
    [[nodiscard]] static std::string entry_text(const JournalEntry& entry);
    //! The whole file's text for `entries`.
    [[nodiscard]] static std::string file_text(std::span<const JournalEntry> entries);

private:
    //! Which file a name holds and how it looked when this mirror left it.
    struct Stamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t modified_ns = 0;
        bool operator==(const Stamp&) const = default;
    };
    //! One published version: how many entries it holds and its stamp.
    struct Version {
        std::size_t count = 0;
        Stamp stamp;
    };

    void remove_stale_temporaries() const;
    //! The append through the spare; false when it cannot be made (nothing
    //! published then: the caller writes whole).
    [[nodiscard]] bool append_through_spare(std::span<const JournalEntry> entries);
    [[nodiscard]] static std::optional<Stamp> stamp_of(const std::filesystem::path& path) noexcept;
    [[nodiscard]] bool still_as_left(const std::optional<Version>& version,
                                     const std::filesystem::path& path) const noexcept;

    std::filesystem::path path_;
    std::filesystem::path spare_path_;
    //! The published file is linked here while the spare replaces it.
    std::filesystem::path kept_path_;
    std::optional<Version> published_;
    std::optional<Version> spare_;
    //! Texts of the published entries the spare lacks, in list order.
    std::vector<std::string> missing_from_spare_;
};

}  // namespace tav::journal
