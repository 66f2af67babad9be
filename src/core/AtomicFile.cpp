// core/AtomicFile.cpp
#include "core/AtomicFile.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/Errors.hpp"
#include "core/PublicationStepReport.hpp"
#include "core/Uuid.hpp"

namespace tav::core {

namespace fs = std::filesystem;

namespace {

std::atomic<PublicationStepHook> step_hook{nullptr};

void reached(PublicationStep step, const fs::path& destination) {
    if (const PublicationStepHook hook = step_hook.load(std::memory_order_acquire)) {
        hook(step, destination);
    }
}

// Built by appending: GCC 12 reports a false -Wrestrict on "'" + text + "'".
std::string quoted(const fs::path& path) {
    std::string text(1, '\'');
    text += path.native();
    text += '\'';
    return text;
}

fs::path folder_of(const fs::path& path) {
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

void sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw_os_error("Could not open folder " + quoted(folder) + " to sync it", errno);
    }
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0) {
        throw_os_error("Could not sync folder " + quoted(folder), error);
    }
}

bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

//! The text random_uuid4 makes: 8-4-4-4-12 lower-case hexadecimal digits
//! with the version digit 4 and the variant digit 8, 9, a or b. Another
//! program's identifiers (any other version) are not ours.
bool is_uuid4_text(std::string_view text) {
    if (text.size() != 36 || text[14] != '4' || std::string_view("89ab").find(text[19]) == std::string_view::npos) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// "." + destination + "." + the rest + suffix: the destination and the rest,
// the rest being the text after the destination's last '.'.
std::optional<std::pair<std::string_view, std::string_view>> split_hidden(std::string_view name,
                                                                          std::string_view suffix) {
    if (name.size() <= suffix.size() + 1 || name.front() != '.' || !name.ends_with(suffix)) {
        return std::nullopt;
    }
    const std::string_view body = name.substr(1, name.size() - 1 - suffix.size());
    const std::size_t dot = body.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    return std::pair{body.substr(0, dot), body.substr(dot + 1)};
}

std::optional<long> process_id_of(std::string_view digits) {
    long pid = 0;
    if (!all_digits(digits) || digits.size() > 9) {
        return std::nullopt;
    }
    for (const char c : digits) {
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

}  // namespace

void set_publication_step_hook(PublicationStepHook hook) noexcept { step_hook.store(hook, std::memory_order_release); }

void report_publication_step(PublicationStep step, const fs::path& destination) { reached(step, destination); }

namespace temp_names {

TempNameScheme suffix(std::string suffix) {
    auto namer = [suffix](const fs::path& destination) {
        fs::path temp = destination;
        temp += suffix;
        return temp;
    };
    auto reader = [suffix = std::move(suffix)](std::string_view name) -> std::optional<TempFileOrigin> {
        if (name.size() <= suffix.size() || !name.ends_with(suffix)) {
            return std::nullopt;
        }
        return TempFileOrigin{std::string(name.substr(0, name.size() - suffix.size())), std::nullopt};
    };
    return {std::move(namer), std::move(reader)};
}

TempNameScheme hidden_unique() {
    auto namer = [](const fs::path& destination) {
        std::string name(1, '.');
        name += destination.filename().native();
        name += '.';
        name += random_uuid4();
        name += ".tmp";
        return destination.parent_path() / name;
    };
    auto reader = [](std::string_view name) -> std::optional<TempFileOrigin> {
        // The destination's own name may hold dots, the random part none but
        // its dashes: the split is at the 36 characters before ".tmp".
        if (name.size() < 43 || name.front() != '.' || !name.ends_with(".tmp")) {
            return std::nullopt;
        }
        const std::string_view body = name.substr(1, name.size() - 5);
        if (body[body.size() - 37] != '.' || !is_uuid4_text(body.substr(body.size() - 36))) {
            return std::nullopt;
        }
        return TempFileOrigin{std::string(body.substr(0, body.size() - 37)), std::nullopt};
    };
    return {std::move(namer), std::move(reader)};
}

TempNameScheme hidden_per_thread(std::string suffix) {
    auto namer = [suffix](const fs::path& destination) {
        std::ostringstream name;
        name << '.' << destination.filename().native() << '.' << ::getpid() << '.' << std::this_thread::get_id()
             << suffix;
        return destination.parent_path() / name.str();
    };
    auto reader = [suffix = std::move(suffix)](std::string_view name) -> std::optional<TempFileOrigin> {
        const auto outer = split_hidden(name, suffix);
        if (!outer || !all_digits(outer->second)) {
            return std::nullopt;
        }
        const std::string_view rest = outer->first;
        const std::size_t dot = rest.rfind('.');
        if (dot == std::string_view::npos || dot == 0) {
            return std::nullopt;
        }
        const std::optional<long> pid = process_id_of(rest.substr(dot + 1));
        if (!pid) {
            return std::nullopt;
        }
        return TempFileOrigin{std::string(rest.substr(0, dot)), pid};
    };
    return {std::move(namer), std::move(reader)};
}

TempNameScheme hidden_per_process() {
    auto namer = [](const fs::path& destination) {
        return destination.parent_path() /
               ("." + destination.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
    };
    auto reader = [](std::string_view name) -> std::optional<TempFileOrigin> {
        const auto parts = split_hidden(name, ".tmp");
        const std::optional<long> pid = parts ? process_id_of(parts->second) : std::nullopt;
        if (!pid) {
            return std::nullopt;
        }
        return TempFileOrigin{std::string(parts->first), pid};
    };
    return {std::move(namer), std::move(reader)};
}

}  // namespace temp_names

AtomicFile::AtomicFile(fs::path destination, AtomicFileOptions options)
    : destination_(std::move(destination)), options_(std::move(options)) {
    if (destination_.filename().empty()) {
        throw ValueError("Atomic publication needs a file name, got " + quoted(destination_));
    }
    if (!options_.temp_name) {
        options_.temp_name = temp_names::hidden_unique();
    }
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    if (options_.exclusive) {
        flags |= O_EXCL | O_NOFOLLOW;
    } else if (!options_.keep_temp_contents) {
        flags |= O_TRUNC;
    }
    // An exclusive creation draws further names while the drawn one is taken.
    constexpr int MAX_NAME_DRAWS = 100;
    int fd = -1;
    for (int draw = 0; fd < 0; ++draw) {
        temp_path_ = options_.temp_name(destination_);
        if (temp_path_.parent_path() != destination_.parent_path() || temp_path_.filename().empty() ||
            temp_path_ == destination_) {
            throw ValueError("Temporary file " + quoted(temp_path_) + " must be another file in the folder of " +
                             quoted(destination_));
        }
        fd = ::open(temp_path_.c_str(), flags, static_cast<mode_t>(options_.file_mode));
        const int error = errno;
        if (fd < 0 && !(options_.exclusive && error == EEXIST && draw + 1 < MAX_NAME_DRAWS)) {
            throw_os_error("Could not create temporary file " + quoted(temp_path_), error);
        }
    }
    // The lock rides on a second descriptor of the same open file, so it
    // outlasts the writer's descriptor until the rename or the removal. A lock
    // the file system refuses only leaves the sweep's age rule to protect it.
    hold_fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (hold_fd_ >= 0) {
        (void)::flock(hold_fd_, LOCK_EX | LOCK_NB);
    }
    try {
        writer_.emplace(fd, temp_path_);
    } catch (...) {
        ::close(fd);
        std::error_code ignored;
        fs::remove(temp_path_, ignored);
        release_hold();
        throw;
    }
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::release_hold() noexcept {
    if (hold_fd_ >= 0) {
        ::close(hold_fd_);
        hold_fd_ = -1;
    }
}

FileWriter& AtomicFile::writer() {
    if (finished_ || !writer_) {
        throw RuntimeError("Publication of " + quoted(destination_) + " is already finished");
    }
    return *writer_;
}

void AtomicFile::discard() noexcept {
    if (finished_) {
        return;
    }
    finished_ = true;
    writer_.reset();  // closes the descriptor without flushing
    std::error_code ignored;
    fs::remove(temp_path_, ignored);
    release_hold();
}

void AtomicFile::commit() {
    FileWriter& out = writer();
    try {
        out.flush();
        reached(PublicationStep::TEMP_WRITTEN, destination_);
        if (options_.sync) {
            out.sync();
            reached(PublicationStep::SYNCED, destination_);
        }
        out.close();
        writer_.reset();
        if (options_.validate) {
            options_.validate(temp_path_);
        }
        reached(PublicationStep::BEFORE_RENAME, destination_);
        std::error_code error;
        if (options_.never_replace) {
            // A hard link never replaces an existing name; the temporary name goes after.
            if (::link(temp_path_.c_str(), destination_.c_str()) != 0) {
                const int link_error = errno;
                if (link_error == EEXIST) {
                    throw PublicationTargetExistsError("Could not publish " + quoted(destination_) +
                                                       ": a file of that name exists");
                }
                throw_os_error("Could not publish " + quoted(destination_), link_error);
            }
            fs::remove(temp_path_, error);
            error.clear();
        } else {
            fs::rename(temp_path_, destination_, error);
        }
        if (error) {
            throw OsError("Could not replace " + quoted(destination_) + " with " + quoted(temp_path_) + ": " +
                          error.message());
        }
        release_hold();
        reached(PublicationStep::RENAMED, destination_);
    } catch (...) {
        discard();
        throw;
    }
    finished_ = true;
    committed_ = true;
    if (options_.sync) {
        // The new file is in place; this only makes the rename itself durable.
        sync_folder(folder_of(destination_));
    }
}

void publish_atomically(const fs::path& destination, const std::function<void(FileWriter&)>& write,
                        const AtomicFileOptions& options) {
    AtomicFile file(destination, options);
    write(file.writer());
    file.commit();
}

void publish_text_atomically(const fs::path& destination, std::string_view contents,
                             const AtomicFileOptions& options) {
    publish_atomically(destination, [contents](FileWriter& out) { out.write(contents); }, options);
}

void publish_bytes_atomically(const fs::path& destination, std::span<const std::byte> contents,
                              const AtomicFileOptions& options) {
    publish_atomically(destination, [contents](FileWriter& out) { out.write(contents); }, options);
}

}  // namespace tav::core
