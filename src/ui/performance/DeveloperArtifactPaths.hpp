// ui/performance/DeveloperArtifactPaths.hpp
//
// Developer output (profiling reports, QA logs and screenshots, benchmark
// reports, scratch files) lives in one "artifacts" folder in the application
// root, never inside the user's workspace or the program's own folders.
#pragma once

#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/ApplicationLayout.hpp"

namespace tav::ui {

class DeveloperArtifactPaths {
public:
    //! The artifacts folder of the running program.
    DeveloperArtifactPaths();
    explicit DeveloperArtifactPaths(std::filesystem::path root) : root_(std::move(root)) {}

    //! "artifacts" in the application root of `layout`.
    [[nodiscard]] static std::filesystem::path artifacts_directory(const storage::ApplicationLayout& layout);

    [[nodiscard]] const std::filesystem::path& root() const noexcept { return root_; }
    [[nodiscard]] std::filesystem::path qa() const { return root_ / "qa"; }
    [[nodiscard]] std::filesystem::path qa_runtime() const { return qa() / "runtime"; }
    [[nodiscard]] std::filesystem::path qa_playback() const { return qa() / "playback"; }
    [[nodiscard]] std::filesystem::path qa_rendering() const { return qa() / "rendering"; }
    [[nodiscard]] std::filesystem::path qa_profiling() const { return qa() / "profiling"; }
    [[nodiscard]] std::filesystem::path qa_screenshots() const { return qa() / "screenshots"; }
    [[nodiscard]] std::filesystem::path qa_reports() const { return qa() / "reports"; }
    [[nodiscard]] std::filesystem::path benchmarks() const { return root_ / "benchmarks"; }
    [[nodiscard]] std::filesystem::path temporary() const { return root_ / "temporary"; }

    //! Creates every folder above (existing ones are fine). Throws core::OsError.
    void ensure_directories() const;
    //! `filename` in qa_profiling, after creating that folder. Throws core::OsError.
    [[nodiscard]] std::filesystem::path profiling_report(std::string_view filename) const;
    //! `filename` in benchmarks, after creating that folder. Throws core::OsError.
    [[nodiscard]] std::filesystem::path benchmark_report(
        std::string_view filename = "ovt_engine_phase2_benchmark_report.md") const;

    using Move = std::pair<std::filesystem::path, std::filesystem::path>;
    //! Moves developer files that older versions left in the workspace, in
    //! "ovt_engine/artifacts" of the program folder and in "docs" into their
    //! folders here; never overwrites (a taken name gains "_1", "_2", ...).
    //! Returns the moves made, in order. A failed move throws core::OsError;
    //! the moves made before it stay made. Name patterns ignore letter case.
    std::vector<Move> migrate_existing_artifacts(const storage::ApplicationLayout& layout) const;

private:
    std::filesystem::path root_;
};

//! The process-wide paths, rooted at the running program's artifacts folder.
[[nodiscard]] const DeveloperArtifactPaths& developer_artifacts();

}  // namespace tav::ui
