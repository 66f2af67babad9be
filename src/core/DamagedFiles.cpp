// core/DamagedFiles.cpp
#include "core/DamagedFiles.hpp"

#include <ctime>
#include <system_error>
#include <utility>

#include "core/Errors.hpp"
#include "core/Log.hpp"

namespace tav::core {

std::string damaged_files_text(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names) {
        list += (list.empty() ? "" : ", ") + name;
    }
    const bool one = names.size() == 1;
    return std::string(one ? "A saved file could not be read and was set aside: " :
                             "Some saved files could not be read and were set aside: ") +
           list + ".\n\nTavrello started without " + (one ? "its" : "their") + " contents.";
}

std::filesystem::path corrupt_file_path(const std::filesystem::path& file, std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string stem = file.stem().string();
    const std::string extension = file.has_extension() ? file.extension().string() : std::string(".json");
    std::filesystem::path candidate = file.parent_path() / (stem + ".corrupt-" + stamp + extension);
    std::error_code error;
    for (int n = 2; std::filesystem::exists(candidate, error); ++n) {
        candidate = file.parent_path() / (stem + ".corrupt-" + stamp + "-" + std::to_string(n) + extension);
    }
    return candidate;
}

std::filesystem::path set_damaged_file_aside(const std::filesystem::path& file) {
    const std::filesystem::path target = corrupt_file_path(file, std::chrono::system_clock::now());
    std::error_code error;
    std::filesystem::rename(file, target, error);
    if (error) {
        throw_os_error("Could not set aside", file.string(), error.value());
    }
    get_logger("tavrello")->warn("State file {} could not be read; moved to {}", file.string(), target.string());
    return target;
}

std::filesystem::path DamagedFileNotices::set_aside(const std::filesystem::path& file) {
    auto target = set_damaged_file_aside(file);
    const std::lock_guard lock(mutex_);
    names_.push_back(file.filename().string());
    return target;
}

std::vector<std::string> DamagedFileNotices::take() {
    const std::lock_guard lock(mutex_);
    return std::exchange(names_, {});
}

}  // namespace tav::core
