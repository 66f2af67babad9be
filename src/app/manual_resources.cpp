// app/manual_resources.cpp
#include "app/manual_resources.hpp"

#include <algorithm>
#include <system_error>

namespace tav::app {
namespace {

namespace fs = std::filesystem;

fs::path resolved(const fs::path& path) {
    std::error_code error;
    auto absolute = fs::absolute(path, error);
    if (error) {
        absolute = path;
    }
    auto canonical = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : canonical;
}

}  // namespace

std::vector<fs::path> user_manual_candidates(const ManualLocations& locations) {
    std::vector<fs::path> folders;
    if (locations.executable_dir) {
        folders.push_back(*locations.executable_dir);
    }
    if (locations.unpack_dir) {
        folders.push_back(*locations.unpack_dir);
        folders.push_back(*locations.unpack_dir / "release");
    }
    if (locations.application_root) {
        folders.push_back(*locations.application_root / "release");
    }
    std::vector<fs::path> candidates;
    for (const auto& folder : folders) {
        auto candidate = resolved(folder / std::string(MANUAL_FILENAME));
        if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end()) {
            candidates.push_back(std::move(candidate));
        }
    }
    return candidates;
}

ManualLocations running_program_locations() {
    ManualLocations locations;
    std::error_code error;
    const auto executable = fs::read_symlink("/proc/self/exe", error);
    if (error || executable.empty()) {
        return locations;
    }
    locations.executable_dir = executable.parent_path();
    locations.application_root = executable.parent_path().parent_path();
    return locations;
}

std::vector<fs::path> user_manual_candidates() { return user_manual_candidates(running_program_locations()); }

std::optional<fs::path> find_user_manual(const std::vector<fs::path>& candidates) {
    const auto& search = candidates.empty() ? user_manual_candidates() : candidates;
    for (const auto& candidate : search) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error) && !error) {
            return resolved(candidate);
        }
    }
    return std::nullopt;
}

std::string manual_failure_text(const std::vector<fs::path>& candidates) {
    if (const auto manual = find_user_manual(candidates)) {
        return "No application on this computer opens PDF files. The Tavrello User Manual is at " +
               manual->string() + ".";
    }
    return "The Tavrello User Manual is not available in this installation. Please reinstall the documentation "
           "package or use Contact Support.";
}

bool open_user_manual(const std::function<bool(const std::string&)>& opener, const std::vector<fs::path>& candidates) {
    try {
        if (!opener) {
            return false;
        }
        const auto manual = find_user_manual(candidates);
        if (!manual) {
            return false;
        }
        return opener(manual->string());
    } catch (...) {
        return false;
    }
}

}  // namespace tav::app
