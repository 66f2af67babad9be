// app/damaged_state_files.hpp
//
// One damaged state file must never stop the program from starting. A store
// that reads its file when it is built is built through
// `build_with_damaged_file_recovery`: when building fails, the file is moved
// aside as "<name>.corrupt-<UTC>.json" (kept for the user, never deleted),
// the store is built again over no file, and the file's name is recorded so
// that the shell can tell the user once, without parser or path details.
#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "core/DamagedFiles.hpp"

namespace tav::app {

//! The file names set aside during one start-up, in order.
class DamagedStateFiles {
public:
    void add(std::string file_name) { names_.push_back(std::move(file_name)); }
    [[nodiscard]] const std::vector<std::string>& names() const noexcept { return names_; }
    [[nodiscard]] bool empty() const noexcept { return names_.empty(); }

private:
    std::vector<std::string> names_;
};

inline constexpr const char* DAMAGED_STATE_FILE_TITLE = core::DAMAGED_FILES_TITLE;
//! The user's text: names the files only.
[[nodiscard]] std::string damaged_state_files_text(const std::vector<std::string>& names);

using core::corrupt_file_path;
using core::set_damaged_file_aside;

//! `build()`; when it throws while `file` exists, the file is set aside,
//! recorded in `damaged`, and `build()` runs once more (its error then passes).
template <class Build>
auto build_with_damaged_file_recovery(const std::filesystem::path& file, DamagedStateFiles& damaged, Build&& build)
    -> decltype(build()) {
    try {
        return build();
    } catch (const std::exception&) {
        std::error_code error;
        if (!std::filesystem::exists(file, error)) {
            throw;
        }
    }
    set_damaged_file_aside(file);
    damaged.add(file.filename().string());
    return build();
}

}  // namespace tav::app
