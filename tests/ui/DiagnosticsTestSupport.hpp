// DiagnosticsTestSupport.hpp
//
// A hand-stepped clock, a private temporary folder and file helpers for the
// diagnostics tests.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "storage/ApplicationLayout.hpp"
#include "ui/performance/DiagnosticClock.hpp"

namespace tav::ui::testing {

class ManualClock final : public DiagnosticClock {
public:
    double now = 1000.0;
    std::chrono::system_clock::time_point wall = std::chrono::sys_days{std::chrono::year{2024} / 3 / 5} +
                                                 std::chrono::hours{12};
    double monotonic_seconds() override { return now; }
    std::chrono::system_clock::time_point wall_now() override { return wall; }
    void advance_ms(double ms) { now += ms / 1000.0; }
};

class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("tav_diag_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline storage::EnvironmentLookup environment_of(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
        const auto found = values.find(name);
        if (found == values.end()) {
            return std::nullopt;
        }
        return found->second;
    };
}

inline std::vector<std::string> read_lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

//! Every entry below `folder`, recursively.
inline std::size_t entry_count(const std::filesystem::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        ++count;
    }
    return count;
}

//! A path whose parent is a regular file: nothing can be created under it.
inline std::filesystem::path unwritable_folder(const TempFolder& temp) {
    const std::filesystem::path blocker = temp.path() / "blocker";
    std::ofstream(blocker) << "x";
    return blocker / "inside";
}

}  // namespace tav::ui::testing
