// core/StaleTemporaries.cpp
#include "core/StaleTemporaries.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Errors.hpp"
#include "core/FileWriter.hpp"
#include "core/Log.hpp"

namespace tav::core {

namespace fs = std::filesystem;
using std::chrono::system_clock;

namespace {

// Where /proc cannot tell: the moment this library was loaded, at the start.
const system_clock::time_point LOADED_AT = system_clock::now();

std::atomic<WorkingFolderHook> working_folder_hook{nullptr};

std::shared_ptr<spdlog::logger> sweep_logger() { return get_logger("ovt.stale_temporaries"); }

system_clock::time_point changed_at(const struct stat& status) {
    // The change time, which no writer can set back (a copy keeps the
    // original's modification time, never its change time).
    return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(
        std::chrono::seconds(status.st_ctim.tv_sec) + std::chrono::nanoseconds(status.st_ctim.tv_nsec)));
}

bool process_alive(long pid) {
    if (pid <= 0) {
        return true;  // no process of its own: never taken for a dead one
    }
    return pid == static_cast<long>(::getpid()) || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

//! Opens `path` when it is a `kind` (S_IFREG or S_IFDIR, never a link)
//! changed before `cutoff` that nobody holds, and keeps the lock on it while
//! the caller removes it; -1 otherwise.
int open_if_stale(const fs::path& path, mode_t kind, system_clock::time_point cutoff, struct stat& status) {
    const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (kind == S_IFDIR ? O_DIRECTORY : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        return -1;
    }
    struct stat named {};
    const bool stale = ::fstat(fd, &status) == 0 && (status.st_mode & S_IFMT) == kind && changed_at(status) < cutoff &&
                       // A lock refused by the file system leaves the age rule alone.
                       (::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) &&
                       // Still the file that was opened, under its name.
                       ::lstat(path.c_str(), &named) == 0 && named.st_dev == status.st_dev &&
                       named.st_ino == status.st_ino;
    if (!stale) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removals are warnings: a file the user did not delete goes, and the line
// reaches the workspace's log file (core/LogFile.hpp), which keeps only those.

//! Removes a file a sweep found stale (the sweep holds its lock); logs either way.
bool remove_file(const fs::path& path, const struct stat& status) {
    if (::unlink(path.c_str()) != 0) {
        sweep_logger()->warn("Could not remove the temporary file of an unfinished write path={} error={}",
                             path.string(), std::strerror(errno));
        return false;
    }
    sweep_logger()->warn("Removed the temporary file of an unfinished write path={} bytes={}", path.string(),
                         static_cast<std::int64_t>(status.st_size));
    return true;
}

//! Up to `want` bytes from the start of the plain file `name` in the folder
//! open as `folder_fd`; none when it cannot be read.
std::optional<std::string> head_of(int folder_fd, const char* name, std::size_t want) {
    const int fd = ::openat(folder_fd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string head(want, '\0');
    std::size_t got = 0;
    while (got < want) {
        const ssize_t read = ::read(fd, head.data() + got, want - got);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (read == 0) {
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    ::close(fd);
    head.resize(got);
    return head;
}

//! What a folder of a working folder's name holds, as far as the sweep must know.
struct FolderContents {
    bool owned = false;               //!< everything in it is the owner's
    std::vector<std::string> names;   //!< its entries, the mark last
    std::uintmax_t bytes = 0;
};

//! Lists the folder open as `folder_fd` and judges it by `scheme`.
FolderContents contents_of(int folder_fd, const WorkingFolderScheme& scheme) {
    FolderContents contents;
    const int listing = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* folder = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (folder == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return contents;
    }
    bool marked = false;
    bool foreign = false;
    bool heads_match = true;
    std::size_t files = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat status {};
        if (::fstatat(folder_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) {
            foreign = true;  // a folder, a link, or something else no owner writes
            break;
        }
        if (name == WORKING_FOLDER_MARK_NAME) {
            const auto text = head_of(folder_fd, entry->d_name, WORKING_FOLDER_MARK_TEXT.size() + 1);
            marked = text && *text == WORKING_FOLDER_MARK_TEXT;
            foreign = foreign || !marked;
        } else if (!scheme.owns_file || !scheme.owns_file(name)) {
            foreign = true;
        } else {
            ++files;
            const std::string& want = scheme.unmarked_file_head;
            if (!marked && !want.empty() && heads_match) {
                const auto head = head_of(folder_fd, entry->d_name, want.size());
                heads_match = head && want.compare(0, head->size(), *head) == 0;
            }
            contents.names.emplace_back(name);
        }
        if (foreign) {
            break;
        }
        contents.bytes += static_cast<std::uintmax_t>(status.st_size);
    }
    ::closedir(folder);
    if (marked) {
        contents.names.emplace_back(WORKING_FOLDER_MARK_NAME);
    }
    // Unmarked: made before folders were marked, or a user's folder of the same name.
    contents.owned = !foreign && (marked || (!scheme.unmarked_file_head.empty() && files > 0 && heads_match));
    return contents;
}

//! Removes a working folder the sweep found stale (it holds the folder's
//! lock, `folder_fd`) when everything in it is the owner's; logs either way.
bool remove_folder(const fs::path& path, int folder_fd, const WorkingFolderScheme& scheme) {
    const FolderContents contents = contents_of(folder_fd, scheme);
    if (!contents.owned) {
        sweep_logger()->info("Kept a folder named as a working folder that holds what this program did not write "
                             "path={}",
                             path.string());
        return false;
    }
    for (const std::string& name : contents.names) {  // the mark goes last
        if (::unlinkat(folder_fd, name.c_str(), 0) != 0 && errno != ENOENT) {
            sweep_logger()->warn("Could not remove the working folder of an unfinished download path={} error={}",
                                 path.string(), std::strerror(errno));
            return false;
        }
    }
    // Fails when something was put into the folder meanwhile: it then stays with that.
    if (::rmdir(path.c_str()) != 0) {
        sweep_logger()->warn("Could not remove the working folder of an unfinished download path={} error={}",
                             path.string(), std::strerror(errno));
        return false;
    }
    sweep_logger()->warn("Removed the working folder of an unfinished download path={} entries={} bytes={}",
                         path.string(), static_cast<std::int64_t>(contents.names.size()),
                         static_cast<std::int64_t>(contents.bytes));
    return true;
}

//! Removes the entries of `folder` whose names `wanted` accepts that are
//! stale `kind`s (see open_if_stale), each by `remove` (given the entry's
//! path, its open descriptor and its status); returns how many went.
std::size_t sweep(const fs::path& folder, mode_t kind, system_clock::time_point cutoff,
                  const std::function<bool(std::string_view name)>& wanted,
                  const std::function<bool(const fs::path&, int, const struct stat&)>& remove) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return 0;
    }
    std::size_t removed = 0;
    for (const fs::directory_entry& entry : entries) {
        if (!wanted(entry.path().filename().string())) {
            continue;
        }
        struct stat status {};
        const int fd = open_if_stale(entry.path(), kind, cutoff, status);
        if (fd < 0) {
            continue;
        }
        removed += remove(entry.path(), fd, status) ? 1 : 0;
        ::close(fd);
    }
    return removed;
}

//! Six characters of mkdtemp's alphabet.
bool is_unique_suffix(std::string_view text) noexcept {
    return text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
           });
}

}  // namespace

system_clock::time_point process_start_time() {
    // Field 22 of /proc/self/stat: clock ticks from the boot to the start; the
    // fields are counted after the command name, which may hold anything but
    // ends at the last ')'.
    std::ifstream in("/proc/self/stat");
    std::string text;
    std::getline(in, text);
    const std::size_t close = text.rfind(')');
    const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
    if (close == std::string::npos || ticks_per_second <= 0) {
        return LOADED_AT;
    }
    std::istringstream fields(text.substr(close + 1));
    std::string skipped;
    for (int field = 3; field < 22 && fields >> skipped; ++field) {
    }
    unsigned long long start_ticks = 0;
    if (!(fields >> start_ticks)) {
        return LOADED_AT;
    }
    // The wall clock first, then the boot clock: any delay between the two
    // readings moves the result earlier, never later.
    const system_clock::time_point now = system_clock::now();
    timespec boot{};
    if (::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) {
        return LOADED_AT;
    }
    const auto since_boot = std::chrono::seconds(boot.tv_sec) + std::chrono::nanoseconds(boot.tv_nsec);
    const auto started_after_boot = std::chrono::nanoseconds(
        static_cast<std::int64_t>(start_ticks / static_cast<unsigned long long>(ticks_per_second)) * 1'000'000'000 +
        static_cast<std::int64_t>(start_ticks % static_cast<unsigned long long>(ticks_per_second)) * 1'000'000'000 /
            ticks_per_second);
    return now - std::chrono::duration_cast<system_clock::duration>(since_boot - started_after_boot);
}

std::size_t remove_stale_temporaries(const fs::path& folder, const TempNameScheme& scheme,
                                     const DestinationFilter& owned,
                                     std::optional<system_clock::time_point> older_than) {
    const auto ours = [&](std::string_view name) {
        const std::optional<TempFileOrigin> origin = scheme.origin_of(name);
        return origin && (!owned || owned(origin->destination)) &&
               !(origin->writer_pid && process_alive(*origin->writer_pid));
    };
    return sweep(folder, S_IFREG, older_than ? *older_than : process_start_time(), ours,
                 [](const fs::path& path, int, const struct stat& status) { return remove_file(path, status); });
}

std::size_t remove_stale_temporaries_of(const fs::path& destination, const TempNameScheme& scheme) {
    const std::string name = destination.filename().string();
    const fs::path folder = destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
    return remove_stale_temporaries(folder, scheme, [&name](std::string_view of) { return of == name; });
}

bool WorkingFolderScheme::names(std::string_view folder_name) const noexcept {
    return folder_name.starts_with(prefix) && is_unique_suffix(folder_name.substr(prefix.size()));
}

std::size_t remove_stale_working_folders(const fs::path& parent, const WorkingFolderScheme& scheme,
                                         std::optional<system_clock::time_point> older_than) {
    return sweep(
        parent, S_IFDIR, older_than ? *older_than : process_start_time(),
        [&scheme](std::string_view name) { return scheme.names(name); },
        [&scheme](const fs::path& path, int fd, const struct stat&) { return remove_folder(path, fd, scheme); });
}

TemporaryHold::TemporaryHold(const fs::path& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd_ >= 0) {
        // Refused only while a sweep holds it to remove it; a file system
        // without locks leaves it to the age rule.
        locked_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
    }
}

