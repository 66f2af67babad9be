// core/StaleTemporaries.hpp
//
// What a killed process leaves behind: a publication cut short keeps its
// temporary file (core/AtomicFile.hpp), a download its private working folder.
// No later publication of the same destination reuses such a file, so each
// owner of a folder sweeps it when it starts. A sweep takes only what is
// surely dead:
//   - a name of the owner's own scheme, for a destination the owner keeps;
//   - a plain file (or, for folder sweeps, a folder), never a link;
//   - last changed before this process started, so a publication of another
//     process that is still writing is never touched;
//   - not held: a publication in progress holds a lock on its temporary file
//     (and a working folder on itself, see TemporaryHold) until it ends;
//   - for a name that carries a process id, no process of that id is alive;
//   - for a working folder, its owner's exact name shape, and inside only
//     the owner's mark and files of the owner's names: a folder of that
//     shape holding anything else (a user's folder, or a file put into a
//     working folder) stays whole.
// Each removal is logged; a file that cannot be removed is logged and left.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/AtomicFile.hpp"

namespace tav::core {

//! When this process started (to the kernel's clock tick, rounded down).
[[nodiscard]] std::chrono::system_clock::time_point process_start_time();

//! Which destinations, by file name, a sweep takes the temporary files of.
using DestinationFilter = std::function<bool(std::string_view destination_name)>;

//! Removes the temporary files `scheme` names in `folder` (not its
//! subfolders) for the destinations `owned` accepts (every one when empty),
//! under the rules above, changed before `older_than` (the process's start
//! when not given). Returns how many it removed; a missing folder has none.
std::size_t remove_stale_temporaries(const std::filesystem::path& folder, const TempNameScheme& scheme,
                                     const DestinationFilter& owned = {},
                                     std::optional<std::chrono::system_clock::time_point> older_than = std::nullopt);

//! The same for the temporary files of one destination.
std::size_t remove_stale_temporaries_of(const std::filesystem::path& destination, const TempNameScheme& scheme);

//! The file create_held_working_folder leaves in every folder it makes, as
//! soon as the folder is held, holding WORKING_FOLDER_MARK_TEXT.
inline constexpr std::string_view WORKING_FOLDER_MARK_NAME = ".tavrello-working-folder";
inline constexpr std::string_view WORKING_FOLDER_MARK_TEXT = "A working folder of Tavrello, removed when its work ends.\n";

//! What one owner's working folders look like. A folder is the owner's when
//! its name is `prefix` and six letters or digits (as made by
//! create_held_working_folder) and it holds the mark and nothing but plain
//! files whose names `owns_file` accepts. A folder made before folders were
//! marked counts as the owner's only when it holds at least one file, and
//! every file in it is of such a name and empty or beginning with
//! `unmarked_file_head` (none: such folders are never taken).
struct WorkingFolderScheme {
    std::string prefix;
    std::function<bool(std::string_view file_name)> owns_file;
    std::string unmarked_file_head;

    //! True for a folder name of this scheme's exact shape.
    [[nodiscard]] bool names(std::string_view folder_name) const noexcept;
};

//! Removes, with the files in them, the folders directly in `parent` that
//! are `scheme`'s own, under the rules above: left by a process that is gone
//! (no TemporaryHold on them), changed before `older_than`. Returns how many.
std::size_t remove_stale_working_folders(const std::filesystem::path& parent, const WorkingFolderScheme& scheme,
                                         std::optional<std::chrono::system_clock::time_point> older_than = std::nullopt);

//! Marks a working folder (or file) as in use by this process for as long as
//! it lives: sweeps of other processes pass it by.
class TemporaryHold {
public:
    TemporaryHold() = default;
    //! Holds `path`; a path that cannot be held (gone, a file system without
    //! locks) is left to the age rule alone.
    explicit TemporaryHold(const std::filesystem::path& path);
    ~TemporaryHold();
    TemporaryHold(TemporaryHold&& other) noexcept;
    TemporaryHold& operator=(TemporaryHold&& other) noexcept;
    TemporaryHold(const TemporaryHold&) = delete;
    TemporaryHold& operator=(const TemporaryHold&) = delete;

    //! True while `path` is this hold's, under its name: locked by it (or on a
    //! file system without locks) and not removed or replaced since.
    [[nodiscard]] bool holds(const std::filesystem::path& path) const noexcept;
    //! Lets go before the path is removed.
    void release() noexcept;

private:
    int fd_ = -1;
    bool locked_ = false;
};

//! A working folder of this process and the hold that keeps sweeps off it.
struct HeldWorkingFolder {
    std::filesystem::path path;
    TemporaryHold hold;
};

//! Creates a new folder of `scheme` (its prefix and six random characters)
//! in `parent`, held by this process, with its mark inside. A sweep of
//! another process that takes the new folder before the hold is in place (it
//! was started after the folder was made) is noticed, and another folder is
//! made. core::OsError when none can be made or marked.
[[nodiscard]] HeldWorkingFolder create_held_working_folder(const std::filesystem::path& parent,
                                                           const WorkingFolderScheme& scheme);

//! Called with each folder create_held_working_folder has made, before it is
//! held. For tests only; the program never sets one (nullptr removes it).
using WorkingFolderHook = void (*)(const std::filesystem::path& folder);
void set_working_folder_hook(WorkingFolderHook hook) noexcept;

}  // namespace tav::core
