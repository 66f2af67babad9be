// app/shell_resources.cpp
#include "app/shell_resources.hpp"

#include <QFileInfo>
#include <optional>
#include <system_error>

#include "storage/ApplicationLayout.hpp"

namespace tav::app {
namespace {

std::optional<std::filesystem::path>& assets_override() {
    static std::optional<std::filesystem::path> folder;
    return folder;
}

bool& builtin_enabled() {
    static bool enabled = true;
    return enabled;
}

}  // namespace

std::filesystem::path resource_root() { return storage::ApplicationLayout::of_running_program().project_root; }

std::filesystem::path app_assets_dir() {
    if (assets_override()) {
        return *assets_override();
    }
    return resource_root() / "assets";
}

void set_app_assets_dir(const std::filesystem::path& folder) {
    if (folder.empty()) {
        assets_override().reset();
    } else {
        assets_override() = folder;
    }
}

void set_builtin_assets_enabled(bool enabled) { builtin_enabled() = enabled; }

QString find_app_asset(const char* relative) {
    std::error_code error;
    const std::filesystem::path on_disk = app_assets_dir() / relative;
    if (std::filesystem::is_regular_file(on_disk, error)) {
        return QString::fromStdString(on_disk.string());
    }
    if (builtin_enabled()) {
        const QString builtin = QStringLiteral(":/app/assets/") + QString::fromLatin1(relative);
        if (QFileInfo(builtin).isFile()) {
            return builtin;
        }
    }
    return {};
}

}  // namespace tav::app
