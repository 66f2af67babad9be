#include "storage/ApplicationLayout.hpp"

#include <cstdlib>
#include <system_error>

namespace tav::storage {

namespace fs = std::filesystem;

namespace {

fs::path absolute_resolved(const fs::path& path) {
    std::error_code ec;
    auto absolute = fs::absolute(path, ec);
    if (ec) {
        return path;
    }
    auto resolved = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : resolved;
}

fs::path running_program_directory() {
    // The kernel knows the executable's real location whatever the working
    // folder or the name it was started under.
    std::error_code ec;
    const auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) {
        return exe.parent_path();
    }
    return fs::current_path(ec);
}

}  // namespace

EnvironmentLookup process_environment() {
    return [](const std::string& name) -> std::optional<std::string> {
        // getenv is only unsafe against concurrent setenv, which the program never does.
        if (const char* value = std::getenv(name.c_str())) {  // NOLINT(concurrency-mt-unsafe)
            return std::string(value);
        }
        return std::nullopt;
    };
}

ApplicationLayout ApplicationLayout::from_source_directory(const fs::path& source_directory) {
    ApplicationLayout layout;
    layout.source_directory = absolute_resolved(source_directory);
    layout.project_root = layout.source_directory.parent_path();
    layout.workspace_directory = layout.project_root / "workspace";
    layout.settings_path = layout.workspace_directory / "Config" / "settings.json";
    return layout;
}

ApplicationLayout ApplicationLayout::from_project_root(const fs::path& project_root) {
    return from_source_directory(project_root / "bin");
}

const ApplicationLayout& ApplicationLayout::of_running_program() {
    static const ApplicationLayout layout = from_source_directory(running_program_directory());
    return layout;
}

const fs::path SOURCE_DIRECTORY = ApplicationLayout::of_running_program().source_directory;
const fs::path PROJECT_ROOT = ApplicationLayout::of_running_program().project_root;
const fs::path WORKSPACE_DIRECTORY = ApplicationLayout::of_running_program().workspace_directory;
const fs::path SETTINGS_PATH = ApplicationLayout::of_running_program().settings_path;

}  // namespace tav::storage
