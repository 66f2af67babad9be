#include "storage/UserDataManager.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include <fmt/format.h>
#include "core/AtomicFile.hpp"
#include "core/StaleTemporaries.hpp"
#include "core/Errors.hpp"
#include "core/Json.hpp"

namespace tav::storage {

namespace fs = std::filesystem;

namespace {

using Moves = std::vector<MigrationMove>;

constexpr std::string_view PROBE_PREFIX = ".orvanta_simulator_write_test_";
constexpr std::string_view MSG_CANNOT_CREATE = "Workspace folder cannot be created.";
constexpr std::string_view MSG_NOT_WRITABLE = "Workspace folder is not writable.";
constexpr std::string_view MSG_NO_DRIVE = "Workspace drive cannot be accessed.";
constexpr std::string_view MSG_NO_ROOT = "Project root cannot be accessed.";

[[noreturn]] void raise_os_error(std::string_view action, const fs::path& path, const std::error_code& ec) {
    throw core::OsError(fmt::format("{} '{}': {}", action, path.string(), ec.message()));
}

//! The path without "." and ".." parts and without a trailing separator.
fs::path clean(const fs::path& path) {
    auto normal = path.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

//! Absolute with symbolic links followed; the target need not exist.
std::optional<fs::path> resolve(const fs::path& path) {
    std::error_code ec;
    const auto absolute = fs::absolute(path, ec);
    if (ec) {
        return std::nullopt;
    }
    auto resolved = fs::weakly_canonical(absolute, ec);
    if (ec) {
        return std::nullopt;
    }
    return clean(resolved);
}

bool drive_exists([[maybe_unused]] const fs::path& path) {
#ifdef _WIN32
    const auto drive = path.root_name().string();
    if (drive.size() == 2 && drive[1] == ':') {
        std::error_code ec;
        return fs::exists(fs::path(drive + "\\"), ec);
    }
#endif
    return true;
}

bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool path_exists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

void create_tree(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        raise_os_error("Cannot create folder", folder, ec);
    }
}

//! Entries of a folder sorted by name, so that collision numbering does not
//! depend on the order the file system happens to list them in.
std::vector<fs::path> sorted_entries(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        entries.push_back(it->path());
    }
    if (ec) {
        raise_os_error("Cannot list folder", folder, ec);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

void remove_if_empty(const fs::path& folder) {
    std::error_code ec;
    if (is_folder(folder)) {
        fs::remove(folder, ec);  // refuses a folder that still has entries, which is the point
    }
}

//! Stem and suffix of a name split at its last dot; a leading dot belongs to
//! the stem (".hidden" has no suffix), as does a trailing one.
std::pair<std::string, std::string> split_name(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) {
        return {name, {}};
    }
    return {name.substr(0, dot), name.substr(dot)};
}

//! True when anything, a dangling symbolic link included, has that name.
bool occupied(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

fs::path free_target(const fs::path& folder, const std::string& name) {
    auto target = folder / name;
    if (!occupied(target)) {
        return target;
    }
    const auto [stem, suffix] = split_name(name);
    for (std::size_t n = 1;; ++n) {
        target = folder / fmt::format("{}_{}{}", stem, n, suffix);
        if (!occupied(target)) {
            return target;
        }
    }
}

//! Moves one entry into `folder` (under `name`, or its own name), numbering
//! the name when it is taken: nothing in the workspace is overwritten and
//! folders are never merged.
void move_entry(const fs::path& source, const fs::path& folder, Moves& moves,
                const std::optional<std::string>& name = std::nullopt) {
    create_tree(folder);
    const auto target = free_target(folder, name.value_or(source.filename().string()));
    std::error_code ec;
    fs::rename(source, target, ec);
    if (ec == std::errc::cross_device_link) {
        ec.clear();
        fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (!ec) {
            fs::remove_all(source, ec);
        }
    }
    if (ec) {
        throw core::OsError(
            fmt::format("Cannot move '{}' to '{}': {}", source.string(), target.string(), ec.message()));
    }
    moves.push_back({source, target});
}

void empty_into(const fs::path& source_folder, const fs::path& folder, Moves& moves) {
    for (const auto& entry : sorted_entries(source_folder)) {
        move_entry(entry, folder, moves);
    }
}

void empty_into_if_folder(const fs::path& source_folder, const fs::path& folder, Moves& moves) {
    if (is_folder(source_folder)) {
        empty_into(source_folder, folder, moves);
        remove_if_empty(source_folder);
    }
}

//! The settings object, or an empty one when the file is missing, cannot be
//! read, is not JSON or holds something other than an object.
//! The settings object; a missing file is an empty one, a damaged one is set
//! aside and counts as missing. A file that cannot be read raises OsError.
core::Json read_settings_object_or_set_aside(const fs::path& path, core::DamagedFileNotices& damaged) {
    std::error_code ec;
    if (!fs::exists(path, ec) && !ec) {
        return core::Json::object();
    }
    try {
        auto settings = core::read_json_file(path);
        if (settings.is_object()) {
            return settings;
        }
    } catch (const core::FileNotFoundError&) {
        return core::Json::object();
    } catch (const core::ValueError&) {
    }
    (void)damaged.set_aside(path);
    return core::Json::object();
}

}  // namespace

std::string write_probe_file_name(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    static std::atomic<std::uint64_t> next_probe{0};
    const auto seconds = floor<std::chrono::seconds>(now);
    const auto micros = duration_cast<microseconds>(now - seconds).count();
    const std::time_t clock = system_clock::to_time_t(seconds);
    std::tm local{};
    localtime_r(&clock, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    return fmt::format("{}{}{:06d}_{}_{}", PROBE_PREFIX, stamp, micros, ::getpid(),
                       next_probe.fetch_add(1, std::memory_order_relaxed));
}

int write_probe_error(const fs::path& folder) {
    // The probe is created exclusively: should a name ever be taken, the file
    // belongs to someone else and must not be written over or deleted.
    constexpr int ATTEMPTS = 4;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        const auto probe = folder / write_probe_file_name(std::chrono::system_clock::now());
        std::FILE* file = std::fopen(probe.c_str(), "wbx");
        if (file == nullptr) {
            if (errno == EEXIST) {
                continue;
            }
            return errno != 0 ? errno : EIO;
        }
        errno = 0;
        const bool written = std::fwrite("ok", 1, 2, file) == 2;
        int error = written ? 0 : errno;
        // The two bytes reach the disk only here: a full one refuses them now.
        if (std::fclose(file) != 0 && error == 0) {
            error = errno != 0 ? errno : EIO;
        }
        std::error_code ec;
        const bool removed = fs::remove(probe, ec) && !ec;
        if (error == 0 && !removed) {
            error = ec ? ec.value() : EIO;
        }
        return error;
    }
    return EEXIST;
}

bool run_write_probe(const fs::path& folder) { return write_probe_error(folder) == 0; }

UserDataManager::UserDataManager() : UserDataManager(ApplicationLayout::of_running_program()) {}

UserDataManager::UserDataManager(fs::path settings_file)
    : UserDataManager(ApplicationLayout::of_running_program(), std::move(settings_file)) {}

UserDataManager::UserDataManager(ApplicationLayout layout, std::optional<fs::path> settings_file,
                                 EnvironmentLookup environment)
    : layout_(std::move(layout)),
      settings_file_(settings_file.value_or(layout_.settings_path)),
      environment_(environment ? std::move(environment) : process_environment()) {}

fs::path UserDataManager::initialize(const FolderChooser& /*chooser*/, bool /*prompt_on_first_launch*/) {
    const auto workspace = load_user_data_directory();
    ensure_directories(workspace);
    // Settings files of writes a killed process left half-done.
    (void)core::remove_stale_temporaries_of(settings_file_, core::temp_names::hidden_unique());
    migrate_legacy_data();
    save_user_data_directory(workspace);
    return workspace;
}

fs::path UserDataManager::get_project_root() const { return layout_.project_root; }
fs::path UserDataManager::get_workspace_directory() const { return layout_.workspace_directory; }
fs::path UserDataManager::get_config_directory() const { return layout_.workspace_directory / "Config"; }
fs::path UserDataManager::get_data_directory() const { return layout_.workspace_directory / "Data"; }
fs::path UserDataManager::get_tick_directory() const { return get_data_directory() / "Tick"; }
fs::path UserDataManager::get_candle_directory() const { return get_data_directory() / "Candle"; }
fs::path UserDataManager::get_news_directory() const { return get_data_directory() / "News"; }
fs::path UserDataManager::get_internal_forex_conversion_directory() const {
    return get_data_directory() / "Internal" / "ForexConversion";
}
fs::path UserDataManager::get_sessions_directory() const { return layout_.workspace_directory / "Sessions"; }
fs::path UserDataManager::get_statistics_directory() const { return layout_.workspace_directory / "Statistics"; }
fs::path UserDataManager::get_journal_directory() const { return layout_.workspace_directory / "Journal"; }
fs::path UserDataManager::get_screenshots_directory() const { return layout_.workspace_directory / "Screenshots"; }
fs::path UserDataManager::get_logs_directory() const { return layout_.workspace_directory / "Logs"; }
fs::path UserDataManager::get_backups_directory() const { return layout_.workspace_directory / "Backups"; }
fs::path UserDataManager::get_settings_file() const { return settings_file_; }

fs::path UserDataManager::load_user_data_directory(const FolderChooser& /*chooser*/,
                                                   bool /*prompt_on_first_launch*/) const {
    return layout_.workspace_directory;
}

fs::path UserDataManager::save_user_data_directory(const fs::path& /*folder*/) {
    const auto workspace = layout_.workspace_directory;
    ensure_directories(workspace);
    auto settings = read_settings_object_or_set_aside(settings_file_, *damaged_files_);
    settings["user_data_directory"] = workspace.string();
    if (settings_file_.has_parent_path()) {
        create_tree(settings_file_.parent_path());
    }
    core::publish_text_atomically(settings_file_, core::dump_json(settings, core::JsonStyle::indented(4)),
                                  core::AtomicFileOptions{}.with_sync(true));
    return workspace;
}

UserDataValidationResult UserDataManager::validate_user_data_directory(const fs::path& /*folder*/,
                                                                       bool create) const {
    UserDataValidationResult result;
    result.configured_path = layout_.workspace_directory;
    if (auto resolved = resolve(result.configured_path)) {
        result.resolved_path = *resolved;
    } else {
        std::error_code ec;
        result.resolved_path = fs::absolute(result.configured_path, ec);
        if (ec) {
            result.resolved_path = result.configured_path;
        }
    }
    const auto& folder = result.resolved_path;

    result.drive_exists = drive_exists(folder);
    result.parent_exists = path_exists(layout_.project_root);
    result.folder_exists = path_exists(folder);

    if (result.drive_exists && result.parent_exists && !result.folder_exists && create) {
        std::error_code ec;
        fs::create_directory(folder, ec);  // one level only: a missing root is reported, not made
        if (ec) {
            result.message = MSG_CANNOT_CREATE;
        }
        result.folder_exists = path_exists(folder);
    }

    if (result.drive_exists && result.folder_exists && is_folder(folder)) {
        result.readable = true;
        const int error = write_probe_error(folder);
        result.writable = error == 0;
        if (!result.writable) {
            result.message = core::means_disk_full(error) ? WORKSPACE_DISK_FULL_MESSAGE : MSG_NOT_WRITABLE;
        }
    } else if (!result.drive_exists) {
        result.message = MSG_NO_DRIVE;
    } else if (!result.parent_exists) {
        result.message = MSG_NO_ROOT;
    } else if (!result.folder_exists) {
        result.message = MSG_CANNOT_CREATE;
    }
    // A workspace that exists but is not a folder falls through every branch
    // above: invalid, with no sentence that would describe it.

    result.valid = result.drive_exists && result.parent_exists && result.folder_exists && result.writable;
    return result;
}

void UserDataManager::ensure_directories(const std::optional<fs::path>& root) const {
    const auto base = root.value_or(layout_.workspace_directory);
    for (const auto& folder : {base, base / "Config", base / "Data", base / "Data" / "Tick", base / "Data" / "Candle",
                               base / "Data" / "News", base / "Data" / "Internal" / "ForexConversion",
                               base / "Sessions", base / "Journal", base / "Statistics", base / "Logs",
                               base / "Screenshots", base / "Backups"}) {
        create_tree(folder);
    }
}

std::string UserDataManager::to_portable_path(const fs::path& path) const {
    if (path.empty()) {
        return {};
    }
    const auto resolved = resolve(path);
    const auto workspace = resolve(layout_.workspace_directory);
    if (!resolved || !workspace) {
        return path.string();
    }
    const auto relative = resolved->lexically_relative(*workspace);
    if (relative.empty() || *relative.begin() == "..") {
        return path.string();
    }
    return std::string(PORTABLE_PATH_PREFIX) + relative.generic_string();
}

std::string UserDataManager::resolve_portable_path(std::string_view text) const {
    if (text.empty()) {
        return {};
    }
    if (!text.starts_with(PORTABLE_PATH_PREFIX)) {
        return std::string(text);
    }
    auto rest = text.substr(PORTABLE_PATH_PREFIX.size());
    rest.remove_prefix(std::min(rest.find_first_not_of("/\\"), rest.size()));
    const auto relative = clean(fs::path(rest));
    if (relative.has_root_path() || (!relative.empty() && *relative.begin() == "..")) {
        return {};
    }
    auto absolute = layout_.workspace_directory;
    if (!relative.empty() && relative != ".") {
        absolute /= relative;
    }
    return absolute.make_preferred().string();
}

std::vector<MigrationMove> UserDataManager::migrate_legacy_data() {
    ensure_directories();
    Moves moves;
    const auto workspace = layout_.workspace_directory;

    // 1. The program folder's "data" of the earliest releases.
    const auto old_data = layout_.source_directory / "data";
    if (is_folder(old_data)) {
        empty_into_if_folder(old_data / "dukascopy_ticks", get_tick_directory(), moves);
        empty_into_if_folder(old_data / "dukascopy_candles", get_candle_directory(), moves);
        empty_into_if_folder(old_data / "screenshots", get_screenshots_directory(), moves);
        static const std::set<std::string, std::less<>> JOURNAL_FILES{"history.json", "journal.json"};
        static const std::set<std::string, std::less<>> CONFIG_FILES{"indicators.json", "workspace.json",
                                                                     "workspace_layout.json", "symbols.json"};
        for (const auto& entry : sorted_entries(old_data)) {
            const auto name = entry.filename().string();
            if (is_folder(entry) ||
                std::find(APPLICATION_DATA_FILES.begin(), APPLICATION_DATA_FILES.end(), name) !=
                    APPLICATION_DATA_FILES.end()) {
                continue;
            }
            if (JOURNAL_FILES.contains(name)) {
                move_entry(entry, get_journal_directory(), moves);
            } else if (CONFIG_FILES.contains(name)) {
                move_entry(entry, get_config_directory(), moves);
            } else {
                move_entry(entry, get_candle_directory(), moves);
            }
        }
        remove_if_empty(old_data);
    }

    // 2. The program folder's "sessions".
    empty_into_if_folder(layout_.source_directory / "sessions", get_sessions_directory(), moves);

    // 3. The workspace and settings that once lived in the user's Documents.
    const auto profile = environment_("USERPROFILE");
    if (profile && !profile->empty()) {
        const auto documents = fs::path(*profile) / "Documents";
        const auto old_workspace = documents / "Orvanta Data";
        if (is_folder(old_workspace)) {
            static const std::set<std::string, std::less<>> WORKSPACE_FOLDERS{
                "Config", "Sessions", "Journal", "Statistics", "Logs", "Screenshots", "Backups"};
            for (const auto& entry : sorted_entries(old_workspace)) {
                const auto name = entry.filename().string();
                if (!is_folder(entry)) {
                    move_entry(entry, get_backups_directory(), moves);
                } else if (name == "Data") {
                    for (const auto& item : sorted_entries(entry)) {
                        const auto item_name = item.filename().string();
                        if (!is_folder(item)) {
                            move_entry(item, get_candle_directory(), moves);
                        } else if (item_name == "Tick") {
                            empty_into(item, get_tick_directory(), moves);
                            remove_if_empty(item);
                        } else if (item_name == "Candle") {
                            empty_into(item, get_candle_directory(), moves);
                            remove_if_empty(item);
                        } else {
                            move_entry(item, get_backups_directory(), moves);
                        }
                    }
                    remove_if_empty(entry);
                } else if (WORKSPACE_FOLDERS.contains(name)) {
                    empty_into(entry, workspace / name, moves);
                    remove_if_empty(entry);
                }
            }
            remove_if_empty(old_workspace);
        }
        const auto old_settings = documents / "Orvanta" / "settings.json";
        if (path_exists(old_settings)) {
            move_entry(old_settings, get_config_directory(), moves, "previous_documents_settings.json");
            remove_if_empty(old_settings.parent_path());
        }
    }

    // 4. The project root's "backups".
    empty_into_if_folder(layout_.project_root / "backups", get_backups_directory(), moves);
    return moves;
}

}  // namespace tav::storage
