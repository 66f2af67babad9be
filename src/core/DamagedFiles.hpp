// core/DamagedFiles.hpp
//
// A file the program keeps for the user that can no longer be read is never
// emptied or deleted: it is moved aside as "<stem>.corrupt-<UTC><extension>"
// (".json" for a file without one) beside
// itself (kept for the user), the reader goes on as if it were missing, and
// the file's name is recorded so the program can tell the user once, without
// parser or path details.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace tav::core {

inline constexpr const char* DAMAGED_FILES_TITLE = "Saved Data Could Not Be Read";

//! The user's text: names the files only.
[[nodiscard]] std::string damaged_files_text(const std::vector<std::string>& names);

//! "<stem>.corrupt-<YYYYMMDDTHHMMSSZ><extension>" beside `file`, unused so far.
[[nodiscard]] std::filesystem::path corrupt_file_path(const std::filesystem::path& file,
                                                      std::chrono::system_clock::time_point now);

//! Moves `file` aside; returns the new path. Throws core::OsError.
std::filesystem::path set_damaged_file_aside(const std::filesystem::path& file);

//! The names of the files set aside since the last take(); safe to share
//! between threads.
class DamagedFileNotices {
public:
    DamagedFileNotices() = default;
    DamagedFileNotices(const DamagedFileNotices&) = delete;
    DamagedFileNotices& operator=(const DamagedFileNotices&) = delete;

    //! Sets `file` aside and records its name; returns the new path.
    std::filesystem::path set_aside(const std::filesystem::path& file);
    //! The names recorded so far, in order; the record is emptied.
    [[nodiscard]] std::vector<std::string> take();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> names_;
};

}  // namespace tav::core