TemporaryHold::~TemporaryHold() { release(); }

TemporaryHold::TemporaryHold(TemporaryHold&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), locked_(std::exchange(other.locked_, false)) {}

TemporaryHold& TemporaryHold::operator=(TemporaryHold&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        locked_ = std::exchange(other.locked_, false);
    }
    return *this;
}

bool TemporaryHold::holds(const fs::path& path) const noexcept {
    struct stat held {};
    struct stat named {};
    return fd_ >= 0 && locked_ && ::fstat(fd_, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void TemporaryHold::release() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    locked_ = false;
}

void set_working_folder_hook(WorkingFolderHook hook) noexcept {
    working_folder_hook.store(hook, std::memory_order_release);
}

namespace {

//! Leaves the mark in a folder this process made and holds.
void mark_working_folder(const fs::path& folder) {
    const fs::path mark = folder / WORKING_FOLDER_MARK_NAME;
    const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        throw_os_error("Cannot create staging folder", mark.string(), errno);
    }
    FileWriter writer(fd, mark, WORKING_FOLDER_MARK_TEXT.size());
    writer.write(WORKING_FOLDER_MARK_TEXT);
    writer.close();
}

}  // namespace

HeldWorkingFolder create_held_working_folder(const fs::path& parent, const WorkingFolderScheme& scheme) {
    // Between the folder's creation and its hold, a sweep of a process started
    // in that moment sees a folder older than itself that nobody holds. Once
    // held, no sweep takes it: a folder found gone (or locked by a sweep
    // removing it) is given up for a new one.
    constexpr int ATTEMPTS = 16;
    std::string pattern;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        pattern = (parent / (scheme.prefix + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw_os_error("Cannot create staging folder", pattern, errno);
        }
        fs::path folder = pattern;
        if (const WorkingFolderHook hook = working_folder_hook.load(std::memory_order_acquire)) {
            hook(folder);
        }
        TemporaryHold hold(folder);
        if (hold.holds(folder)) {
            try {
                mark_working_folder(folder);
            } catch (const OsError&) {
                std::error_code ignored;
                fs::remove_all(folder, ignored);
                throw;
            }
            return HeldWorkingFolder{std::move(folder), std::move(hold)};
        }
        hold.release();
        (void)::rmdir(folder.c_str());  // a sweep may have taken it already
        sweep_logger()->warn("A new working folder was taken by another process's sweep path={}", folder.string());
    }
    throw OsError("Cannot create staging folder: every new folder in '" + parent.string() +
                  "' was taken by another process");
}

}  // namespace tav::core
