// ui/performance/DeveloperArtifactPaths.cpp
#include "ui/performance/DeveloperArtifactPaths.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/Errors.hpp"

namespace tav::ui {
namespace fs = std::filesystem;

namespace {

void create_folder(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        throw core::OsError("Cannot create folder '" + folder.string() + "': " + error.message());
    }
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

//! "prefix*suffix" without regard to case.
bool matches(const std::string& name, std::string_view prefix, std::string_view suffix) {
    const std::string folded = lower(name);
    return folded.size() >= prefix.size() + suffix.size() && folded.starts_with(prefix) && folded.ends_with(suffix);
}

fs::path free_destination(const fs::path& wanted) {
    std::error_code error;
    if (!fs::exists(fs::symlink_status(wanted, error))) {
        return wanted;
    }
    const std::string stem = wanted.stem().string();
    const std::string extension = wanted.extension().string();
    for (int counter = 1;; ++counter) {
        fs::path candidate = wanted.parent_path() / (stem + "_" + std::to_string(counter) + extension);
        if (!fs::exists(fs::symlink_status(candidate, error))) {
            return candidate;
        }
    }
}

fs::path move_path(const fs::path& source, const fs::path& wanted) {
    create_folder(wanted.parent_path());
    const fs::path destination = free_destination(wanted);
    std::error_code error;
    fs::rename(source, destination, error);
    if (error == std::errc::cross_device_link) {
        error.clear();
        fs::copy(source, destination, fs::copy_options::recursive, error);
        if (!error) {
            fs::remove_all(source, error);
        }
    }
    if (error) {
        throw core::OsError("Cannot move '" + source.string() + "' to '" + destination.string() +
                            "': " + error.message());
    }
    return destination;
}

}  // namespace

DeveloperArtifactPaths::DeveloperArtifactPaths()
    : root_(artifacts_directory(storage::ApplicationLayout::of_running_program())) {}

fs::path DeveloperArtifactPaths::artifacts_directory(const storage::ApplicationLayout& layout) {
    return layout.project_root / "artifacts";
}

void DeveloperArtifactPaths::ensure_directories() const {
    for (const fs::path& folder : {root_, qa_runtime(), qa_playback(), qa_rendering(), qa_profiling(),
                                   qa_screenshots(), qa_reports(), benchmarks(), temporary()}) {
        create_folder(folder);
    }
}

fs::path DeveloperArtifactPaths::profiling_report(std::string_view filename) const {
    create_folder(qa_profiling());
    return qa_profiling() / std::string(filename);
}

fs::path DeveloperArtifactPaths::benchmark_report(std::string_view filename) const {
    create_folder(benchmarks());
    return benchmarks() / std::string(filename);
}

std::vector<DeveloperArtifactPaths::Move> DeveloperArtifactPaths::migrate_existing_artifacts(
    const storage::ApplicationLayout& layout) const {
    ensure_directories();
    std::vector<Move> moves;
    std::error_code error;

    if (fs::is_directory(layout.workspace_directory, error)) {
        struct Pattern {
            std::string_view prefix;
            std::string_view suffix;
            fs::path target;
        };
        const Pattern patterns[] = {
            {"runtime_qa_", ".png", qa_runtime()},   {"runtime_profile_", ".png", qa_profiling()},
            {"benchmark_", ".png", benchmarks()},    {"stress_", ".png", qa_runtime()},
            {"profiling_", ".txt", qa_profiling()},  {"render_", ".log", qa_rendering()},
        };
        for (const Pattern& pattern : patterns) {
            std::vector<fs::path> found;
            for (const fs::directory_entry& entry : fs::directory_iterator(layout.workspace_directory)) {
                if (entry.is_regular_file(error) &&
                    matches(entry.path().filename().string(), pattern.prefix, pattern.suffix)) {
                    found.push_back(entry.path());
                }
            }
            std::sort(found.begin(), found.end());
            for (const fs::path& file : found) {
                moves.emplace_back(file, move_path(file, pattern.target / file.filename()));
            }
        }
    }

    const fs::path old_artifacts = layout.source_directory / "ovt_engine" / "artifacts";
    if (fs::is_directory(old_artifacts, error)) {
        std::vector<fs::path> entries;
        for (const fs::directory_entry& entry : fs::directory_iterator(old_artifacts)) {
            entries.push_back(entry.path());
        }
        std::sort(entries.begin(), entries.end());
        for (const fs::path& entry : entries) {
            moves.emplace_back(entry, move_path(entry, qa_rendering() / entry.filename()));
        }
        fs::remove(old_artifacts, error);  // only when empty; failure is fine
    }

    const fs::path old_report = layout.project_root / "docs" / "ovt_engine_phase2_benchmark_report.md";
    if (fs::is_regular_file(old_report, error)) {
        moves.emplace_back(old_report, move_path(old_report, benchmark_report()));
    }
    return moves;
}

const DeveloperArtifactPaths& developer_artifacts() {
    static const DeveloperArtifactPaths paths;
    return paths;
}

}  // namespace tav::ui
